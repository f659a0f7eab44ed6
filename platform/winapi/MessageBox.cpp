#include "platform/winapi/winuser.h"

#include <QFontDatabase>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace {

QMessageBox::Icon iconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Qt puts the application's name into the title bar of a window whose title is empty; a single
// space keeps the bar blank instead.
QString titleFor(const std::optional<std::u16string>& caption) {
  if (caption && !caption->empty()) return QString::fromStdU16String(*caption);
  return caption ? QStringLiteral(" ") : QStringLiteral("Error");
}

int showDialog(const winapi::MessageBoxCall& call) {
  QMessageBox box(iconFor(call.type), titleFor(call.caption), QString::fromStdU16String(call.text),
                  QMessageBox::Ok, reinterpret_cast<QWidget*>(call.owner));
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
