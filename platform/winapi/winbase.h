// FormatMessageW over the layer's own message table.
#pragma once

#include "platform/winapi/windef.h"

constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD LANG_ENGLISH = 0x09;
constexpr DWORD LANG_JAPANESE = 0x11;

// Writes the message text for dwMessageId, null-terminated, into lpBuffer (nSize characters).
// Only FORMAT_MESSAGE_FROM_SYSTEM is supported; inserts are never expanded. A language of
// LANG_NEUTRAL picks English or Japanese from the user's locale. Returns the number of characters
// written without the terminator, or 0 with the last error set (no text, or buffer too small).
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, void* Arguments);
