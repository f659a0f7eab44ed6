// Tavisk through its widgets, on the memory spooler, each test with a fresh printer object.
#include "detail_viewers/TaviskUnit.h"
#include "platform/vcl/Printers.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Allocation.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace {

using winspool::MemorySpooler;
using winspool::PrinterDescription;
using Op = MemorySpooler::Op;

// Builds a printer from the texts that level 1 shows. Description and comment may be std::nullopt,
// which gives a null pointer in the record, as distinct from an empty text; the grid shows both as
// an empty cell. Flags and attributes default to 0 for the tests that do not look at them.
PrinterDescription described(const std::u16string& name, winspool::CompactText description,
                             winspool::CompactText comment, DWORD flags = 0, DWORD attributes = 0) {
  PrinterDescription p = winspool::printerNamed(name, attributes);
  p.description = std::move(description);
  p.comment = std::move(comment);
  p.flags = flags;
  p.portName = u"file:///dev/null";  // level-2 fields that level 1 does not show
  p.driverName = u"Generic PostScript";
  return p;
}

// Works like a new program run for each test. The platform printer object keeps its list once it
// is filled, so it is dropped before and after each test; otherwise the printers of one test would
// turn up in the next.
class TaviskTest : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    vcl::SetPrinter(nullptr);  // the printer object as at the start of a run
    form = std::make_unique<TaviskUnit::TForm1>();
    form->Show();
  }
  void TearDown() override {
    // The form is destroyed before the printer object that its button handler reads, and both go
    // before the handle count and the base fixture's teardown.
    form.reset();
    vcl::SetPrinter(nullptr);
    EXPECT_EQ(spooler->openHandles(), 0) << "every printer handle is closed";
    SpoolerTest::TearDown();
  }

  void press() { testsupport::press(*form->Button1); }
  void select(int row) { testsupport::clickEntry(*form->ListBox1, row); }
  QStringList entries() const { return testsupport::entries(*form->ListBox1); }
  // What the grid shows, keys and values, rows 1 to 3.
  QStringList shownKeys() const { return column(0); }
  QStringList shownValues() const { return column(1); }
  QStringList column(int col) const {
    return testsupport::gridColumn(*form->ValueListEditor1, col);
  }
  // Counts the calls of one kind recorded since the log was last cleared, or since the start of
  // the test if it never was.
  std::size_t count(Op op) const {
    return static_cast<std::size_t>(std::count_if(spooler->calls().begin(), spooler->calls().end(),
                                                  [op](const auto& c) { return c.op == op; }));
  }
  // Edits a value cell as a user would and waits until the edit has reached the grid. The row
  // counts from 0 without the title row. The text must not be empty, because its first character
  // opens the editor; that character must also be Latin-1, since it is sent as a single key.
  void type(int row, const QString& text) {
    QTableWidget* grid = form->ValueListEditor1->table();
    grid->setFocus();
    grid->setCurrentCell(row, 1);
    QTest::keyClick(grid, text.at(0).toLatin1());
    QLineEdit* editor = nullptr;
    // An editor from an earlier edit may still be among the children, hidden and waiting for
    // deletion, so the visible one is chosen and not the first one found.
    for (QLineEdit* candidate : grid->findChildren<QLineEdit*>())
      if (candidate->isVisible()) editor = candidate;
    // A failed ASSERT in a helper leaves the helper only; the calling test goes on, and its own
    // check of the grid then fails too.
    ASSERT_NE(editor, nullptr) << "typing opens the in-place editor";
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits on the next turn of the loop
    // Deferred deletions are sent explicitly because processEvents need not deliver them; this
    // removes the old editor before the next edit starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // and goes
  }

  std::unique_ptr<TaviskUnit::TForm1> form;
};

// The expected keys in row order. They are fixed when the form is built, so they must be the same
// before and after any selection.
const QStringList kKeys = {"pDescription", "pName", "pComment"};
// The value column before the first successful selection. QString treats null and empty text as
// equal, so this matches cells of either kind.
const QStringList kBlank = QStringList(3, QString());

// ---- Button1Click: the platform printer list

