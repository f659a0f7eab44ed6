// Quendral through its widgets, on the memory spooler.
#include "detail_viewers/QuendralUnit.h"
#include "frame/MessageBoxes.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Allocation.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using winspool::MemorySpooler;
using winspool::PrinterDescription;
using Op = MemorySpooler::Op;

// Fills the level-2 fields the grid shows, except the server and share names, which a test sets
// itself when it needs them. Some values probe the formatting: 4294967295 is the largest DWORD and
// would read -1 if it were printed as signed, and the parameters contain an equals sign, the same
// character that separates key and value in the grid's lines. The job count is an argument so that
// printers can be told apart.
PrinterDescription detailed(const std::u16string& name, DWORD jobs) {
  PrinterDescription p = winspool::printerNamed(name);
  p.portName = u"file:///dev/null";
  p.driverName = u"Generic PostScript";
  p.comment = u"コメント";
  p.location = u"2F";
  p.sepFile = u"banner";
  p.printProcessor = u"lp";
  p.parameters = u"media=A4=portrait";
  p.defaultPriority = 50;
  p.startTime = 0;
  p.untilTime = 4294967295u;
  p.cJobs = jobs;
  p.averagePPM = 12;
  return p;
}

// Gives each test a newly built and shown form on the spooler that the base fixture prepares. The
// helpers drive the real widgets, so the tests cover the event wiring as well as the handlers.
class QuendralTest : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    form = std::make_unique<QuendralUnit::TForm1>();
    form->Show();
  }
  void TearDown() override {
    // The form goes first, while the spooler still exists, and the handle count is read before the
    // base fixture takes its own state down.
    form.reset();
    EXPECT_EQ(spooler->openHandles(), 0);
    SpoolerTest::TearDown();
  }

  void press() { testsupport::press(*form->Button1); }
  void select(int row) { testsupport::clickEntry(*form->ListBox1, row); }
  QStringList entries() const { return testsupport::entries(*form->ListBox1); }
  // What the value column shows, rows 1 to 15.
  QStringList shownValues() const { return testsupport::gridColumn(*form->ValueListEditor1, 1); }
  // Counts single calls, not selections: a sized query asks once for the size and once for the
  // data, so one completed selection adds two.
  int describeCalls() const {
    return static_cast<int>(std::count_if(spooler->calls().begin(), spooler->calls().end(),
                                          [](const auto& c) { return c.op == Op::Describe; }));
  }

  std::unique_ptr<QuendralUnit::TForm1> form;
};

const QStringList kBlank = QStringList(15, QString());

TEST_F(QuendralTest, PressListsEveryLevel2NameInSpoolerOrder) {
  // The repeated name and the non-ASCII one show that entries are neither merged nor sorted, and
  // that the text arrives intact.
  spooler->printers = {winspool::printerNamed(u"b"), winspool::printerNamed(u"日本語プリンタ"),
                       winspool::printerNamed(u"b")};
  press();
  EXPECT_EQ(entries(), QStringList({"b", "日本語プリンタ", "b"}));
  EXPECT_EQ(form->ListBox1->ItemIndex(), -1);
  EXPECT_TRUE(boxes.empty());
  // The size of the second call must be what the first one reported for all three printers
  // together, not a guessed or rounded buffer.
  const DWORD needed = testsupport::neededFor(2, spooler->printers);
  EXPECT_EQ(spooler->calls(),
            (std::vector<MemorySpooler::Call>{
                testsupport::enumCall(PRINTER_ENUM_NAME, std::nullopt, 2, false, 0),
                testsupport::enumCall(PRINTER_ENUM_NAME, std::nullopt, 2, true, needed)}));
}

// With no printers the first call needs 0 bytes and succeeds, so there is nothing to fetch and
// nothing to report.
TEST_F(QuendralTest, NothingNeededEndsThePressSilently) {
  press();
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(spooler->calls().size(), 1u) << "no second call";
}

