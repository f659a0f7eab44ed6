// The information box, the error box and the default error display.
#include "frame/MessageBoxes.h"
#include "platform/vcl/Forms.h"
#include "platform/winapi/winbase.h"
#include "platform/winapi/winerror.h"
#include "platform/winapi/winuser.h"
#include "tests/support/Allocation.h"
#include "tests/support/Fixtures.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>

namespace {

using testsupport::SpoolerTest;

// Trimming works back from the end and halts at the first character that stays, so inner dots
// survive. "Ends in .\x01.\x1F ." loses its last seven characters. The ideographic full stop and
// U+007F are outside the trimmed set, and a text of nothing but trimmed characters becomes empty.
TEST(MessageText, TrailingControlCharactersSpacesAndFullStopsGo) {
  struct Case {
    std::u16string text;
    std::u16string shown;
  };
  const Case cases[] = {
      {u"Access is denied.\r\n", u"Access is denied"},
      {u"アクセスが拒否されました。\r\n", u"アクセスが拒否されました。"},
      {u"Text... \t\r\n", u"Text"},
      {u"Ends in .\x01.\x1F .", u"Ends in"},
      {u"Inner. dots. stay\r\n", u"Inner. dots. stay"},
      {u"\x7F kept\x7F", u"\x7F kept\x7F"},
      {u" .\r\n", u""},
      {u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame::trimMessageText(c.text), c.shown)
        << QString::fromStdU16String(c.text).toStdString();
}

// LC_ALL belongs to the whole process, so a changed value would leak into later tests. The fixture
// puts the old one back even when a fatal assertion ends the test early.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::getenv("LC_ALL");
    // The value is copied because setenv may invalidate the pointer from getenv. An empty optional
    // means the variable was not set, and TearDown then removes it.
    saved_ = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
  }
  void TearDown() override {
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  std::optional<std::string> saved_;
};

TEST_F(LocaleTest, SystemTextsFollowTheUserLocaleAndEndWithFullStopAndLineBreak) {
  WCHAR buffer[256];
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  // The locale is looked up at the call, not once per process: the same run gets Japanese here and
  // English after the next setenv.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED,
                                LANG_NEUTRAL, buffer, 256, nullptr);
  // The returned length counts the line break but not the terminating null, so this comparison
  // would show an error of one.
  EXPECT_EQ(std::u16string(buffer, length), u"アクセスが拒否されました。\r\n");
  EXPECT_EQ(frame::errorText(ERROR_ACCESS_DENIED), u"アクセスが拒否されました。");
  setenv("LC_ALL", "C.UTF-8", 1);
  length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_INSUFFICIENT_BUFFER,
                          LANG_NEUTRAL, buffer, 256, nullptr);
  EXPECT_EQ(std::u16string(buffer, length), u"The data area passed to the call is too small.\r\n");
  EXPECT_EQ(frame::errorText(ERROR_INSUFFICIENT_BUFFER),
            u"The data area passed to the call is too small");
}

TEST(MessageTable, UnknownCodesAndShortBuffersGiveNoText) {
  WCHAR buffer[8];
  EXPECT_EQ(
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 4242, LANG_ENGLISH, buffer, 8, nullptr),
      0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  // "Access is denied.\r\n" needs 19 units and a null. With room for 8 the call returns 0 instead
  // of a cut text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, LANG_ENGLISH,
                           buffer, 8, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(frame::errorText(4242), u"");
}

TEST_F(SpoolerTest, ErrorBoxHasABlankNonNullCaptionAndNoIcon) {
  const HWND owner = reinterpret_cast<HWND>(0x1000);
  frame::ShowError(owner, ERROR_INVALID_PRINTER_NAME);
  frame::ShowError(owner, 4242);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, QString::fromStdU16String(frame::errorText(ERROR_INVALID_PRINTER_NAME)));
  EXPECT_FALSE(boxes[0].text.isEmpty());
  for (const auto& box : boxes) {
    // MessageBoxW puts a default title on a box with a null caption, so a blank title takes a
    // caption that is present but empty. The optional tells the two apart.
    ASSERT_TRUE(box.caption.has_value());
    EXPECT_EQ(*box.caption, QString());
    EXPECT_EQ(box.type, MB_OK);
  }
  // A code without a text still brings up a box, so the failure does not pass silently.
  EXPECT_EQ(boxes[1].text, QString());
}

TEST_F(SpoolerTest, InformationBoxHasItsCaptionAndIcon) {
  const HWND owner = reinterpret_cast<HWND>(0x1000);
  frame::ShowInformation(owner, QStringLiteral("一時停止しました"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, QStringLiteral("一時停止しました"));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("情報"));
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONINFORMATION);
}

// What a real box showed: its width, whether its OK button carries an icon, its caption's width
// in a title's bold face, and the height of a title bar's buttons.
struct ShownBox {
  int width = 0;
  // Starts as true so that a box that was never read fails the test's check for a plain button.
  bool okHasIcon = true;
  int captionWidth = 0;
  int titleButton = 0;
};

// MessageBoxW blocks in a modal event loop, so the measuring is done by a timer that fires inside
// that loop. It polls until the box is visible, since an earlier size is not final, then reads it
// and closes it.
ShownBox showAndClose(const std::u16string& text, const std::u16string& caption, UINT type) {
  ShownBox shown;
  QTimer reader;
  QObject::connect(&reader, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    reader.stop();
    shown.width = box->width();
    shown.okHasIcon = !box->button(QMessageBox::Ok)->icon().isNull();
    QFont title = box->font();
    title.setBold(true);
    shown.captionWidth = QFontMetrics(title).horizontalAdvance(box->windowTitle());
    shown.titleButton = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    // Ends the modal loop and lets MessageBoxW return, so it must come after the readings.
    box->accept();
  });
  reader.start(0);
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
  return shown;
}

