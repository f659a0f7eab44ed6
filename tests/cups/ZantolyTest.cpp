// Zantoly on a private daemon: its three counts against the queues that the daemon reports.
#include "counter/ZantolyUnit.h"
#include "tests/cups/ToolOnCups.h"

namespace cupstest {
namespace {

class ZantolyOnCups : public ToolOnCups {
 protected:
  // Presses the button and returns the texts of the boxes it showed.
  QStringList countShownBy(vcl::TButton* button) {
    press(*button);
    return shown();
  }
};

QStringList count(std::size_t n) { return {QString::number(n)}; }

TEST_F(ZantolyOnCups, CountsAreTheDaemonsQueuesAndSharedQueues) {
  const std::vector<DaemonQueue> queues = daemon().described();
  const std::size_t shared =
      namesWhere(queues, [](const DaemonQueue& q) { return q.shared() && !q.remote(); }).size();
  ASSERT_GT(shared, 0u);
  ASSERT_LT(shared, queues.size());
  ZantolyUnit::TForm1 form;
  form.Show();
  EXPECT_EQ(countShownBy(form.Button1), count(queues.size()));
  EXPECT_EQ(countShownBy(form.Button2), count(queues.size()));
  EXPECT_EQ(countShownBy(form.Button3), count(shared));

  // A queue added later: the platform printer list keeps its count for the run.
  ASSERT_EQ(daemon().tool("lpadmin -p later -E -v file:///dev/null").status, 0);
  ASSERT_EQ(daemon().queues().size(), queues.size() + 1);
  EXPECT_EQ(countShownBy(form.Button1), count(queues.size()));
  EXPECT_EQ(countShownBy(form.Button2), count(queues.size() + 1));
}

}  // namespace
}  // namespace cupstest