TEST_F(QuendralTest, FailedFirstCallShowsOneErrorBoxAndLeavesTheListEmpty) {
  // The list is filled first; otherwise an empty list after the failure would not prove that the
  // press had cleared it.
  spooler->printers = {winspool::printerNamed(u"a")};
  press();
  ASSERT_EQ(entries(), QStringList({"a"}));
  // Both codes differ from ERROR_INSUFFICIENT_BUFFER, so the first call counts as failed and the
  // size it reports is not used.
  for (const DWORD code : {RPC_S_SERVER_UNAVAILABLE, ERROR_ACCESS_DENIED}) {
    boxes.clear();
    spooler->clearCalls();
    spooler->failNext(Op::Enumerate, code);
    press();
    EXPECT_TRUE(entries().isEmpty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(code)));
    EXPECT_EQ(boxes[0].caption, QString());
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[0].owner, form->Handle());
    EXPECT_EQ(spooler->calls().size(), 1u) << "no second call";
  }
  boxes.clear();
  // A first call without a buffer normally ends with this very code when there is data to fetch,
  // so forcing it here must look like an ordinary size answer.
  spooler->failNext(Op::Enumerate, ERROR_INSUFFICIENT_BUFFER);
  press();
  EXPECT_TRUE(boxes.empty()) << "the answer to the missing buffer is no failure";
}

TEST_F(QuendralTest, FailedSecondCallShowsOneErrorBoxAndLeavesTheListEmpty) {
  spooler->printers = {winspool::printerNamed(u"a")};
  press();
  ASSERT_EQ(entries(), QStringList({"a"}));
  // The new printer appears after the size was measured, so the buffer fits one printer while the
  // second call has two to deliver. The same code that is harmless on the first call is a real
  // failure here.
  spooler->addAfterNextEnumerate(winspool::printerNamed(u"added between the calls"));
  press();
  EXPECT_TRUE(entries().isEmpty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(ERROR_INSUFFICIENT_BUFFER)));
  EXPECT_EQ(boxes[0].caption, QString());
  EXPECT_EQ(boxes[0].type, MB_OK);
  EXPECT_EQ(boxes[0].owner, form->Handle());
  // Two calls belong to the successful press and two to the failed one; a retry with a larger
  // buffer would raise the count above four.
  EXPECT_EQ(spooler->calls().size(), 4u) << "no retry";
}

