// Zantoly through its buttons, on the memory spooler.
#include "counter/ZantolyUnit.h"
#include "frame/MessageBoxes.h"
#include "platform/vcl/SpoolerText.h"
#include "platform/vcl/Printers.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Allocation.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QPushButton>
#include <QTest>

namespace {

using winspool::MemorySpooler;
using winspool::PrinterDescription;
using winspool::printerNamed;
using Op = MemorySpooler::Op;

constexpr DWORD kShared = PRINTER_ATTRIBUTE_SHARED;
// The network attribute is what makes a described printer a connection: with it, the flags
// PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED leave the printer out, even when it is shared too.
constexpr DWORD kConnection = PRINTER_ATTRIBUTE_NETWORK;

// Gives each test a form of its own on the spooler of the base fixture, and reads the results from
// the base's record of the message boxes shown.
class ZantolyTest : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    // The list behind vcl::Printer() is filled once and then kept, so it is dropped here;
    // otherwise a count from an earlier test could reach Button1.
    vcl::SetPrinter(nullptr);
    form = std::make_unique<ZantolyUnit::TForm1>();
    form->Show();
  }
  void TearDown() override {
    // The reverse of SetUp: the form goes first, while the spooler and the box record of the base
    // fixture still stand.
    form.reset();
    vcl::SetPrinter(nullptr);
    SpoolerTest::TearDown();
  }

  // The click is handled before mouseClick returns, so the boxes and the spooler's calls can be
  // checked straight after it.
  void press(vcl::TButton* button) { QTest::mouseClick(button->button(), Qt::LeftButton); }

  // Presses the button and returns the text of the one information box it showed.
  QString countShownBy(vcl::TButton* button) {
    // Counting from the present size lets a test press several times without clearing the boxes in
    // between.
    const std::size_t before = boxes.size();
    press(button);
    if (boxes.size() != before + 1) {
      // The ASSERT macros cannot be used in a function that returns a value, so the failure is
      // recorded by hand; returning here also keeps back() from being called on an empty list.
      ADD_FAILURE() << "expected one box, got " << boxes.size() - before;
      return {};
    }
    expectInformationBox(boxes.back());
    return boxes.back().text;
  }

  void expectInformationBox(const testsupport::Box& box) {
    EXPECT_EQ(box.caption, QStringLiteral("情報"));
    EXPECT_EQ(box.type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(box.owner, form->Handle());
  }

  std::unique_ptr<ZantolyUnit::TForm1> form;
};

