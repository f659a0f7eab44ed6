// Tavisk on a private daemon: its list and the three level-1 texts of a selected queue.
#include "detail_viewers/TaviskUnit.h"
#include "tests/cups/ToolOnCups.h"

namespace cupstest {
namespace {

class TaviskOnCups : public ToolOnCups {};

// Unlike Quendral's list, this one is compared with the daemon's queues without leaving out the
// remote ones.
TEST_F(TaviskOnCups, ListsEveryQueueAndShowsTheSelectedQueuesTexts) {
  TaviskUnit::TForm1 form;
  form.Show();
  press(*form.Button1);
  EXPECT_EQ(entries(*form.ListBox1), toQt(daemon().queues()));
  // The "=" in "a=b" must come through as part of the name, both in the list and in the grid's
  // values.
  for (const std::string name : {"beta", "faraway", "プリンタ", "a=b"}) {
    SCOPED_TRACE(name);
    const DaemonQueue q{name, daemon().attributes(name)};
    ASSERT_FALSE(q.attributes.empty()) << "not a queue of the fixture";
    ASSERT_TRUE(select(*form.ListBox1, QString::fromStdString(name)));
    const std::map<std::string, std::string> shown = values(*form.ValueListEditor1);
    // The description joins name, make and model, and location with commas and no spaces. An empty
    // location still leaves its comma at the end.
    EXPECT_EQ(shown.at("pDescription"),
              name + "," + q["printer-make-and-model"] + "," + q["printer-location"]);
    EXPECT_EQ(shown.at("pName"), name);
    EXPECT_EQ(shown.at("pComment"), q["printer-info"]);
  }
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace cupstest