TEST_F(QuendralTest, SelectionFillsTheFifteenRowsInOrder) {
  spooler->printers = {detailed(u"first", 0), detailed(u"second", 7)};
  // Only the second printer gets a server and a share name, so the first one shows how unset texts
  // appear as empty cells, and the later selection shows that those cells are filled again.
  spooler->printers[1].serverName = u"\\\\print-host";
  spooler->printers[1].shareName = u"second-share";
  press();
  spooler->clearCalls();
  select(0);
  EXPECT_EQ(shownValues(), QStringList({"", "first", "", "file:///dev/null", "Generic PostScript",
                                        "コメント", "2F", "banner", "lp", "media=A4=portrait", "50",
                                        "0", "4294967295", "0", "12"}));
  // Strings counts data rows from 0, so index 9 is the tenth row. The value keeps its own equals
  // sign, which means that only the first one in the line separates key from value.
  EXPECT_EQ(form->ValueListEditor1->Strings().at(9),
            QStringLiteral("pParameters=media=A4=portrait"));
  // Cells takes the column first and counts the title row as row 0, so the line at Strings index 9
  // is row 10 here.
  EXPECT_EQ(QString(form->ValueListEditor1->Cells[1][10]), QStringLiteral("media=A4=portrait"));

  MemorySpooler::Call open;
  open.op = Op::Open;
  open.name = u"first";
  // The size is computed for the selected printer alone, since a selection queries one printer and
  // not the whole list.
  const DWORD needed = testsupport::neededFor(2, {spooler->printers[0]});
  // The four calls are open, size query, data query and close, in that order.
  ASSERT_EQ(spooler->calls().size(), 4u);
  EXPECT_EQ(spooler->calls()[0], open) << "default access: no printer defaults";
  EXPECT_EQ(spooler->calls()[1].op, Op::Describe);
  EXPECT_FALSE(spooler->calls()[1].hasBuffer);
  EXPECT_EQ(spooler->calls()[1].bufferSize, 0u);
  EXPECT_TRUE(spooler->calls()[2].hasBuffer);
  EXPECT_EQ(spooler->calls()[2].bufferSize, needed);
  EXPECT_EQ(spooler->calls()[3].op, Op::Close);

  select(1);
  EXPECT_EQ(shownValues().mid(0, 3), QStringList({"\\\\print-host", "second", "second-share"}));
  // Index 13 is cJobs, the fourteenth row, and 7 is the job count given to the second printer.
  EXPECT_EQ(shownValues()[13], QStringLiteral("7"));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(QuendralTest, ArrowKeysRunTheSelectionForEveryEntryThatBecomesSelected) {
  spooler->printers = {detailed(u"one", 1), detailed(u"two", 2), detailed(u"three", 3)};
  press();
  // Tab from the button into the list of an active window, as a person would.
  QWidget* window = form->widget();
  // Key events and focus changes depend on an active window, so the test waits for activation
  // before it moves the focus.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  form->Button1->button()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->Button1->button(), Qt::Key_Tab);
  QListWidget* list = form->ListBox1->list();
  ASSERT_EQ(QApplication::focusWidget(), list);
  EXPECT_TRUE(boxes.empty());
  // Nothing is selected after a press and tabbing into the list does not change that, so this key
  // moves from no entry to entry 0 and not to entry 1.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(form->ListBox1->ItemIndex(), 0) << "the first Down selects the first entry";
  EXPECT_EQ(shownValues()[1], QStringLiteral("one"));
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(shownValues()[1], QStringLiteral("three"));
  // Three selections of two calls each make six. A query triggered by the Tab key or by the focus
  // change would show up as extra calls.
  EXPECT_EQ(describeCalls(), 6) << "two GetPrinterW calls for each of the three selections";
}

TEST_F(QuendralTest, FailedSelectionsLeaveTheGridAsItWas) {
  spooler->printers = {detailed(u"kept", 4), detailed(u"vanishing", 5), detailed(u"unreadable", 6)};
  press();
  select(0);
  const QStringList before = shownValues();
  // The entry stays in the list because the list is not refreshed, so selecting it fails at the
  // open, before any query is made.
  spooler->removePrinter(u"vanishing");
  select(1);
  EXPECT_EQ(shownValues(), before);
  // This printer still opens, so the failure comes one stage later, in the query. Both stages must
  // leave the grid alone.
  spooler->failNext(Op::Describe, ERROR_ACCESS_DENIED);
  select(2);
  EXPECT_EQ(shownValues(), before);
  // The selection itself has moved, so the list now marks the third printer while the grid still
  // shows the first one's values.
  EXPECT_EQ(form->ListBox1->ItemIndex(), 2);
  EXPECT_TRUE(boxes.empty());
}

// A press rebuilds the list, which drops the selection even though the same name comes back, but
// it never writes to the grid. The details therefore outlast the selection they came from.
TEST_F(QuendralTest, PressAgainKeepsTheGridAndEmptiesTheSelection) {
  spooler->printers = {detailed(u"shown", 9)};
  press();
  select(0);
  const QStringList before = shownValues();
  press();
  EXPECT_EQ(shownValues(), before);
  EXPECT_EQ(entries(), QStringList({"shown"}));
  EXPECT_EQ(form->ListBox1->ItemIndex(), -1);
}

TEST_F(QuendralTest, TypedValuesStayInTheGridUntilTheNextSelection) {
  spooler->printers = {detailed(u"a", 1), detailed(u"b", 2)};
  press();
  select(0);
  QTableWidget* grid = form->ValueListEditor1->table();
  grid->setFocus();
  // Row 5, column 1 is the value of pComment; the table counts data rows from 0 without the title
  // row.
  grid->setCurrentCell(5, 1);
  EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr) << "no editor before typing";
  // This key both opens the editor and becomes its first character, which is why only the rest of
  // the word is sent to the editor.
  QTest::keyClick(grid, 't');
  auto* editor = grid->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "typing opens the in-place editor";
  QTest::keyClicks(editor, "yped");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the editor commits on the next turn of the loop
  EXPECT_EQ(form->ValueListEditor1->Strings().at(5), QStringLiteral("pComment=typed"));
  const auto callsBefore = spooler->calls().size();
  select(1);
  EXPECT_EQ(shownValues()[5], QStringLiteral("コメント"));
  // The four calls are those of the selection just made: open, two queries, close. Any call caused
  // by the edit would make the difference larger.
  EXPECT_EQ(spooler->calls().size(), callsBefore + 4) << "typing sends nothing to the spooler";
}

