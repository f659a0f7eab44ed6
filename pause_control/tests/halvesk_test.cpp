// Halvesk through its widgets, on the memory spooler.
#include "pause_control/HalveskUnit.h"
#include "platform/vcl/Printers.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Allocation.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using winspool::MemorySpooler;
using winspool::PrinterDescription;
using Op = MemorySpooler::Op;

// The first two texts confirm a command and the last two answer a detection. They repeat the
// literals in the tool, so a text changed there has to be changed here too.
const QString kPaused = QStringLiteral("一時停止しました");
const QString kResumed = QStringLiteral("一時停止を解除しました");
const QString kIsPaused = QStringLiteral("一時停止中です");
const QString kNotPaused = QStringLiteral("一時停止中ではありません");

PrinterDescription withStatus(const std::u16string& name, DWORD status) {
  PrinterDescription printer = winspool::printerNamed(name);
  printer.status = status;
  return printer;
}

// Runs each test with a printer list that is read anew and, at the end, checks that every printer
// handle opened has been closed.
class HalveskTest : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    vcl::SetPrinter(nullptr);  // a fresh platform printer list for each test
  }
  void TearDown() override {
    // The window goes first, so the handle count is taken when no form is left, and before the
    // base class ends its part of the fixture.
    form.reset();
    EXPECT_EQ(spooler->openHandles(), 0);
    vcl::SetPrinter(nullptr);
    SpoolerTest::TearDown();
  }

  // Creates and shows the window on these printers, then forgets the calls made so far.
  void start(std::vector<PrinterDescription> printers) {
    // The spooler has to be filled before Show, because FormShow reads the printer list. That list
    // is then kept, so calling start again in one test needs SetPrinter(nullptr) first.
    spooler->printers = std::move(printers);
    form = std::make_unique<HalveskUnit::TForm1>();
    form->Show();
    spooler->clearCalls();
  }

  void press(vcl::TButton* button) { testsupport::press(*button); }
  void pause() { press(form->Button1); }
  void resume() { press(form->Button2); }
  void detect() { press(form->Button3); }
  void select(int row) { testsupport::clickEntry(*form->ListBox1, row); }
  QStringList entries() const { return testsupport::entries(*form->ListBox1); }
  // Gathers the texts of the boxes in the order they were shown, since the start of the test or
  // the last boxes.clear().
  QStringList texts() const {
    QStringList shown;
    for (const testsupport::Box& box : boxes) shown << box.text;
    return shown;
  }
  // The printer must still exist in the spooler, as the result of find is dereferenced directly.
  DWORD status(const std::u16string& name) { return spooler->find(name)->status; }

  std::unique_ptr<HalveskUnit::TForm1> form;
};

// Sets just the fields that open, control and close have in common; the caller adds the access or
// the command where the call carries one.
MemorySpooler::Call call(Op op, const std::u16string& name, HANDLE handle) {
  MemorySpooler::Call c;
  c.op = op;
  c.name = name;
  c.handle = handle;
  return c;
}

TEST_F(HalveskTest, FirstShowListsThePlatformPrintersAndSelectsTheFirst) {
  // The name "b" occurs twice and one printer is a network connection: duplicates must stay, in
  // spooler order, and connections must be listed too.
  spooler->printers = {winspool::printerNamed(u"b"),
                       winspool::printerNamed(u"接続", PRINTER_ATTRIBUTE_NETWORK),
                       winspool::printerNamed(u"b")};
  form = std::make_unique<HalveskUnit::TForm1>();
  EXPECT_TRUE(spooler->calls().empty()) << "nothing is asked before the window is shown";
  form->Show();
  EXPECT_EQ(entries(), QStringList({"b", "接続", "b"}));
  EXPECT_EQ(form->ListBox1->ItemIndex(), 0);
  EXPECT_TRUE(form->ListBox1->list()->item(0)->isSelected());
  EXPECT_TRUE(boxes.empty());
  // The first enumeration passes no buffer and learns the size needed; the second passes a buffer
  // of exactly that size.
  const DWORD needed = testsupport::neededFor(4, spooler->printers);
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{
                                  testsupport::enumCall(flags, std::nullopt, 4, false, 0),
                                  testsupport::enumCall(flags, std::nullopt, 4, true, needed)}));

  // The list is the one of the run: a printer added later is not shown by another window.
  spooler->printers.push_back(winspool::printerNamed(u"later"));
  spooler->clearCalls();
  HalveskUnit::TForm1 second;
  second.Show();
  // Three entries and not four: the second window reuses the list read at the first show, which is
  // also why the spooler receives no call.
  EXPECT_EQ(second.ListBox1->Items->Count(), 3);
  EXPECT_TRUE(spooler->calls().empty());
}

