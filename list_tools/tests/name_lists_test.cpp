// The behaviour the three list tools share, for each of their four buttons, on the memory spooler.
#include "frame/MessageBoxes.h"
#include "list_tools/EbbrithUnit.h"
#include "list_tools/MorvaneUnit.h"
#include "list_tools/SildrecUnit.h"
#include "list_tools/tests/ListToolTest.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Allocation.h"

#include <QScrollBar>

namespace {

using namespace list_tools_test;
using winspool::MemorySpooler;
using winspool::PrinterDescription;
using winspool::printerNamed;
using Op = MemorySpooler::Op;

// One button under test: the form it is on and the memo it fills.
struct Target {
  // Owns the controls that the two pointers below refer to; they are valid only as long as the
  // form lives.
  std::unique_ptr<vcl::TForm> form;
  vcl::TButton* button = nullptr;
  vcl::TMemo* memo = nullptr;
};

// Reads the control pointers while the form still has its concrete type, because vcl::TForm has no
// such members. Moving the unique_ptr afterwards does not move the form itself, so the pointers
// stay valid.
template <class Form>
Target onForm(vcl::TButton* Form::*button, vcl::TMemo* Form::*memo) {
  auto form = std::make_unique<Form>();
  Target target{nullptr, (*form).*button, (*form).*memo};
  target.form = std::move(form);
  return target;
}

// One parameter of the suite: how to make the form, the query that a press must send, and the line
// the memo holds before the first press.
struct Button {
  const char* label;
  // A function rather than a ready form, since the table is initialised before main runs and
  // widgets need a QApplication first.
  Target (*create)();
  DWORD flags;
  // Without a value where the tool passes a null name.
  winspool::CompactText name;
  DWORD level;
  QString initialLine;
  bool listsProviders;  // the lines are the spooler's providers, not its printers
};

// GoogleTest finds this by argument-dependent lookup and prints the label in its messages instead
// of the raw bytes.
void PrintTo(const Button& button, std::ostream* out) { *out << button.label; }

// Has to stand before kButtons, whose last entry is initialised from it: within a file, such
// objects are initialised in order of definition.
const std::u16string kLocalProvider = u"Windows NT Local Print Providor";

const Button kButtons[] = {
    {"Morvane", [] { return onForm(&MorvaneUnit::TForm1::Button1, &MorvaneUnit::TForm1::Memo1); },
     PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, std::nullopt, 5, "Memo1", false},
    {"Sildrec", [] { return onForm(&SildrecUnit::TForm1::Button1, &SildrecUnit::TForm1::Memo1); },
     PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, std::nullopt, 4, "Memo1", false},
    {"EbbrithProviders",
     [] { return onForm(&EbbrithUnit::TForm1::Button1, &EbbrithUnit::TForm1::Memo1); },
     PRINTER_ENUM_NAME, std::nullopt, 1, "Memo1", true},
    {"EbbrithLocalPrinters",
     [] { return onForm(&EbbrithUnit::TForm1::Button2, &EbbrithUnit::TForm1::Memo2); },
     PRINTER_ENUM_NAME, kLocalProvider, 1, "Memo2", false},
};

class NameListTest : public testsupport::SpoolerTest, public ::testing::WithParamInterface<Button> {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    target = GetParam().create();
    target.form->Show();
  }
  void TearDown() override {
    // Destroys the form and nulls both control pointers while the base fixture is still up.
    target = {};
    SpoolerTest::TearDown();
  }

  // Makes these the records that the button's query lists.
  void list(std::vector<PrinterDescription> records) {
    if (GetParam().listsProviders) {
      spooler->providers = std::move(records);
      return;
    }
    spooler->printers = std::move(records);
    // A query by provider name fails unless the spooler knows that provider, so it is registered
    // along with the printers.
    if (GetParam().name) spooler->providers = {printerNamed(*GetParam().name)};
  }
  // The records that list() stored, from which the tests work out the expected buffer size.
  std::vector<PrinterDescription>& listed() {
    return GetParam().listsProviders ? spooler->providers : spooler->printers;
  }
  // The expected record of one call. Both calls of a press share flags, name and level; only the
  // buffer and its size differ.
  MemorySpooler::Call call(bool hasBuffer, DWORD size) const {
    return testsupport::enumCall(GetParam().flags, GetParam().name, GetParam().level, hasBuffer,
                                 size);
  }
  void press() { list_tools_test::press(*target.button); }
  QStringList shown() const { return lines(*target.memo); }