TEST_F(TaviskTest, PressListsThePlatformPrinterListInItsOrder) {
  // The list contains a duplicate, a network connection and a non-ASCII name, so merging, sorting,
  // filtering or a lossy conversion would each change the result.
  spooler->printers = {winspool::printerNamed(u"b"),
                       winspool::printerNamed(u"\\\\host\\connection", PRINTER_ATTRIBUTE_NETWORK),
                       winspool::printerNamed(u"日本語プリンタ"), winspool::printerNamed(u"b")};
  // The platform list enumerates at level 4, not at the level 1 used for the details, so the
  // needed size is computed for that level.
  const DWORD needed = testsupport::neededFor(4, spooler->printers);
  press();
  EXPECT_EQ(entries(), QStringList({"b", "\\\\host\\connection", "日本語プリンタ", "b"}));
  EXPECT_EQ(form->ListBox1->ItemIndex(), -1);
  EXPECT_EQ(shownValues(), kBlank) << "the grid is not touched";
  EXPECT_TRUE(boxes.empty());
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{
                                  testsupport::enumCall(flags, std::nullopt, 4, false, 0),
                                  testsupport::enumCall(flags, std::nullopt, 4, true, needed)}))
      << "the platform printer list's own enumeration, and no other spooler call";
}

TEST_F(TaviskTest, TwoPressesListTheSameEntriesWithNothingSelectedAndTheGridUntouched) {
  spooler->printers = {described(u"first", u"desc 1", u"comment 1"),
                       described(u"second", u"desc 2", u"comment 2"),
                       described(u"third", u"desc 3", u"comment 3")};
  press();
  const QStringList first = entries();
  ASSERT_EQ(first, QStringList({"first", "second", "third"}));
  // Selecting the middle entry gives the second press both a selection to drop and grid values to
  // preserve.
  select(1);
  ASSERT_EQ(shownValues(), QStringList({"desc 2", "second", "comment 2"}));
  const QStringList gridLines = form->ValueListEditor1->Strings();
  // Emptying the log here means that the check after the second press sees the calls of that press
  // alone.
  spooler->clearCalls();

  press();
  EXPECT_EQ(entries(), first);
  EXPECT_EQ(form->ListBox1->ItemIndex(), -1);
  EXPECT_EQ(shownValues(), QStringList({"desc 2", "second", "comment 2"}));
  EXPECT_EQ(form->ValueListEditor1->Strings(), gridLines);
  EXPECT_TRUE(spooler->calls().empty()) << "the list is not filled again";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TaviskTest, PrintersInstalledOrRemovedAfterTheFirstPressAreNotSeen) {
  spooler->printers = {winspool::printerNamed(u"a"), winspool::printerNamed(u"b")};
  press();
  // One printer is added and one removed, so a list that was read again would show "b" and the new
  // name in place of "a" and "b".
  spooler->printers.push_back(winspool::printerNamed(u"installed later"));
  spooler->removePrinter(u"a");
  press();
  EXPECT_EQ(entries(), QStringList({"a", "b"}));
  press();
  EXPECT_EQ(entries(), QStringList({"a", "b"}));
  // Both calls belong to the first press, one for the size and one for the data; the two later
  // presses add none.
  EXPECT_EQ(count(Op::Enumerate), 2u);
}

TEST_F(TaviskTest, ThePlatformPrinterListIsFilledAtTheFirstPressNotBefore) {
  EXPECT_TRUE(entries().isEmpty()) << "empty at start";
  EXPECT_TRUE(spooler->calls().empty()) << "showing the window does not fill the list";
  // The printer is added after the form is already on screen, so it can appear only if the list is
  // read at the press and not when the window is built or shown.
  spooler->printers = {winspool::printerNamed(u"installed before the first press")};
  press();
  EXPECT_EQ(entries(), QStringList({"installed before the first press"}));
}

