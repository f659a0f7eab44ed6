/*
 * Passes UTF-16 text to MessageBoxW for modal boxes; an error code is first turned into the
 * system's message and trimmed.
 */
#include "frame/MessageBoxes.h"

#include "platform/winapi/winbase.h"
#include "platform/winapi/winuser.h"

namespace frame {

void ShowInformation(HWND owner, const QString& text) {
  const std::u16string body = text.toStdU16String();
  MessageBoxW(owner, body.c_str(), u"情報", MB_OK | MB_ICONINFORMATION);
}

// For example, "Denied.\r\n" becomes "Denied".
std::u16string trimMessageText(std::u16string text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}

std::u16string errorText(DWORD code) {
  WCHAR buffer[1024];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, LANG_NEUTRAL, buffer, 1024, nullptr);
  // When no message is found the length is 0, so the unfilled buffer is not read.
  return trimMessageText(std::u16string(buffer, length));
}

void ShowError(HWND owner, DWORD code) {
  const std::u16string text = errorText(code);
  MessageBoxW(owner, text.c_str(), u"", MB_OK);
}

}  // namespace frame