  Target target;
};

// A record with no name at all, as opposed to an empty one; the memo still gives it a line.
PrinterDescription unnamed() {
  PrinterDescription record;
  record.printerName = std::nullopt;
  return record;
}

TEST_P(NameListTest, PressListsEveryNameInSpoolerOrderWithTheToolsQuery) {
  ASSERT_EQ(shown(), QStringList({GetParam().initialLine}));
  // Unsorted, with a duplicate, a non-ASCII name and a missing one, so that sorting, merging or
  // skipping records would change the result.
  list({printerNamed(u"b"), printerNamed(u"日本語プリンタ"), unnamed(), printerNamed(u"a"),
        printerNamed(u"b")});
  press();
  EXPECT_EQ(shown(), QStringList({"b", "日本語プリンタ", "", "a", "b"}));
  EXPECT_TRUE(boxes.empty());
  const DWORD needed = testsupport::neededFor(GetParam().level, listed());
  // The first call has no buffer and asks for the size; the second must offer exactly the number
  // of bytes needed.
  EXPECT_EQ(spooler->calls(),
            (std::vector<MemorySpooler::Call>{call(false, 0), call(true, needed)}));
}

// Going from two names to one would expose a leftover second line as well as the typed text.
TEST_P(NameListTest, SecondPressShowsOnlyTheNewNamesAndDropsTypedText) {
  list({printerNamed(u"old one"), printerNamed(u"old two")});
  press();
  typeInto(*target.memo, "typed by the user");
  list({printerNamed(u"new")});
  press();
  EXPECT_EQ(shown(), QStringList({"new"}));
}

// An empty list needs no bytes, so the query ends successfully after the sizing call. The typed
// text must still go, since the memo is cleared before the query.
TEST_P(NameListTest, NothingNeededLeavesTheMemoEmptyWithoutABox) {
  list({});
  typeInto(*target.memo, "typed");
  press();
  EXPECT_EQ(shown(), QStringList());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{call(false, 0)}))
      << "no second call";
}

TEST_P(NameListTest, FailedFirstCallShowsTheErrorBoxForItsCode) {
  struct Fault {
    const char* label;
    DWORD code;
    bool shown;  // only the answer to the missing buffer is not a failure
  };
  const Fault faults[] = {{"server gone", RPC_S_SERVER_UNAVAILABLE, true},
                          {"access denied", ERROR_ACCESS_DENIED, true},
                          {"buffer too small, nothing needed", ERROR_INSUFFICIENT_BUFFER, false}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.label);
    list({printerNamed(u"listed")});
    // Typed anew for each fault, so that the empty memo is the work of this round's press and not
    // of an earlier one.
    typeInto(*target.memo, "typed");
    boxes.clear();
    // The boxes and calls of earlier rounds would otherwise be counted with this one.
    spooler->clearCalls();
    spooler->failNext(Op::Enumerate, fault.code);
    press();
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{call(false, 0)}))
        << "no second call";
    if (!fault.shown) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(fault.code)));
    EXPECT_FALSE(boxes[0].text.isEmpty());
    EXPECT_EQ(boxes[0].caption, QString());
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[0].owner, target.form->Handle());
  }
}

TEST_P(NameListTest, FailedSecondCallShowsOneErrorBoxWithThatCallsCode) {
  struct Fault {
    const char* label;
    DWORD code;
    bool grows;  // the list grows between the two calls, so the buffer is too small
  };
  const Fault faults[] = {{"server gone", RPC_S_SERVER_UNAVAILABLE, false},
                          {"access denied", ERROR_ACCESS_DENIED, false},
                          {"list grew", ERROR_INSUFFICIENT_BUFFER, true}};
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.label);
    if (fault.grows && GetParam().listsProviders) continue;  // only printers join between calls
    list({printerNamed(u"a"), printerNamed(u"b")});
    // A successful press first puts real names in the memo, so the failing press has to remove
    // them and not just the initial line.
    press();
    ASSERT_EQ(shown(), QStringList({"a", "b"}));
    typeInto(*target.memo, "typed");
    boxes.clear();
    spooler->clearCalls();
    if (fault.grows)
      spooler->addAfterNextEnumerate(printerNamed(u"added between the calls"));
    else
      spooler->failAfterNext(Op::Enumerate, fault.code);
    press();
    EXPECT_EQ(shown(), QStringList());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].text.isEmpty());
    EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(fault.code)));
    EXPECT_EQ(boxes[0].caption, QString());
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[0].owner, target.form->Handle());
    EXPECT_EQ(spooler->calls().size(), 2u) << "no retry";
  }
}