TEST_F(TaviskTest, NoPrinterLeavesTheListBoxEmptyWithoutAMessage) {
  press();
  EXPECT_TRUE(entries().isEmpty());
  // An empty result counts as filled just like any other, so the printer added now is not picked
  // up by the second press.
  spooler->printers = {winspool::printerNamed(u"installed later")};
  press();
  EXPECT_TRUE(entries().isEmpty()) << "the empty list stays empty for the run";
  EXPECT_EQ(form->ListBox1->ItemIndex(), -1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TaviskTest, FailedEnumerationLeavesTheListBoxEmptyWithoutAMessage) {
  spooler->printers = {winspool::printerNamed(u"a")};
  // The buffer is measured for one printer, but two exist by the time of the second call, which
  // therefore fails for lack of space.
  spooler->addAfterNextEnumerate(winspool::printerNamed(u"added between the calls"));
  press();
  EXPECT_TRUE(entries().isEmpty());
  press();
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_TRUE(boxes.empty()) << "unlike Quendral, no error box";
  // Both calls come from the first press. The second press finds the list already marked as
  // filled, although the filling failed, and does not ask again.
  EXPECT_EQ(count(Op::Enumerate), 2u) << "no retry, also not at the next press";
}

TEST_F(TaviskTest, SpoolerUnreachableAtTheFirstPressLeavesTheListBoxEmptyForTheRun) {
  spooler->printers = {winspool::printerNamed(u"a")};
  // Only the next enumeration is made to fail, so the spooler would answer the second press
  // normally. The list stays empty because that press never asks.
  spooler->failNext(Op::Enumerate, RPC_S_SERVER_UNAVAILABLE);
  press();
  press();
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_TRUE(boxes.empty()) << "the platform printer list reports nothing";
  // A failed size call ends the attempt, so one call is recorded here, against two when the
  // failure comes in the second call.
  EXPECT_EQ(count(Op::Enumerate), 1u);
}

TEST_F(TaviskTest, ExceptionWhileTheListIsFilledLeavesTheListBoxEmptyAndTheNextPressFillsIt) {
  spooler->printers = {winspool::printerNamed(u"a")};
  // The allocation fails between the size call and the data call. Unlike a spooler error, the
  // exception leaves the list unfilled, and that is what allows the next press to try again.
  testsupport::failNextArrayAllocation();
  press();
  EXPECT_FALSE(testsupport::arrayAllocationArmed());
  EXPECT_TRUE(entries().isEmpty());
  ASSERT_EQ(boxes.size(), 1u) << "the default error display";
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(boxes[0].caption, vcl::Application->Title());

  // Added before the second press, so its presence in the result shows a fresh enumeration and not
  // a remainder of the interrupted one.
  spooler->printers.push_back(winspool::printerNamed(u"installed after the failure"));
  press();
  EXPECT_EQ(entries(), QStringList({"a", "installed after the failure"})) << "filled anew";
  EXPECT_EQ(boxes.size(), 1u);
}

// ---- ListBox1Click: the level-1 details

TEST_F(TaviskTest, SelectionOpensWithDefaultAccessAndMakesTheLevel1SizedQuery) {
  // The description contains commas, which must reach the grid as they are: the text is one value,
  // not a list.
  spooler->printers = {described(u"first", u"first,Generic PostScript,", u"コメント"),
                       described(u"second", u"desc", u"")};
  press();
  // Drops the enumeration made by the press, so that index 0 in the log is the open of this
  // selection.
  spooler->clearCalls();
  select(0);
  EXPECT_EQ(shownKeys(), kKeys);
  EXPECT_EQ(shownValues(), QStringList({"first,Generic PostScript,", "first", "コメント"}));
  EXPECT_EQ(
      form->ValueListEditor1->Strings(),
      QStringList({"pDescription=first,Generic PostScript,", "pName=first", "pComment=コメント"}));

  MemorySpooler::Call open;
  open.op = Op::Open;
  open.name = u"first";
  // Measured for the selected printer at level 1; the texts of the second printer do not count
  // towards it.
  const DWORD needed = testsupport::neededFor(1, {spooler->printers[0]});
  const auto& calls = spooler->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], open) << "default access: no printer defaults";
  // The handle's value cannot be known beforehand, so it is taken from the first query and then
  // required in the second query and in the close. This proves that all three work on the same
  // opened printer.
  const HANDLE handle = calls[1].handle;
  EXPECT_NE(handle, nullptr);
  auto first = testsupport::describeCall(u"first", 1, false, 0);
  first.handle = handle;
  EXPECT_EQ(calls[1], first) << "level 1, no buffer, size 0";
  auto second = testsupport::describeCall(u"first", 1, true, needed);
  second.handle = handle;
  EXPECT_EQ(calls[2], second) << "level 1 with exactly the needed size";
  EXPECT_EQ(calls[3].op, Op::Close);
  EXPECT_EQ(calls[3].handle, handle);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TaviskTest, SelectionRewritesAllThreeRowsWithNullAsEmptyAndReplacesTypedText) {
  spooler->printers = {described(u"full", u"full description", u"full comment"),
                       described(u"sparse", std::nullopt, std::nullopt)};
  spooler->printers.push_back(described(u"empty comment", u"d", u""));
  press();
  select(0);
  ASSERT_EQ(shownValues(), QStringList({"full description", "full", "full comment"}));
  // Text is typed over the name, a row for which the next printer has a value, so the selection
  // must replace typed text with queried text.
  type(1, "typed");
  ASSERT_EQ(form->ValueListEditor1->Strings().at(1), QStringLiteral("pName=typed"));

  select(1);
  EXPECT_EQ(shownValues(), QStringList({"", "sparse", ""}))
      << "null pointers as empty text, every row written";
  EXPECT_EQ(form->ValueListEditor1->Strings(),
            QStringList({"pDescription=", "pName=sparse", "pComment="}));
  EXPECT_EQ(shownKeys(), kKeys) << "the keys stay";

  // Now the two empty rows are filled by hand. The last printer's comment is empty but not null,
  // so the typed "written" must give way to an empty text as well.
  type(0, "over");
  type(2, "written");
  ASSERT_EQ(form->ValueListEditor1->Strings(),
            QStringList({"pDescription=over", "pName=sparse", "pComment=written"}));
  select(2);
  EXPECT_EQ(shownValues(), QStringList({"d", "empty comment", ""}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TaviskTest, TypingSendsNothingToTheSpoolerAndStaysUntilAQuerySucceeds) {
  spooler->printers = {described(u"a", u"da", u"ca"), described(u"b", u"db", u"cb")};
  press();
  select(0);
  type(2, "mine");
  ASSERT_EQ(shownValues(), QStringList({"da", "a", "mine"}));
  // The printer disappears after it was listed, so its entry can still be clicked but can no
  // longer be opened.
  spooler->removePrinter(u"b");
  const auto callsBefore = spooler->calls().size();
  select(1);
  // The typed "mine" survives together with the queried values: rows are written after a
  // successful query, and never in part.
  EXPECT_EQ(shownValues(), QStringList({"da", "a", "mine"})) << "a failed query changes nothing";
  EXPECT_EQ(spooler->calls().size(), callsBefore + 1) << "only the failed open";
}

TEST_F(TaviskTest, DeletedPrinterLeavesThePreviousTextsWithoutAMessage) {
  spooler->printers = {described(u"A", u"desc A", u"comment A"),
                       described(u"B", u"desc B", u"comment B")};
  press();
  select(0);
  const QStringList before = shownValues();
  ASSERT_EQ(before, QStringList({"desc A", "A", "comment A"}));
  spooler->removePrinter(u"B");
  // The log then holds the failed selection alone, without the press and the selection of the
  // first printer.
  spooler->clearCalls();
  select(1);
  EXPECT_EQ(form->ListBox1->ItemIndex(), 1);
  EXPECT_EQ(shownValues(), before);
  EXPECT_TRUE(boxes.empty());
  // The failed open yields no handle, so there is nothing to query or to close, and the handle
  // count needs no correction.
  ASSERT_EQ(spooler->calls().size(), 1u) << "no query and nothing to close without a handle";
  EXPECT_EQ(spooler->calls()[0].op, Op::Open);
}

TEST_F(TaviskTest, FailedQueryLeavesTheTextsAndClosesThePrinter) {
  spooler->printers = {described(u"A", u"desc A", u"comment A"),
                       described(u"B", u"desc B", u"comment B")};
  press();
  select(0);
  const QStringList before = shownValues();
  spooler->clearCalls();
  // The injected failure hits the size call, which reports 0 bytes. The selection still makes its
  // second call, now without a buffer, and that one fails because the record needs more than 0
  // bytes. The enumeration differs: there a failed first call ends the attempt.
  spooler->failNext(Op::Describe, ERROR_ACCESS_DENIED);  // the first call: 0 bytes needed
  select(1);
  EXPECT_EQ(shownValues(), before);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(spooler->calls().size(), 4u) << "open, both queries, close; no retry";
  EXPECT_FALSE(spooler->calls()[2].hasBuffer) << "no buffer when 0 bytes are needed";
  EXPECT_EQ(spooler->calls()[2].bufferSize, 0u);
  // The printer was opened successfully, so it has to be closed even though neither query
  // delivered anything.
  EXPECT_EQ(spooler->calls()[3].op, Op::Close);
  EXPECT_EQ(spooler->openHandles(), 0);
}

TEST_F(TaviskTest, FlagsAreNeverShownAndTheGridKeepsItsThreeRows) {
  // A value with several digits is used because a small one such as 0 or 1 could occur in other
  // texts by chance.
  const DWORD flags = PRINTER_ENUM_ICON8 | PRINTER_ENUM_EXPAND;  // 8404992, 0x804000
  spooler->printers = {described(u"p", u"d", u"c", flags)};
  press();
  select(0);
  QTableWidget* grid = form->ValueListEditor1->table();
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(form->ValueListEditor1->Strings(),
            QStringList({"pDescription=d", "pName=p", "pComment=c"}));
  // Searches keys and values for the field's name and for its number in decimal and in
  // hexadecimal, so the flags would be found in any of these forms.
  for (const QString& text : shownKeys() + shownValues()) {
    EXPECT_FALSE(text.contains(QStringLiteral("Flags"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::number(flags))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::number(flags, 16))) << text.toStdString();
  }
}

TEST_F(TaviskTest, EveryHandleIsClosedWhateverTheSelectionDoes) {
  spooler->printers = {described(u"a", u"1", u"x"), described(u"b", u"2", u"y"),
                       described(u"c", u"3", u"z")};
  press();
  QListWidget* list = form->ListBox1->list();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  // Set before the third key, so the failure falls on printer "c", between selections that
  // succeed.
  spooler->failNext(Op::Describe, ERROR_INVALID_HANDLE);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Up);
  // The last key moves up from "c" to "b", so the values of "b" are queried again and do not
  // merely remain from before the failure.
  EXPECT_EQ(shownValues(), QStringList({"2", "b", "y"})) << "the arrow keys run the selection";
  EXPECT_EQ(count(Op::Open), 4u);
  EXPECT_EQ(count(Op::Close), 4u);
  // Three steps down and one up make four selections, and 4 x 2 = 8. The failed one also counts
  // two, since its second call is made even after the first has failed.
  EXPECT_EQ(count(Op::Describe), 8u) << "two GetPrinterW calls for each selection";
  EXPECT_EQ(spooler->openHandles(), 0);
}

TEST_F(TaviskTest, DuplicateNamesOpenThePrinterByThatName) {
  spooler->printers = {described(u"twin", u"d", u"c"), described(u"twin", u"d", u"c")};
  press();
  ASSERT_EQ(entries(), QStringList({"twin", "twin"}));
  spooler->clearCalls();
  // The second of the two equal entries is chosen. Its position is not passed on: the name is the
  // only thing the spooler gets, so both entries lead to the same open call.
  select(1);
  EXPECT_EQ(spooler->calls()[0].name, winspool::CompactText(u"twin"));
  EXPECT_EQ(shownValues(), QStringList({"d", "twin", "c"}));
}

TEST_F(TaviskTest, AllocationFailureGoesToTheDefaultErrorDisplayWithThePrinterClosed) {
  spooler->printers = {described(u"A", u"desc A", u"comment A"),
                       described(u"B", u"desc B", u"comment B")};
  press();
  select(0);
  const QStringList before = shownValues();
  spooler->clearCalls();
  // The level-1 query allocates its buffer after the size call, so the exception arises while the
  // printer is open and before any row is written.
  testsupport::failNextArrayAllocation();
  select(1);
  EXPECT_FALSE(testsupport::arrayAllocationArmed());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(boxes[0].caption, vcl::Application->Title());
  EXPECT_EQ(shownValues(), before) << "nothing is written";
  EXPECT_EQ(spooler->openHandles(), 0);
  // The data query is missing from the usual four calls, but the close is not: the handle is
  // released as the exception leaves the query.
  ASSERT_EQ(spooler->calls().size(), 3u) << "open, the first query, close: no second query";
  EXPECT_EQ(spooler->calls()[1].op, Op::Describe);
  EXPECT_EQ(spooler->calls()[2].op, Op::Close);

  // The injected failure is used up by now, so both selections complete, and the grid ends with
  // the values of the printer that failed before.
  select(0);
  select(1);
  EXPECT_EQ(shownValues(), QStringList({"desc B", "B", "comment B"}))
      << "the next selection runs normally";
  EXPECT_EQ(boxes.size(), 1u);
}

// ---- The window

TEST_F(TaviskTest, WindowLayoutAndDocking) {
  EXPECT_EQ(form->Caption(), QStringLiteral("Form1"));
  EXPECT_EQ(form->ClientWidth(), 334);
  EXPECT_EQ(form->ClientHeight(), 245);
  using testsupport::geometry;
  // The panels fill the client area exactly: 37 + 108 + 100 = 245. Positions of the button, list
  // and grid are relative to their own panels.
  EXPECT_EQ(geometry(*form->Panel1), QRect(0, 0, 334, 37));
  EXPECT_EQ(geometry(*form->Button1), QRect(20, 7, 100, 25));
  EXPECT_EQ(geometry(*form->Panel2), QRect(0, 37, 334, 108));
  EXPECT_EQ(geometry(*form->ListBox1), QRect(0, 0, 334, 108));
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 145, 334, 100));
  EXPECT_EQ(geometry(*form->ValueListEditor1), QRect(0, 0, 334, 100));
  // The two upper panels are docked to the top and the third takes the remainder. This decides
  // which panel absorbs a change of height further down.
  EXPECT_EQ(form->Panel1->Align, vcl::alTop);
  EXPECT_EQ(form->Panel2->Align, vcl::alTop);
  EXPECT_EQ(form->Panel3->Align, vcl::alClient);
  EXPECT_EQ(form->ListBox1->Align, vcl::alClient);
  EXPECT_EQ(form->ValueListEditor1->Align, vcl::alClient);
  EXPECT_EQ(form->Button1->Align, vcl::alNone);
  EXPECT_EQ(form->Panel1->TabOrder, 0);
  EXPECT_EQ(form->Panel2->TabOrder, 1);
  EXPECT_EQ(form->Panel3->TabOrder, 2);
  // Each control must sit in its own panel, since docking and positions are worked out within the
  // parent.
  EXPECT_EQ(form->Button1->Parent(), form->Panel1);
  EXPECT_EQ(form->ListBox1->Parent(), form->Panel2);
  EXPECT_EQ(form->ValueListEditor1->Parent(), form->Panel3);
  EXPECT_EQ(form->Button1->Caption(), QStringLiteral("プリンタのリスト"));
  EXPECT_EQ(form->ListBox1->ItemHeight(), 12);
  EXPECT_TRUE(entries().isEmpty());

  QTableWidget* grid = form->ValueListEditor1->table();
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("メンバー"));
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("値"));
  EXPECT_EQ(grid->columnWidth(0), 85);
  EXPECT_EQ(grid->columnWidth(1), 243);
  EXPECT_EQ(grid->rowCount(), 3);
  // The keys are present before any selection, with empty values beside them; a selection later
  // fills the values and leaves the rows in place.
  EXPECT_EQ(shownKeys(), kKeys);
  EXPECT_EQ(shownValues(), kBlank);
  EXPECT_EQ(form->ValueListEditor1->Strings(),
            QStringList({"pDescription=", "pName=", "pComment="}));
  // goEditing without goAlwaysShowEditor means that a cell can be edited but its editor does not
  // open merely because the cell is current.
  EXPECT_EQ(form->ValueListEditor1->Options(),
            vcl::goFixedVertLine | vcl::goFixedHorzLine | vcl::goVertLine | vcl::goHorzLine |
                vcl::goColSizing | vcl::goEditing | vcl::goThumbTracking);
  EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsSelectable);
  EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);

  form->widget()->resize(500, 600);
  EXPECT_EQ(geometry(*form->Panel1), QRect(0, 0, 500, 37));
  EXPECT_EQ(geometry(*form->Panel2), QRect(0, 37, 500, 108));
  EXPECT_EQ(geometry(*form->ListBox1), QRect(0, 0, 500, 108));
  // The remainder panel grows to 600 - 37 - 108 = 455, while the height of the other two stays
  // fixed.
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 145, 500, 455));
  EXPECT_EQ(geometry(*form->ValueListEditor1), QRect(0, 0, 500, 455));
  EXPECT_EQ(geometry(*form->Button1), QRect(20, 7, 100, 25));
  EXPECT_EQ(grid->columnWidth(0), 85);
  // The key column keeps its 85 pixels and the value column takes the rest of the viewport, less
  // 2.
  EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 85 - 2);

  // Changing the key column's width alone, with the window left as it is, must also refit the
  // value column.
  grid->horizontalHeader()->resizeSection(0, 120);
  EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 120 - 2);

  form->widget()->resize(200, 100);
  EXPECT_EQ(geometry(*form->Panel2), QRect(0, 37, 200, 108));
  // The upper panels take 37 + 108 = 145 pixels, more than the window's 100, so the third panel
  // starts below the visible area with height 0.
  EXPECT_EQ(geometry(*form->Panel3), QRect(0, 145, 200, 0));
}

}  // namespace
