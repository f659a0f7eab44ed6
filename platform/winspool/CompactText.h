// A spooler string: UTF-16 text, or none at all (a null string pointer). It reads like a
// std::optional<std::u16string_view>, and adds compactness: one pointer wide, the length, the
// characters and the terminator in one block, as a printer description holds a dozen of them and
// most are absent at any one level (a std::optional<std::u16string> takes five pointers). A block
// is an allocation of its own, or a place in a chunk of a TextStore (below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace winspool {

class TextStore;

class CompactText {
 public:
  CompactText() = default;
  CompactText(std::nullopt_t) {}
  CompactText(std::u16string_view text);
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
  ~CompactText() { release(); }

  explicit operator bool() const { return block_ != nullptr; }
  bool has_value() const { return block_ != nullptr; }
  void reset() { *this = CompactText(); }

  // The text; only when there is one. It is followed by a terminating zero.
  std::u16string_view operator*() const { return {block() + kSizeUnits, size()}; }
  struct Arrow {
    std::u16string_view text;
    const std::u16string_view* operator->() const { return &text; }
  };
  Arrow operator->() const { return {**this}; }
  std::u16string value_or(std::u16string_view fallback) const {
    return std::u16string(block_ != nullptr ? **this : fallback);
  }
  // Whether the text lies in a chunk of a TextStore.
  bool stored() const { return (reinterpret_cast<std::uintptr_t>(block_) & kStored) != 0; }

  friend bool operator==(const CompactText& a, const CompactText& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
  }

 private:
  friend class TextStore;
  static constexpr std::size_t kSizeUnits = 2;  // the length, as two UTF-16 units
  // Marks a block in a store's chunk: blocks lie at even addresses.
  static constexpr std::uintptr_t kStored = 1;

  const char16_t* block() const {
    return reinterpret_cast<const char16_t*>(reinterpret_cast<std::uintptr_t>(block_) & ~kStored);
  }
  std::size_t size() const { return std::size_t{block()[0]} << 16 | block()[1]; }
  // Writes the length and the terminator of `size` units into `block` and answers where the
  // units go.
  static char16_t* frame(char16_t* block, std::size_t size);
  // Allocates the block for `size` units; answers where the units go.
  char16_t* allocate(std::size_t size);
  void release();

  // The length, the characters and a terminating zero, in one block; kStored marks one in a
  // store's chunk.
  char16_t* block_ = nullptr;
};

// Makes many texts in few allocations, as a listing does: its texts lie in chunks, each of which
// goes when the last of its texts goes, so that they may outlive the store. The counts are plain:
// the texts of a chunk and the store that fills it are used by one thread at a time, and a store
// that another thread may end after its texts have moved on lets go of its chunk first (finish).
class TextStore {
 public:
  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  ~TextStore() { finish(); }

  // A text of `size` units, written by the caller at `units` before it is read.
  CompactText make(std::size_t size, char16_t*& units);
  // Lets go of the chunk being filled; a text made after it starts another.
  void finish();

 private:
  friend class CompactText;
  // A chunk's header, followed by its blocks; its count holds one for the store while it fills it.
  struct Chunk {
    std::size_t texts;
  };
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
  // Before each block in a chunk: its distance from the chunk's start, in units.
  static constexpr std::size_t kPlaceUnits = 1;
  static_assert(kChunkBytes / sizeof(char16_t) <= 0xFFFF);
  // A longer text is an allocation of its own.
  static constexpr std::size_t kLargest = kChunkBytes / 8 / sizeof(char16_t);  // units

  static void letGo(Chunk* chunk);
  static Chunk* chunkOf(const char16_t* block);

  Chunk* chunk_ = nullptr;
  std::size_t used_ = 0;  // bytes of the chunk taken, its header included
};

inline char16_t* CompactText::frame(char16_t* block, std::size_t size) {
  const auto units = static_cast<std::uint32_t>(size);
  block[0] = static_cast<char16_t>(units >> 16);
  block[1] = static_cast<char16_t>(units & 0xFFFF);
  block[kSizeUnits + size] = u'\0';
  return block + kSizeUnits;
}

inline char16_t* CompactText::allocate(std::size_t size) {
  block_ = static_cast<char16_t*>(::operator new((kSizeUnits + size + 1) * sizeof(char16_t)));
  return frame(block_, size);
}

inline TextStore::Chunk* TextStore::chunkOf(const char16_t* block) {
  return reinterpret_cast<Chunk*>(const_cast<char16_t*>(block - block[-1]));
}

inline void TextStore::letGo(Chunk* chunk) {
  if (--chunk->texts == 0) ::operator delete(chunk);
}

inline void CompactText::release() {
  if (block_ == nullptr) return;
  if (stored())
    TextStore::letGo(TextStore::chunkOf(block()));
  else
    ::operator delete(block_);
  block_ = nullptr;
}

inline void TextStore::finish() {
  if (chunk_ != nullptr) letGo(chunk_);
  chunk_ = nullptr;
}

inline CompactText TextStore::make(std::size_t size, char16_t*& units) {
  CompactText text;
  if (size > kLargest) {
    units = text.allocate(size);
    return text;
  }
  const std::size_t bytes = (kPlaceUnits + CompactText::kSizeUnits + size + 1) * sizeof(char16_t);
  if (chunk_ == nullptr || kChunkBytes - used_ < bytes) {
    finish();
    chunk_ = static_cast<Chunk*>(::operator new(kChunkBytes));
    chunk_->texts = 1;
    used_ = sizeof(Chunk);
  }
  auto* place = reinterpret_cast<char16_t*>(reinterpret_cast<std::byte*>(chunk_) + used_);
  used_ += bytes;
  ++chunk_->texts;
  char16_t* block = place + kPlaceUnits;
  place[0] = static_cast<char16_t>(block - reinterpret_cast<char16_t*>(chunk_));
  text.block_ =
      reinterpret_cast<char16_t*>(reinterpret_cast<std::uintptr_t>(block) | CompactText::kStored);
  units = CompactText::frame(block, size);
  return text;
}

inline CompactText::CompactText(std::u16string_view text) {
  text.copy(allocate(text.size()), text.size());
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
