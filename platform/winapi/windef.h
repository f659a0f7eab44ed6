// Basic Windows types as this platform layer defines them on Linux.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = std::int32_t;
using WCHAR = char16_t;  // UTF-16 code unit; wchar_t is 32 bits on Linux
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using LPHANDLE = HANDLE*;
using ACCESS_MASK = DWORD;

// A window handle; the class-library layer hands out its top-level widgets as HWND.
struct HWND__;  // NOLINT(bugprone-reserved-identifier): the platform spells it so
using HWND = HWND__*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
