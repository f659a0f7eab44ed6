#include "platform/winspool/cups/Utf.h"

#include "platform/winspool/cups/Words.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace winspool::cups {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

void appendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Whether every byte is below 0x80, eight bytes at a time; the last word may overlap the one
// before it.
bool isAscii(std::string_view s) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  if (s.size() < kWord) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  std::uint64_t high = wordAt(s, s.size() - kWord);
  for (std::size_t at = 0; at + kWord < s.size(); at += kWord) high |= wordAt(s, at);
  return (high & kHighBits) == 0;
}

// Widens ASCII `s` into `units`, eight bytes at a time as one vector of each architecture (or
// as scalars where it has none); the last eight may overlap the ones before them.
void widenAscii(std::string_view s, char16_t* units) {
  using Bytes = std::uint8_t __attribute__((vector_size(kWord)));
  using Units = std::uint16_t __attribute__((vector_size(2 * kWord)));
  if (s.size() < kWord) {
    for (const char c : s) *units++ = static_cast<unsigned char>(c);
    return;
  }
  const auto widen = [&](std::size_t at) {
    Bytes bytes;
    std::memcpy(&bytes, s.data() + at, sizeof bytes);
    const Units wide = __builtin_convertvector(bytes, Units);
    std::memcpy(units + at, &wide, sizeof wide);
  };
  for (std::size_t at = 0; at + kWord < s.size(); at += kWord) widen(at);
  widen(s.size() - kWord);
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  // ASCII, the usual text of a queue, widens byte by byte.
  std::size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  std::u16string out(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(ascii));
  if (ascii == utf8.size()) return out;
  out.reserve(utf8.size());
  std::size_t i = ascii;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Length of the sequence and the range its second byte must fall in, so that overlong
    // forms, surrogates and values above U+10FFFF are refused at the earliest byte.
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t next = i + 1;
    bool complete = length > 0;
    for (int k = 1; complete && k < length; ++k, ++next) {
      if (next >= utf8.size()) {
        complete = false;
        break;
      }
      const auto b = static_cast<unsigned char>(utf8[next]);
      const bool inRange = k == 1 ? (b >= low && b <= high) : isContinuation(b);
      if (!inRange) {
        complete = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    if (complete) {
      appendCodePoint(out, c);
    } else {
      out.push_back(kReplacement);
    }
    i = next;
  }
  return out;
}

namespace {

// The text beyond ASCII, decoded before it is made: its length is known only then. Out of the
// way of the usual ASCII.
[[gnu::cold]] CompactText decodedText(std::string_view utf8, TextStore& store) {
  const std::u16string wide = toUtf16(utf8);
  char16_t* units = nullptr;
  CompactText text = store.make(wide.size(), units);
  wide.copy(units, wide.size());
  return text;
}

}  // namespace

CompactText textOf(std::string_view utf8, TextStore& store) {
  if (!isAscii(utf8)) return decodedText(utf8, store);
  char16_t* units = nullptr;
  CompactText text = store.make(utf8.size(), units);
  widenAscii(utf8, units);
  return text;
}

std::optional<std::string> toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF)
        return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace winspool::cups