TEST_F(ZantolyTest, ThreeCountsSideBySide) {
  struct Case {
    const char* name;
    std::vector<PrinterDescription> printers;
    QStringList counts;  // Printers.Count, EnumPrinters, 共有プリンタ数
  };
  // In the third case the two printers of the same name count separately, so one connection and
  // two local printers give 3; the shared count stays 0 because the only shared printer is a
  // connection.
  const Case cases[] = {
      {"no printer and no connection", {}, {"0", "0", "0"}},
      {"shared, unshared, connection",
       {printerNamed(u"shared", kShared), printerNamed(u"local"),
        printerNamed(u"remote", kConnection)},
       {"3", "3", "1"}},
      {"a shared connection is not a shared local printer",
       {printerNamed(u"remote", kConnection | kShared), printerNamed(u"重複"),
        printerNamed(u"重複")},
       {"3", "3", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, Button1 would go on showing the first case's 0 in the later cases.
    vcl::SetPrinter(nullptr);
    spooler->printers = c.printers;
    // A braced list is evaluated from left to right, so the buttons are pressed in the order of
    // the expected counts.
    EXPECT_EQ(QStringList({countShownBy(form->Button1), countShownBy(form->Button2),
                           countShownBy(form->Button3)}),
              c.counts);
  }
}

TEST_F(ZantolyTest, PrintersCountKeepsItsFirstCountWhileEnumPrintersFollowsTheSpooler) {
  spooler->printers = {printerNamed(u"a"), printerNamed(u"b")};
  // This printer comes after the form was built and shown, yet it counts: building the form does
  // not fill the list, the first press does.
  spooler->printers.push_back(printerNamed(u"added before the first use", kConnection));
  EXPECT_EQ(countShownBy(form->Button1), "3") << "the list is filled at its first use";
  spooler->printers.push_back(printerNamed(u"added later"));
  EXPECT_EQ(countShownBy(form->Button2), "4");
  EXPECT_EQ(countShownBy(form->Button1), "3");
  // Two of the four printers go. Button2 follows to 2, while Button1 stays at 3, a number that by
  // now matches no state of the spooler.
  spooler->removePrinter(u"a");
  spooler->removePrinter(u"b");
  EXPECT_EQ(countShownBy(form->Button2), "2");
  EXPECT_EQ(countShownBy(form->Button1), "3");
}

TEST_F(ZantolyTest, PrintersCountOfAnUnreachableSpoolerIsZeroForTheRun) {
  spooler->printers = {printerNamed(u"a")};
  // Only the first press meets this failure. The second press still shows 0 although the spooler
  // would answer again, so a failed enumeration leaves an empty list that is kept; Button2 asks
  // for itself and finds the printer.
  spooler->failNext(Op::Enumerate, RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(countShownBy(form->Button1), "0") << "the information box, no error box";
  EXPECT_EQ(countShownBy(form->Button1), "0");
  EXPECT_EQ(countShownBy(form->Button2), "1");
}

TEST_F(ZantolyTest, PrinterListAllocationFailureIsShownAndTheListFilledAnewAtTheNextPress) {
  spooler->printers = {printerNamed(u"a"), printerNamed(u"b")};
  // Unlike a spooler error, a failed allocation leaves no list behind: the next press fills it
  // from the start and so counts the third printer as well.
  testsupport::failNextArrayAllocation();
  press(form->Button1);
  ASSERT_EQ(boxes.size(), 1u) << "the default error display, and no information box";
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  spooler->printers.push_back(printerNamed(u"c"));
  EXPECT_EQ(countShownBy(form->Button1), "3");
}

// The conversion the enumeration buttons show their count with. The memory spooler cannot list
// more than a few printers, so the top of the 32-bit range is checked on the conversion itself.
TEST(ZantolyCountText, UnsignedCountsAreBareDigitsUpToTenOfThem) {
  // 2147483648 is the first count that a signed conversion would show as negative, and 4294967295
  // is the largest a DWORD holds.
  const std::pair<DWORD, QString> cases[] = {
      {0u, "0"}, {12u, "12"}, {2147483648u, "2147483648"}, {4294967295u, "4294967295"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(vcl::unsignedDecimal(count), text);
}

// ---- The two enumeration buttons: one routine that differs only in its flags.

struct EnumButton {
  // Also the suffix of the test names, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  // A pointer to the member, because the parameters exist before any form does; button() applies
  // it to the current test's form.
  vcl::TButton* ZantolyUnit::TForm1::*button;
  DWORD flags;
  DWORD listedAttributes[2];  // printers that the flags list, taken in turn
  // Printers that the flags must leave out; empty when the flags list both local printers and
  // connections.
  std::vector<PrinterDescription> unlisted;
};

// GoogleTest finds this overload by the parameter's type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const EnumButton& b, std::ostream* out) { *out << b.name; }

class EnumButtonTest : public ZantolyTest, public ::testing::WithParamInterface<EnumButton> {
 protected:
  vcl::TButton* button() const { return (*form).*GetParam().button; }
  QString count() { return countShownBy(button()); }

  // `listed` printers that the flags list, with the unlisted ones between them.
  std::vector<PrinterDescription> printersListing(int listed) const {
    // With the unlisted printers local, remote and shared remote, two listed ones give the order
    // local, listed 0, remote, listed 1, shared remote. A count that merely took the first or last
    // records would therefore be wrong.
    std::vector<PrinterDescription> printers;
    auto unlisted = GetParam().unlisted.begin();
    for (int i = 0; i < listed; ++i) {
      if (unlisted != GetParam().unlisted.end()) printers.push_back(*unlisted++);
      printers.push_back(printerNamed(u"listed " + QString::number(i).toStdU16String(),
                                      GetParam().listedAttributes[i % 2]));
    }
    // Whatever the loop did not use still goes in, so a list of 0 listed printers holds all the
    // unlisted ones.
    printers.insert(printers.end(), unlisted, GetParam().unlisted.end());
    return printers;
  }
  // Selects by the name prefix that printersListing gives, not by attributes, so the expected
  // buffer size does not repeat the filtering under test.
  std::vector<PrinterDescription> listedOnly() const {
    std::vector<PrinterDescription> listed;
    for (const PrinterDescription& p : spooler->printers)
      if (p.printerName->starts_with(u"listed ")) listed.push_back(p);
    return listed;
  }
};

TEST_P(EnumButtonTest, ShowsTheReturnedCountOfTwoLevel4Calls) {
  const DWORD flags = GetParam().flags;
  spooler->printers = printersListing(12);
  EXPECT_EQ(count(), "12");
  // The first call passes no buffer and only learns the size. The second must pass exactly the
  // size that the listed printers take, so unlisted ones must not enlarge it.
  EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{
                                  testsupport::enumCall(flags, std::nullopt, 4, false, 0),
                                  testsupport::enumCall(flags, std::nullopt, 4, true,
                                                        testsupport::neededFor(4, listedOnly()))}));

  spooler->printers = printersListing(1);
  EXPECT_EQ(count(), "1") << "nothing is kept between presses";
}

TEST_P(EnumButtonTest, NothingNeededShowsTheFirstCallsCountWithoutAllocating) {
  struct Case {
    const char* name;
    int listed;
    bool firstCallFails;
  };
  // In the second case three printers would be listed, but the sizing call itself fails with
  // ERROR_INSUFFICIENT_BUFFER. That code is the normal answer to a call without a buffer, so it
  // brings up no error box and the returned count, 0, is shown.
  const Case cases[] = {{"nothing listed", 0, false},
                        {"first call fails for want of its buffer", 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spooler->printers = printersListing(c.listed);
    spooler->clearCalls();
    if (c.firstCallFails) spooler->failNext(Op::Enumerate, ERROR_INSUFFICIENT_BUFFER);
    // Armed as a trap: if the press obtained a buffer, the failure would strike and be used up,
    // and the check after the press would no longer find it armed.
    testsupport::failNextArrayAllocation();
    EXPECT_EQ(count(), "0");
    EXPECT_TRUE(testsupport::arrayAllocationArmed()) << "no buffer was obtained";
    EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{testsupport::enumCall(
                                    GetParam().flags, std::nullopt, 4, false, 0)}));

    // The armed failure meets the next buffer: the default display, no count, no second call.
    spooler->printers = printersListing(2);
    // Cleared so that the single call expected below is the sizing call of this press alone.
    spooler->clearCalls();
    const std::size_t before = boxes.size();
    press(button());
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(spooler->calls().size(), 1u);
    EXPECT_EQ(count(), "2") << "the next press runs normally";
  }
}

TEST_P(EnumButtonTest, FailedFirstCallShowsTheErrorBoxAndNoCount) {
  // Neither code is ERROR_INSUFFICIENT_BUFFER, so the first call already counts as failed and the
  // second is never made.
  for (const DWORD code : {RPC_S_SERVER_UNAVAILABLE, ERROR_ACCESS_DENIED}) {
    SCOPED_TRACE(code);
    spooler->printers = printersListing(2);
    spooler->clearCalls();
    boxes.clear();
    spooler->failNext(Op::Enumerate, code);
    press(button());

    ASSERT_EQ(boxes.size(), 1u) << "the error box alone, no count";
    EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(code)));
    EXPECT_EQ(boxes[0].caption, QString());
    // No icon flag and an empty caption set this box apart from the information box, which has
    // both.
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[0].owner, form->Handle());
    EXPECT_EQ(spooler->calls(), (std::vector<MemorySpooler::Call>{testsupport::enumCall(
                                    GetParam().flags, std::nullopt, 4, false, 0)}));
  }
}