TEST_F(HalveskTest, SpoolerUnreachableAtTheFirstShowGivesASilentEmptyList) {
  spooler->printers = {winspool::printerNamed(u"a")};
  // The failure hits the first enumeration, so FormShow finds no names and has nothing to select.
  spooler->failNext(Op::Enumerate, RPC_S_SERVER_UNAVAILABLE);
  form = std::make_unique<HalveskUnit::TForm1>();
  form->Show();
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HalveskTest, ButtonsWithNothingSelectedDoNothing) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty list" : "selection cleared by the program");
    // Without this the second round would reuse the empty list read in the first, and printer "a"
    // would not appear.
    vcl::SetPrinter(nullptr);
    start(empty ? std::vector<PrinterDescription>{}
                : std::vector{withStatus(u"a", PRINTER_STATUS_PAUSED)});
    if (!empty) form->ListBox1->SetItemIndex(-1);  // the user cannot empty the selection
    EXPECT_EQ(form->ListBox1->ItemIndex(), -1);
    for (vcl::TButton* button : {form->Button1, form->Button2, form->Button3}) press(button);
    EXPECT_TRUE(boxes.empty());
    // The selection is checked before the printer is opened, so not even an open call may be
    // recorded.
    EXPECT_TRUE(spooler->calls().empty());
  }
}

TEST_F(HalveskTest, PauseAndResumeOfTheSelectedPrinterAsDetectionSeesThem) {
  start({withStatus(u"first", 0), withStatus(u"二番目", 0)});
  detect();
  pause();
  detect();
  EXPECT_EQ(texts(), QStringList({kNotPaused, kPaused, kIsPaused}));
  EXPECT_EQ(status(u"first"), PRINTER_STATUS_PAUSED);

  // From here the second printer is paused and the first resumed, with a detection on each
  // afterwards. A command or query sent to the wrong printer would show in the texts or in the two
  // final states.
  select(1);
  detect();
  pause();
  select(0);
  resume();
  detect();
  select(1);
  detect();
  // Skips the three boxes of the first half, leaving the five that the presses since select(1)
  // produced.
  EXPECT_EQ(texts().mid(3), QStringList({kNotPaused, kPaused, kResumed, kNotPaused, kIsPaused}));
  EXPECT_EQ(status(u"first"), 0u);
  EXPECT_EQ(status(u"二番目"), PRINTER_STATUS_PAUSED);
  for (const testsupport::Box& box : boxes) {
    EXPECT_EQ(box.caption, QStringLiteral("情報"));
    EXPECT_EQ(box.type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(box.owner, form->Handle());
  }
}

TEST_F(HalveskTest, EachButtonMakesExactlyItsCalls) {
  start({withStatus(u"プリンタ", PRINTER_STATUS_PAUSED)});
  struct Case {
    vcl::TButton* button;
    DWORD command;  // 0: detection
  };
  for (const Case& c : {Case{form->Button1, PRINTER_CONTROL_PAUSE},
                        Case{form->Button2, PRINTER_CONTROL_RESUME}, Case{form->Button3, 0}}) {
    SCOPED_TRACE(c.command);
    spooler->clearCalls();
    press(c.button);
    const std::vector<MemorySpooler::Call>& calls = spooler->calls();
    ASSERT_GE(calls.size(), 2u);
    // The handle's value is not known in advance, so it is taken from the call after the open; all
    // later calls, the close included, must carry the same one.
    const HANDLE handle = calls[1].handle;
    ASSERT_NE(handle, nullptr);
    std::vector<MemorySpooler::Call> expected{call(Op::Open, u"プリンタ", nullptr)};
    if (c.command != 0) {
      // The number is 0xF0000 + 0x4 + 0x8. Writing it out also checks the constant that the tool
      // takes from its header.
      expected[0].access = 0xF000C;  // all access: required standard rights, administer, use
      expected.push_back(call(Op::Control, u"プリンタ", handle));
      expected.back().command = c.command;
    } else {
      // Detection leaves the open's access at its default and describes the printer twice, first
      // to learn the size for level 6 and then to fill a buffer of that size.
      const DWORD needed = testsupport::neededFor(6, {spooler->printers[0]});
      expected.push_back(testsupport::describeCall(u"プリンタ", 6, false, 0));
      expected.push_back(testsupport::describeCall(u"プリンタ", 6, true, needed));
      expected[1].handle = expected[2].handle = handle;
    }
    expected.push_back(call(Op::Close, u"プリンタ", handle));
    EXPECT_EQ(calls, expected);
  }
  // The printer started out paused, but the resume in the second round cleared that, so the
  // detection in the third reports it as not paused.
  EXPECT_EQ(texts(), QStringList({kPaused, kResumed, kNotPaused}));
}

TEST_F(HalveskTest, DetectionLooksAtThePausedBitAlone) {
  struct Case {
    std::u16string printer;
    DWORD status;
    QString shown;
  };
  // "every other bit" and "every bit" differ in the paused bit alone, so the pair would expose a
  // test that compares the whole status or looks at a wrong bit.
  const Case cases[] = {
      {u"in error", PRINTER_STATUS_ERROR, kNotPaused},
      {u"offline", PRINTER_STATUS_OFFLINE, kNotPaused},
      {u"out of paper", PRINTER_STATUS_PAPER_OUT, kNotPaused},
      {u"every other bit", ~PRINTER_STATUS_PAUSED, kNotPaused},
      {u"paused offline in error",
       PRINTER_STATUS_PAUSED | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_ERROR, kIsPaused},
      {u"every bit", 0xFFFFFFFFu, kIsPaused},
  };
  std::vector<PrinterDescription> printers;
  for (const Case& c : cases) printers.push_back(withStatus(c.printer, c.status));
  start(printers);
  // Row numbers can index the cases because the printers were added in the same order and the list
  // does not sort.
  for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
    SCOPED_TRACE(QString::fromStdU16String(cases[row].printer).toStdString());
    boxes.clear();
    select(row);
    detect();
    EXPECT_EQ(texts(), QStringList({cases[row].shown}));
  }
}

