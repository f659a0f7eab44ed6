// Ebbrith's two buttons and memos, and its fixed window.
#include "frame/MessageBoxes.h"
#include "list_tools/EbbrithUnit.h"
#include "list_tools/tests/ListToolTest.h"
#include "platform/winapi/winerror.h"

#include <QApplication>
#include <QTest>

namespace {

using namespace list_tools_test;
using winspool::printerNamed;

// The form is built after the base fixture's set-up and goes before its tear-down, so it never
// outlives what the base prepared. Each test gets a new form that is already shown and whose memos
// still hold their initial text.
class EbbrithTest : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    form = std::make_unique<EbbrithUnit::TForm1>();
    form->Show();
  }
  void TearDown() override {
    form.reset();
    SpoolerTest::TearDown();
  }
  std::unique_ptr<EbbrithUnit::TForm1> form;
};

TEST_F(EbbrithTest, EachButtonLeavesTheOtherMemoExactlyAsItWas) {
  spooler->providers = {printerNamed(u"Windows NT Local Print Providor"),
                        printerNamed(u"LanMan Print Services")};
  spooler->printers = {printerNamed(u"local")};

  // The typed text makes Memo2 differ from its initial content, so a press of Button1 that cleared
  // or refilled it would show in the comparison of the whole text.
  typeInto(*form->Memo2, "typed");
  const QString memo2 = form->Memo2->memo()->toPlainText();
  press(*form->Button1);
  EXPECT_EQ(lines(*form->Memo1),
            QStringList({"Windows NT Local Print Providor", "LanMan Print Services"}));
  EXPECT_EQ(form->Memo2->memo()->toPlainText(), memo2);

  typeInto(*form->Memo1, "more");
  const QString memo1 = form->Memo1->memo()->toPlainText();
  press(*form->Button2);
  EXPECT_EQ(lines(*form->Memo2), QStringList({"local"}));
  EXPECT_EQ(form->Memo1->memo()->toPlainText(), memo1);

  // Button1's enumeration now fails and brings up one box, while Memo2 has to keep the line from
  // the earlier press.
  spooler->failAfterNext(winspool::MemorySpooler::Op::Enumerate, ERROR_ACCESS_DENIED);
  press(*form->Button1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(lines(*form->Memo2), QStringList({"local"})) << "also when the other press fails";
}

TEST_F(EbbrithTest, AProviderNameTheSpoolerDoesNotKnowIsAFailedQuery) {
  // A provider spelt "Provider" is not the one the tool asks for.
  spooler->providers = {printerNamed(u"Windows NT Local Print Provider")};
  // A printer is there to be listed, so the empty memo below comes from the refused name and not
  // from an empty spooler.
  spooler->printers = {printerNamed(u"local")};
  press(*form->Button2);
  EXPECT_EQ(lines(*form->Memo2), QStringList());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(ERROR_INVALID_NAME)));
  EXPECT_EQ(boxes[0].type, MB_OK);
  // The name is refused at the first of the sized query's two calls, so the second one is not
  // made.
  const auto asked =
      testsupport::enumCall(PRINTER_ENUM_NAME, u"Windows NT Local Print Providor", 1, false, 0);
  EXPECT_EQ(spooler->calls(), std::vector({asked})) << "one call, with the name spelt -or";
  EXPECT_EQ(lines(*form->Memo1), QStringList({"Memo1"}));
}

TEST_F(EbbrithTest, FixedPlacesThatDoNotFollowAResize) {
  EXPECT_EQ(form->ClientWidth(), 334);
  EXPECT_EQ(form->ClientHeight(), 301);
  // Left, top, width and height, in the order of the controls below. Memo1 ends at 47 + 100 = 147,
  // above Button2 at 158; Memo2 ends at 192 + 100 = 292, within the client height of 301.
  const QRect places[] = {
      {11, 16, 200, 25}, {11, 158, 200, 25}, {11, 47, 313, 100}, {11, 192, 313, 100}};
  const vcl::TControl* controls[] = {form->Button1, form->Button2, form->Memo1, form->Memo2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(geometry(*controls[i]), places[i]) << i;
  EXPECT_EQ(form->Button1->Caption(), QStringLiteral("プリントプロバイダのリスト"));
  EXPECT_EQ(form->Button2->Caption(), QStringLiteral("指定プリントプロバイダのプリンタ"));
  EXPECT_EQ(lines(*form->Memo2), QStringList({"Memo2"}));

  // One size is larger than the client area and one smaller than a single memo, so a control that
  // is docked or anchored to the right or bottom edge would move or stretch.
  for (const QSize size : {QSize(500, 450), QSize(120, 90)}) {
    form->widget()->resize(size);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(geometry(*controls[i]), places[i]) << i;
  }
}

TEST_F(EbbrithTest, TabVisitsBothButtonsThenBothMemos) {
  QWidget* window = form->widget();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  form->Button1->button()->setFocus();
  // The last step wraps round to Button1. A QPlainTextEdit takes Tab as text unless told
  // otherwise, so leaving each memo also shows that Tab moves the focus there.
  const QWidget* expected[] = {form->Button2->button(), form->Memo1->memo(), form->Memo2->memo(),
                               form->Button1->button()};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
}

}  // namespace
