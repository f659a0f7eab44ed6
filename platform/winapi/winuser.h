// MessageBoxW and the one replaceable presenter behind it.
#pragma once

#include "platform/winapi/windef.h"

#include <functional>
#include <optional>
#include <string>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;

// Shows a modal message box owned by hWnd and returns the button that closed it.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

namespace winapi {

// One MessageBoxW call; a null caption pointer is kept apart from an empty one.
struct MessageBoxCall {
  HWND owner = nullptr;
  std::u16string text;
  std::optional<std::u16string> caption;
  UINT type = MB_OK;
};

using MessageBoxPresenter = std::function<int(const MessageBoxCall&)>;

// Replaces the presenter (the default shows a Qt dialog); returns the previous one.
// An empty function restores the default.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace winapi
