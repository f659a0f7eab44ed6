#include "platform/winapi/winuser.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QString>
#include <QWidget>

namespace {

QMessageBox::Icon iconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Qt puts the application's name into the title bar of a window whose title is empty; a single
// space keeps the bar blank instead.
QString titleFor(const std::optional<std::u16string>& caption) {
  if (caption && !caption->empty()) return QString::fromStdU16String(*caption);
  return caption ? QStringLiteral(" ") : QStringLiteral("Error");
}

// A message box as the platform draws one: at least as wide as its title bar needs for the
// caption beside the frame's icon and buttons, and a plain OK button without an icon.
class PlatformMessageBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

  // The width the title bar needs: the caption in a title's bold face and room for four
  // title-bar buttons (the window icon and up to three buttons).
  int captionWidth() const {
    QFont title = font();
    title.setBold(true);
    const int buttons = 4 * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QFontMetrics(title).horizontalAdvance(windowTitle()) + buttons;
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // The box sizes itself to its layout when shown: the buttons' row asks for the width.
    const QMargins margins = layout()->contentsMargins();
    if (auto* buttons = findChild<QDialogButtonBox*>())
      buttons->setMinimumWidth(captionWidth() - margins.left() - margins.right());
    QMessageBox::showEvent(event);
  }
};

int showDialog(const winapi::MessageBoxCall& call) {
  PlatformMessageBox box(iconFor(call.type), titleFor(call.caption),
                         QString::fromStdU16String(call.text), QMessageBox::Ok,
                         reinterpret_cast<QWidget*>(call.owner));
  box.button(QMessageBox::Ok)->setIcon(QIcon());
  box.setAccessibleDescription(box.text());
  // The desktop's font, whatever face the program's windows use.
  box.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  box.setWindowModality(call.owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box.exec();
  return IDOK;
}

winapi::MessageBoxPresenter& presenter() {
  static winapi::MessageBoxPresenter current;
  return current;
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  winapi::MessageBoxCall call;
  call.owner = hWnd;
  call.text = lpText != nullptr ? std::u16string(lpText) : std::u16string();
  if (lpCaption != nullptr) call.caption = std::u16string(lpCaption);
  call.type = uType;
  const winapi::MessageBoxPresenter& show = presenter();
  return show ? show(call) : showDialog(call);
}

namespace winapi {

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter replacement) {
  MessageBoxPresenter previous = std::move(presenter());
  presenter() = std::move(replacement);
  return previous;
}

}  // namespace winapi
