// Morvane, Sildrec and Ebbrith on a private daemon: each tool's lines are the queues that the
// daemon reports for the same question, in its order.
#include "list_tools/EbbrithUnit.h"
#include "list_tools/MorvaneUnit.h"
#include "list_tools/SildrecUnit.h"
#include "platform/winspool/cups/IppMapping.h"
#include "tests/cups/ToolOnCups.h"

namespace cupstest {
namespace {

// Compares what three tools' memos show with what the fixture's daemon reports. The first test
// describes the queues once and then runs each tool as a row of a table: one function presses a
// button and returns the memo's lines, and a predicate picks the queues expected there. The second
// sets Ebbrith's other memo beside the provider list of the winspool layer. Both end by checking
// that no message box was recorded.
class ListToolsOnCups : public ToolOnCups {};

TEST_F(ListToolsOnCups, LinesAreTheDaemonsQueuesForTheToolsQuestion) {
  // A temporary queue, which Sildrec leaves out.
  const TemporaryQueue ephemeral(daemon(), "ephemeral");
  ASSERT_TRUE(ephemeral.listed());
  // Read after the temporary queue is listed and before a tool runs, so the rows share one
  // expected list, whose order counts too.
  const std::vector<DaemonQueue> queues = daemon().described();
  // With no temporary queue or no remote one, the predicates below would pick the same queues and
  // could not tell the tools apart.
  ASSERT_EQ(namesWhere(queues, &DaemonQueue::temporary), std::vector<std::string>{"ephemeral"});
  ASSERT_FALSE(namesWhere(queues, &DaemonQueue::remote).empty()) << "the fixture has no connection";

  struct Case {
    const char* tool;
    QStringList (*shown)();
    bool (*listed)(const DaemonQueue&);
  };
  const Case cases[] = {
      {"Morvane: local queues and connections",
       linesAfterPress<MorvaneUnit::TForm1, &MorvaneUnit::TForm1::Button1,
                       &MorvaneUnit::TForm1::Memo1>,
       [](const DaemonQueue&) { return true; }},
      {"Sildrec: the same without temporary queues",
       linesAfterPress<SildrecUnit::TForm1, &SildrecUnit::TForm1::Button1,
                       &SildrecUnit::TForm1::Memo1>,
       [](const DaemonQueue& q) { return !q.temporary(); }},
      {"Ebbrith: the local provider's printers",
       linesAfterPress<EbbrithUnit::TForm1, &EbbrithUnit::TForm1::Button2,
                       &EbbrithUnit::TForm1::Memo2>,
       [](const DaemonQueue& q) { return !q.remote(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    EXPECT_EQ(c.shown(), toQt(namesWhere(queues, c.listed)));
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ListToolsOnCups, EbbrithListsTheProvidersLocalFirst) {
  QStringList providers;
  for (const winspool::PrinterDescription& p : winspool::cups::providers())
    providers << QString::fromStdU16String(p.printerName.value_or(u""));
  const QStringList shown = linesAfterPress<EbbrithUnit::TForm1, &EbbrithUnit::TForm1::Button1,
                                            &EbbrithUnit::TForm1::Memo1>();
  EXPECT_EQ(shown, providers);
  // Ends the test here, because front() is undefined on an empty list.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Windows NT Local Print Providor");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace cupstest
