// UTF-8 and UTF-16 conversion between CUPS and the spooler's wide strings.
#pragma once

#include "platform/winspool/CompactText.h"

#include <optional>
#include <string>
#include <string_view>

namespace winspool::cups {

// Decodes UTF-8; each maximal ill-formed subsequence becomes one U+FFFD.
std::u16string toUtf16(std::string_view utf8);

// The same as a spooler string, made in `store`.
CompactText textOf(std::string_view utf8, TextStore& store);

// Encodes UTF-16; nullopt when it holds an unpaired surrogate.
std::optional<std::string> toUtf8(std::u16string_view utf16);

}  // namespace winspool::cups