TEST(MessageBoxes, WideEnoughForTheirCaptionAndAPlainOkButton) {
  const ShownBox information = showAndClose(u"0", u"情報", MB_OK | MB_ICONINFORMATION);
  const ShownBox longCaption =
      showAndClose(u"0", u"情報情報情報情報情報情報情報情報情報情報", MB_OK | MB_ICONINFORMATION);
  const ShownBox error = showAndClose(frame::errorText(5), u"", MB_OK);
  for (const ShownBox& box : {information, longCaption, error}) {
    EXPECT_FALSE(box.okHasIcon);
    // A desktop's title bar holds the window icon and up to three buttons beside the caption.
    EXPECT_GE(box.width, box.captionWidth + 4 * box.titleButton);
  }
  EXPECT_GT(longCaption.width, information.width) << "the same text, a longer caption";
}

// How a box over a shown window ended: by a key that reached it, or by the test's rescue.
struct KeptBox {
  bool closedByKey = false;
  bool boxActiveAgain = false;  // after its owner was activated
};

// Shows a box owned by a window, activates the owner as a window manager does on a click, and
// then presses `key`.
KeptBox keyAfterActivatingTheOwner(Qt::Key key) {
  QWidget owner;
  owner.resize(300, 200);
  owner.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
  KeptBox kept;
  QMessageBox* box = nullptr;
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    if (box == nullptr) {
      box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || !QTest::qWaitForWindowActive(box)) return;
      owner.windowHandle()->requestActivate();
      kept.boxActiveAgain = QTest::qWaitFor(
          [&] { return QGuiApplication::focusWindow() == box->windowHandle(); }, 5000);
      QTest::keyClick(QGuiApplication::focusWindow(), key);
      kept.closedByKey = !box->isVisible();
      return;
    }
    step.stop();
    if (box->isVisible()) box->done(0);  // the key did not reach it
  });
  step.start(0);
  const std::u16string text = u"0";
  MessageBoxW(reinterpret_cast<HWND>(&owner), text.c_str(), u"", MB_OK);
  return kept;
}

TEST(MessageBoxes, KeepTheKeyboardWhenTheirOwnerIsActivated) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
    const KeptBox kept = keyAfterActivatingTheOwner(key);
    EXPECT_TRUE(kept.boxActiveAgain) << "key " << key;
    EXPECT_TRUE(kept.closedByKey) << "key " << key;
  }
}

// Dispatch must catch what a handler throws, or the first exception would end this test. The box
// shows the exception's own message, but std::bad_alloc gets a fixed text.
TEST_F(SpoolerTest, AnErrorLeavingAHandlerIsShownAndTheNextHandlerRuns) {
  bool ranAfter = false;
  vcl::Application->Dispatch([] { throw std::runtime_error("broken handler"); });
  vcl::Application->Dispatch([] { throw std::bad_alloc(); });
  vcl::Application->Dispatch([&] { ranAfter = true; });
  EXPECT_TRUE(ranAfter);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("broken handler"));
  EXPECT_EQ(boxes[1].text, QStringLiteral("Out of memory"));
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, QStringLiteral("platform_tests"));
    EXPECT_EQ(box.type, MB_OK | MB_ICONERROR);
  }
}

class WithList : public vcl::TForm {
 public:
  WithList() {
    vcl::build(
        *this,
        vcl::TFormLayout<WithList>{
            .clientWidth = 200,
            .clientHeight = 200,
            .controls = {{.member = &WithList::List, .name = "List", .bounds = {0, 0, 200, 200}}}});
  }
  vcl::TListBox* List = nullptr;
};

// An item that shows a list's entry cannot be made when its update ends, the first or a later
// one: the handler ends there, the default display shows the failure, the entries shown before
// stay, and the next handler fills the list on, each entry once.
TEST_F(SpoolerTest, AFailedAllocationFillingAListIsShownAndTheProgramGoesOn) {
  const QStringList written = {"a", "b", "c", "d", "e"};
  // Of the allocations of an item's size, the even ones are the items themselves, the odd ones
  // their private parts, which Qt's insertion leaks the item for when they fail.
  for (const int skip : {0, 2}) {
    SCOPED_TRACE(skip);
    boxes.clear();
    WithList form;
    form.Show();
    vcl::TStrings& items = *form.List->Items;
    items.Add(QStringLiteral("shown"));
    bool ranOn = false;
    vcl::Application->Dispatch([&] {
      vcl::Updating(items, [&] {
        for (const QString& entry : written) items.Add(entry);
        testsupport::failObjectAllocation(sizeof(QListWidgetItem), skip);
      });
      ranOn = true;
    });
    testsupport::failObjectAllocation(0);  // in case the fill did not reach it
    EXPECT_FALSE(ranOn) << "the handler's remaining steps do not run";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Out of memory"));
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    QListWidget* list = form.List->list();
    const auto shown = [list] {
      QStringList texts;
      for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
      return texts;
    };
    EXPECT_EQ(shown(), (QStringList{"shown"} + written).mid(0, list->count()));
    EXPECT_EQ(items.Count(), 1 + written.size()) << "the entries not shown are still there";

    vcl::Application->Dispatch([&] {
      vcl::Updating(items, [&] { items.Add(QStringLiteral("f")); });
      ranOn = true;
    });
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(shown(), QStringList{"shown"} + written + QStringList{"f"});
    list->doItemsLayout();
    const int last = list->count() - 1;
    EXPECT_EQ(list->indexAt(list->visualItemRect(list->item(last)).center()).row(), last)
        << "the view shows every entry";
  }
}

}  // namespace