TEST_P(EnumButtonTest, FailedSecondCallShowsTheErrorBoxAndNoCount) {
  struct Case {
    const char* name;
    DWORD code;
    bool growBetweenTheCalls;
  };
  // In the first case the buffer is sized for two printers and a third joins before it is used, so
  // the second call finds it too small. The code that is harmless on the first call is an error
  // here.
  const Case cases[] = {{"a printer added between the calls", ERROR_INSUFFICIENT_BUFFER, true},
                        {"the second call refused", ERROR_ACCESS_DENIED, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spooler->printers = printersListing(2);
    spooler->clearCalls();
    boxes.clear();
    if (c.growBetweenTheCalls)
      spooler->addAfterNextEnumerate(printerNamed(u"joins", GetParam().listedAttributes[0]));
    else
      spooler->failAfterNext(Op::Enumerate, c.code);
    press(button());

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(c.code)));
    EXPECT_EQ(boxes[0].caption, QString());
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[0].owner, form->Handle());
    // ASSERT rather than EXPECT, because the next line indexes the second call.
    ASSERT_EQ(spooler->calls().size(), 2u) << "no retry";
    EXPECT_TRUE(spooler->calls()[1].hasBuffer);
  }
}

// The three unlisted printers of the second button cover each way to miss its filter: not shared,
// a connection, and a connection that is shared. The first button's flags list both kinds, so its
// listed printers alternate between them.
INSTANTIATE_TEST_SUITE_P(
    Buttons, EnumButtonTest,
    ::testing::Values(EnumButton{"EnumPrinters",
                                 &ZantolyUnit::TForm1::Button2,
                                 PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS,
                                 {0, kConnection},
                                 {}},
                      EnumButton{"SharedPrinters",
                                 &ZantolyUnit::TForm1::Button3,
                                 PRINTER_ENUM_LOCAL | PRINTER_ENUM_SHARED,
                                 {kShared, kShared},
                                 {printerNamed(u"local"), printerNamed(u"remote", kConnection),
                                  printerNamed(u"shared remote", kConnection | kShared)}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ZantolyTest, WindowAndButtons) {
  EXPECT_EQ(form->ClientWidth(), 284);
  EXPECT_EQ(form->ClientHeight(), 132);
  using testsupport::geometry;
  EXPECT_EQ(geometry(*form->Button1), QRect(93, 23, 100, 25));
  EXPECT_EQ(geometry(*form->Button2), QRect(93, 50, 100, 25));
  EXPECT_EQ(geometry(*form->Button3), QRect(93, 78, 100, 25));
  EXPECT_EQ(form->Button1->Caption(), QStringLiteral("Printers.Count"));
  EXPECT_EQ(form->Button2->Caption(), QStringLiteral("EnumPrinters"));
  EXPECT_EQ(form->Button3->Caption(), QStringLiteral("共有プリンタ数"));
  for (const vcl::TButton* b : {form->Button1, form->Button2, form->Button3})
    EXPECT_EQ(b->Parent(), form.get()) << "directly on the window";
  // The focus chain is the order in which Tab moves, and it has to follow the layout's tabOrder
  // values 0, 1 and 2.
  EXPECT_EQ(form->Button1->widget()->nextInFocusChain(), form->Button2->widget());
  EXPECT_EQ(form->Button2->widget()->nextInFocusChain(), form->Button3->widget());

  // Smaller than Button3's right edge at 193 and bottom edge at 103, so a button that followed the
  // window's size would have to move or shrink.
  form->widget()->resize(150, 60);
  EXPECT_EQ(geometry(*form->Button3), QRect(93, 78, 100, 25)) << "fixed positions do not move";
}

}  // namespace