TEST_F(HalveskTest, CommandsArePassedOnWhateverTheStateAndOnlySuccessIsShown) {
  start({withStatus(u"paused", PRINTER_STATUS_PAUSED), withStatus(u"running", 0)});
  // Row 0 is already paused and row 1 already running, so neither command changes a status, yet
  // both must be sent and confirmed.
  pause();
  select(1);
  resume();
  EXPECT_EQ(texts(), QStringList({kPaused, kResumed}));
  EXPECT_EQ(status(u"paused"), PRINTER_STATUS_PAUSED);
  EXPECT_EQ(status(u"running"), 0u);
  int controls = 0;
  // The comparison adds 1 for a control call and 0 for any other.
  for (const MemorySpooler::Call& c : spooler->calls()) controls += c.op == Op::Control;
  EXPECT_EQ(controls, 2) << "no state is looked at before the command";

  boxes.clear();
  for (vcl::TButton* button : {form->Button1, form->Button2}) {
    spooler->clearCalls();
    // The failure applies to the next control call alone, so it is armed again for each button.
    // The three calls are then the open, the refused command and the close, and no box may appear.
    spooler->failNext(Op::Control, ERROR_GEN_FAILURE);
    press(button);
    EXPECT_EQ(spooler->calls().size(), 3u);
    EXPECT_EQ(spooler->calls().back().op, Op::Close);
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(status(u"running"), 0u);
}

TEST_F(HalveskTest, RefusedFullAccessSilencesPauseAndResumeButNotDetection) {
  start({withStatus(u"locked", PRINTER_STATUS_PAUSED)});
  spooler->refuseFullAccess(true);
  pause();
  resume();
  EXPECT_TRUE(boxes.empty());
  // Two presses give two refused opens. No handle came back, so neither a command nor a close may
  // follow.
  ASSERT_EQ(spooler->calls().size(), 2u) << "nothing is closed that was not opened";
  EXPECT_EQ(spooler->calls()[0].op, Op::Open);
  EXPECT_EQ(spooler->calls()[1].op, Op::Open);
  EXPECT_EQ(status(u"locked"), PRINTER_STATUS_PAUSED);
  // Detection opens the printer without asking for full access, so the refusal does not reach it.
  detect();
  EXPECT_EQ(texts(), QStringList({kIsPaused}));
}

TEST_F(HalveskTest, FailedOpenOrQueryShowsNothing) {
  start({withStatus(u"unreadable", PRINTER_STATUS_PAUSED), withStatus(u"vanishing", 0)});
  for (const Op failing : {Op::Open, Op::Describe}) {
    spooler->clearCalls();
    spooler->failNext(failing, ERROR_ACCESS_DENIED);
    detect();
    // A refused open ends the press after one call. A failed query still makes four, as many as a
    // successful detection: the open, two describes and the close.
    EXPECT_EQ(spooler->calls().size(), failing == Op::Open ? 1u : 4u);
  }
  // The window keeps listing the removed printer, so it can still be selected, and all three
  // buttons then meet an open that fails.
  spooler->removePrinter(u"vanishing");
  select(1);
  for (vcl::TButton* button : {form->Button1, form->Button2, form->Button3}) press(button);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HalveskTest, AllocationFailureInDetectionIsShownAfterThePrinterIsClosed) {
  start({withStatus(u"a", PRINTER_STATUS_PAUSED)});
  testsupport::failNextArrayAllocation();
  detect();
  // Shows that the failure was used up during the press, so the box below stems from it and the
  // next press can allocate again.
  EXPECT_FALSE(testsupport::arrayAllocationArmed());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  // Button3Click catches nothing, so the exception destroys its printer handle on the way out, and
  // that closes the printer.
  EXPECT_EQ(spooler->calls().back().op, Op::Close);
  EXPECT_EQ(spooler->openHandles(), 0);
  detect();
  EXPECT_EQ(texts().mid(1), QStringList({kIsPaused})) << "the next press runs normally";
}

TEST_F(HalveskTest, WindowLayoutAndDocking) {
  start({});
  EXPECT_EQ(form->ClientWidth(), 284);
  EXPECT_EQ(form->ClientHeight(), 203);
  using testsupport::geometry;
  // The form's own children are just the two panels; the list and the buttons belong to the
  // panels, so their positions count from the panel's corner.
  ASSERT_EQ(form->Controls().size(), 2u);
  EXPECT_EQ(form->Controls()[0], form->Panel2);
  EXPECT_EQ(form->Controls()[1], form->Panel3);
  EXPECT_EQ(geometry(*form->Panel2), QRect(0, 0, 284, 108));
  EXPECT_EQ(geometry(*form->ListBox1), QRect(0, 0, 284, 108));
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 108, 284, 95));
  EXPECT_EQ(geometry(*form->Button1), QRect(93, 8, 100, 25));
  EXPECT_EQ(geometry(*form->Button2), QRect(93, 35, 100, 25));
  EXPECT_EQ(geometry(*form->Button3), QRect(92, 62, 100, 25));
  EXPECT_EQ(form->Button1->Caption(), QStringLiteral("一時停止"));
  EXPECT_EQ(form->Button2->Caption(), QStringLiteral("一時停止解除"));
  EXPECT_EQ(form->Button3->Caption(), QStringLiteral("一時停止検出"));
  EXPECT_EQ(form->ListBox1->ItemHeight(), 12);
  EXPECT_EQ(form->ListBox1->list()->selectionMode(), QAbstractItemView::SingleSelection);

  // The top panel keeps its height of 108 and takes the new width; the lower one gets the rest,
  // 300 - 108 = 192. The buttons are not aligned, so they stay where they were.
  form->widget()->resize(400, 300);
  EXPECT_EQ(geometry(*form->Panel2), QRect(0, 0, 400, 108));
  EXPECT_EQ(geometry(*form->ListBox1), QRect(0, 0, 400, 108));
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 108, 400, 192));
  EXPECT_EQ(geometry(*form->Button3), QRect(92, 62, 100, 25));
}

}  // namespace
