#include "platform/winapi/winuser.h"

#include "platform/qt/Withdraw.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

// The text unit for unit: QString::fromStdU16String takes a leading U+FEFF for a byte-order mark.
QString textOf(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Qt puts the application's name into the title bar of a window whose title is empty; a single
// space keeps the bar blank instead.
QString titleFor(const std::optional<std::u16string>& caption) {
  if (caption && !caption->empty()) return textOf(*caption);
  return caption ? QStringLiteral(" ") : QStringLiteral("Error");
}

// The client width a window manager's title bar needs to show `caption` whole. Beside the
// label the bar holds the window icon, iconify, maximise and close buttons, each about as wide
// as the bar is high, and its padding at both ends and around the label: six bar heights in
// all (openbox's default theme asks for 5.3). The caption is measured in the title font made
// bold, at no less than 0.6 of the bar's height, since a manager's title face fills about that
// much of its bar (openbox: 8 pt on a 20 px bar). `frame` holds the manager's frame extents;
// a manager that reports none gets `fallbackBar` as the bar's height.
int titleBarWidth(const QString& caption, const QMargins& frame, QFont font, int fallbackBar) {
  const int bar = frame.top() > 0 ? frame.top() : fallbackBar;
  font.setBold(true);
  font.setPixelSize(std::max(QFontInfo(font).pixelSize(), bar * 3 / 5));
  return frame.left() + frame.right() + QFontMetrics(font).horizontalAdvance(caption) + 6 * bar;
}

// A message box as the platform draws one: at least as wide as its title bar needs for the
// caption, and a plain OK button without an icon.
class PlatformMessageBox final : public qtcompat::Withdrawing<QMessageBox> {
 public:
  using Withdrawing::Withdrawing;

  // The frame extents that the window manager reported for the owner's frame: the box's own
  // frame is not there before it is shown, and a manager frames the windows of one program
  // alike.
  QMargins managerFrame() const {
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    return owner != nullptr && owner->windowHandle() != nullptr
               ? owner->windowHandle()->frameMargins()
               : QMargins();
  }

  int captionWidth() const {
    return titleBarWidth(windowTitle(), managerFrame(),
                         QFontDatabase::systemFont(QFontDatabase::TitleFont),
                         style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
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

// On the platform the owner of a modal box cannot be activated: the box is. While the box is
// up, a window that it blocks becoming the focus window (a click on it, the window manager's
// focus) hands the activation on to the box, which then takes the keys: Qt drops them for a
// blocked window. On Wayland the compositor decides, through its activation protocol where it
// has one.
class BoxKeepsActivation final : public QObject {
 public:
  explicit BoxKeepsActivation(QMessageBox& box) : box_(box) {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
      if (!blocked(focus)) return;
      // After the window system's own handling of the change.
      QTimer::singleShot(0, this, [this] {
        if (blocked(QGuiApplication::focusWindow())) box_.activateWindow();
      });
    });
  }

 private:
  // Whether `window` is one that the box keeps from the user: its owner's, or any other of the
  // program's for a box without an owner.
  bool blocked(const QWindow* window) const {
    if (window == nullptr || !box_.isVisible() || window == box_.windowHandle()) return false;
    const QWidget* owner = box_.parentWidget();
    return owner == nullptr || window == owner->window()->windowHandle();
  }

  QMessageBox& box_;
};

int showDialog(const winapi::MessageBoxCall& call) {
  PlatformMessageBox box(iconFor(call.type), titleFor(call.caption), textOf(call.text),
                         QMessageBox::Ok, reinterpret_cast<QWidget*>(call.owner));
  box.button(QMessageBox::Ok)->setIcon(QIcon());
  box.setAccessibleDescription(box.text());
  // The desktop's font, whatever face the program's windows use.
  box.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  box.setWindowModality(call.owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  const BoxKeepsActivation keeper(box);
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
