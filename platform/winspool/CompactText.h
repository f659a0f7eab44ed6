// A spooler string: UTF-16 text, or none at all (a null string pointer). It reads like a
// std::optional<std::u16string_view>, and adds compactness: one pointer wide, the length, the
// characters and the terminator in one allocation, as a printer description holds a dozen of
// them and most are absent at any one level (a std::optional<std::u16string> takes five pointers).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace winspool {

class CompactText {
 public:
  CompactText() = default;
  CompactText(std::nullopt_t) {}
  CompactText(std::u16string_view text);
  // ASCII text, widened unit by unit into its one allocation.
  static CompactText widened(std::string_view ascii);
  CompactText(const std::u16string& text) : CompactText(std::u16string_view(text)) {}
  CompactText(const char16_t* text)
      : CompactText(text != nullptr ? CompactText(std::u16string_view(text)) : CompactText()) {}
  CompactText(const CompactText& other) : CompactText() {
    if (other) *this = CompactText(*other);
  }
  CompactText(CompactText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  CompactText& operator=(const CompactText& other) { return *this = CompactText(other); }
  CompactText& operator=(CompactText&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~CompactText() { ::operator delete(block_); }

  explicit operator bool() const { return block_ != nullptr; }
  bool has_value() const { return block_ != nullptr; }
  void reset() { *this = CompactText(); }

  // The text; only when there is one. It is followed by a terminating zero.
  std::u16string_view operator*() const { return {block_ + kSizeUnits, size()}; }
  struct Arrow {
    std::u16string_view text;
    const std::u16string_view* operator->() const { return &text; }
  };
  Arrow operator->() const { return {**this}; }
  std::u16string value_or(std::u16string_view fallback) const {
    return std::u16string(block_ != nullptr ? **this : fallback);
  }

  friend bool operator==(const CompactText& a, const CompactText& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
  }

 private:
  static constexpr std::size_t kSizeUnits = 2;  // the length, as two UTF-16 units
  std::size_t size() const { return std::size_t{block_[0]} << 16 | block_[1]; }
  // Allocates the block for `size` units, with their length and terminator; answers where the
  // units go.
  char16_t* allocate(std::size_t size);

  // The length, the characters and a terminating zero, in one allocation.
  char16_t* block_ = nullptr;
};

inline char16_t* CompactText::allocate(std::size_t size) {
  block_ = static_cast<char16_t*>(::operator new((kSizeUnits + size + 1) * sizeof(char16_t)));
  const auto units = static_cast<std::uint32_t>(size);
  block_[0] = static_cast<char16_t>(units >> 16);
  block_[1] = static_cast<char16_t>(units & 0xFFFF);
  block_[kSizeUnits + size] = u'\0';
  return block_ + kSizeUnits;
}

inline CompactText::CompactText(std::u16string_view text) {
  text.copy(allocate(text.size()), text.size());
}

inline CompactText CompactText::widened(std::string_view ascii) {
  CompactText text;
  char16_t* units = text.allocate(ascii.size());
  for (const char c : ascii) *units++ = static_cast<unsigned char>(c);
  return text;
}

// For test messages: the text with every unit beyond ASCII as \uXXXX.
inline void PrintTo(const CompactText& text, std::ostream* out) {
  if (!text) {
    *out << "(none)";
    return;
  }
  *out << "u\"";
  for (const char16_t c : *text) {
    if (c >= 0x20 && c < 0x7F) {
      *out << static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      *out << "\\u" << hex[c >> 12] << hex[(c >> 8) & 15] << hex[(c >> 4) & 15] << hex[c & 15];
    }
  }
  *out << '"';
}

}  // namespace winspool