TEST_F(QuendralTest, AllocationFailureIsShownAfterTheBufferAndPrinterAreReleased) {
  spooler->printers = {detailed(u"a", 1), detailed(u"b", 2)};
  // Arms a failure for one array allocation. The press has a printer to list, so it needs a buffer
  // between its two spooler calls, and that is where the exception arises.
  testsupport::failNextArrayAllocation();
  press();
  EXPECT_FALSE(testsupport::arrayAllocationArmed());
  ASSERT_EQ(boxes.size(), 1u);
  // The error icon tells the display of an uncaught exception from the box for a spooler error,
  // which has plain MB_OK.
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  EXPECT_TRUE(entries().isEmpty());

  press();
  ASSERT_EQ(entries(), QStringList({"a", "b"}));
  // Gives the grid known values first, so that the comparison after the failed selection means
  // something.
  select(0);
  const QStringList before = shownValues();
  testsupport::failNextArrayAllocation();
  select(1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(shownValues(), before);
  EXPECT_EQ(spooler->openHandles(), 0);
  // The exception arises while the printer is open, and Close as the last recorded call shows that
  // unwinding still released the handle.
  EXPECT_EQ(spooler->calls().back().op, Op::Close);
  select(0);
  EXPECT_EQ(shownValues(), before) << "the next selection runs normally";
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(QuendralTest, WindowLayoutAndDocking) {
  EXPECT_EQ(form->ClientWidth(), 334);
  EXPECT_EQ(form->ClientHeight(), 449);
  using testsupport::geometry;
  // The three panels stack without gaps: 37 + 101 + 311 = 449, the client height.
  EXPECT_EQ(geometry(*form->Panel1), QRect(0, 0, 334, 37));
  EXPECT_EQ(geometry(*form->Button1), QRect(20, 7, 100, 25));
  EXPECT_EQ(geometry(*form->Panel2), QRect(0, 37, 334, 101));
  EXPECT_EQ(geometry(*form->ListBox1), QRect(0, 0, 334, 101));
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 138, 334, 311));
  EXPECT_EQ(geometry(*form->ValueListEditor1), QRect(0, 0, 334, 311));
  EXPECT_EQ(form->Button1->Caption(), QStringLiteral("プリンタのリスト"));
  EXPECT_EQ(form->ListBox1->ItemHeight(), 12);

  QTableWidget* grid = form->ValueListEditor1->table();
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("メンバー"));
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("値"));
  EXPECT_EQ(grid->columnWidth(0), 85);
  EXPECT_EQ(grid->columnWidth(1), 243);
  EXPECT_EQ(grid->rowCount(), 15);
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("pServerName"));
  EXPECT_EQ(grid->item(14, 0)->text(), QStringLiteral("AveragePPM"));
  // Key cells can be neither selected nor edited, which keeps the keys in step with the row table;
  // only the values accept typing.
  EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsSelectable);
  EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

  form->widget()->resize(500, 600);
  EXPECT_EQ(geometry(*form->Panel1), QRect(0, 0, 500, 37));
  EXPECT_EQ(geometry(*form->Panel2), QRect(0, 37, 500, 101));
  // All the added height goes to the lowest panel: 600 - 37 - 101 = 462. The two panels above it
  // grow in width only.
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 138, 500, 462));
  EXPECT_EQ(geometry(*form->ValueListEditor1), QRect(0, 0, 500, 462));
  EXPECT_EQ(geometry(*form->Button1), QRect(20, 7, 100, 25));
  EXPECT_EQ(grid->columnWidth(0), 85);
  // The value column takes the width left over by the key column, less 2 pixels, so it has to be
  // fitted again after each resize of the window.
  EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 85 - 2);

  // Widening the key column must shrink the value column by the same amount, so that the two still
  // fill the viewport.
  grid->horizontalHeader()->resizeSection(0, 120);
  EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 120 - 2);

  // The value column's own right edge dragged narrower: it is refitted at once.
  QHeaderView* titles = grid->horizontalHeader();
  // The last pixel inside the section, where the header takes a press as the start of a resize and
  // not as a click on the title.
  const int edge = titles->sectionViewportPosition(1) + titles->sectionSize(1) - 1;
  const int middle = titles->height() / 2;
  QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(edge, middle));
  QTest::mouseMove(titles->viewport(), QPoint(edge - 100, middle));
  QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(edge - 100, middle));
  EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 120 - 2);
  // The same rule holds when the width is set from code and not by the mouse: the requested 50 is
  // overridden.
  titles->resizeSection(1, 50);
  EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 120 - 2);

  form->widget()->resize(200, 100);
  // The upper panels keep their 37 + 101 = 138 pixels although the window is only 100 high, and
  // the rest is cut off at 0 and does not turn negative.
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 138, 200, 0));
}

}  // namespace
