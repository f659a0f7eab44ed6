// The two message boxes through which the tools report to the user.
#pragma once

#include "platform/winapi/windef.h"

#include <QString>

#include <string>

namespace frame {

// A modal box owned by `owner` with the text, caption "情報", an information icon and OK.
void ShowInformation(HWND owner, const QString& text);

// A modal box owned by `owner` with the system's text for `code`, trimmed, a blank caption,
// OK and no icon. The caller reads the code with GetLastError right after the failed call.
void ShowError(HWND owner, DWORD code);

// A message text without its trailing control characters, spaces and full stops (".").
std::u16string trimMessageText(std::u16string text);

// The text the error box shows for a code: empty when the system has none.
std::u16string errorText(DWORD code);

}  // namespace frame