TEST_P(NameListTest, FailedBufferAllocationGoesToTheDefaultDisplayAndTheNextPressRuns) {
  list({printerNamed(u"a")});
  // Armed with the byte count that the sizing call will report, so the failure strikes the buffer
  // for the records and not some other array.
  testsupport::failNextArrayAllocation(testsupport::neededFor(GetParam().level, listed()));
  press();
  EXPECT_FALSE(testsupport::arrayAllocationArmed()) << "the tool's buffer was the one to fail";
  ASSERT_EQ(boxes.size(), 1u);
  // The error icon tells this box from the one ShowError makes, which has MB_OK alone.
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(shown(), QStringList());
  EXPECT_EQ(spooler->calls().size(), 1u) << "no second call without a buffer";
  // The failure was used up by the first press, so this one succeeds and the box count stays at 1.
  press();
  EXPECT_EQ(shown(), QStringList({"a"}));
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_P(NameListTest, MemoIsAnEditableWrappingTextBoxWithAVerticalScrollBar) {
  QPlainTextEdit* memo = target.memo->memo();
  // The bar must show even though the memo holds a single short line at this point.
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(memo->isReadOnly());
}

// The label becomes the last part of the test's name, so labels must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ListTools, NameListTest, ::testing::ValuesIn(kButtons),
                         [](const auto& test) { return std::string(test.param.label); });

// Morvane and Sildrec share one window arrangement: a button panel docked to the top and a memo
// panel filling the rest.
template <class Form>
void checkTwoPanelWindow() {
  using list_tools_test::geometry;
  Form form;
  form.Show();
  EXPECT_EQ(form.ClientWidth(), 284);
  EXPECT_EQ(form.ClientHeight(), 136);
  EXPECT_EQ(geometry(*form.Panel1), QRect(0, 0, 284, 36));
  EXPECT_EQ(geometry(*form.Button1), QRect(22, 7, 75, 25));
  EXPECT_EQ(geometry(*form.Panel2), QRect(0, 36, 284, 100));
  EXPECT_EQ(geometry(*form.Memo1), QRect(0, 0, 284, 100));
  EXPECT_EQ(form.Button1->Caption(), QStringLiteral("Button1"));
  EXPECT_EQ(form.Panel1->Align, vcl::alTop);
  EXPECT_EQ(form.Panel2->Align, vcl::alClient);
  EXPECT_EQ(form.Memo1->Align, vcl::alClient);

  // Panel1 takes the new width but keeps its height, leaving 300 - 36 = 264 for Panel2 and the
  // memo in it. Button1 has no alignment and stays put.
  form.widget()->resize(400, 300);
  EXPECT_EQ(geometry(*form.Panel1), QRect(0, 0, 400, 36));
  EXPECT_EQ(geometry(*form.Panel2), QRect(0, 36, 400, 264));
  EXPECT_EQ(geometry(*form.Memo1), QRect(0, 0, 400, 264));
  EXPECT_EQ(geometry(*form.Button1), QRect(22, 7, 75, 25));

  // The window is now lower than Panel1, which still keeps its 36; the rest, 30 - 36, is held at 0
  // and does not go negative.
  form.widget()->resize(150, 30);
  EXPECT_EQ(geometry(*form.Panel1), QRect(0, 0, 150, 36));
  EXPECT_EQ(geometry(*form.Panel2), QRect(0, 36, 150, 0));
}

// Plain tests without the spooler fixture: only the arrangement is checked and no button is
// pressed.
TEST(TwoPanelWindow, Morvane) { checkTwoPanelWindow<MorvaneUnit::TForm1>(); }
TEST(TwoPanelWindow, Sildrec) { checkTwoPanelWindow<SildrecUnit::TForm1>(); }

}  // namespace
