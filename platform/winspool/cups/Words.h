// Bytes of a text read a machine word at a time, in the machine's byte order: a test or a
// comparison of eight bytes costs one load instead of eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace winspool::cups {

inline constexpr std::size_t kWord = sizeof(std::uint64_t);

// The kWord bytes of `s` from `at`, which must all lie within it.
inline std::uint64_t wordAt(std::string_view s, std::size_t at) {
  std::uint64_t word;
  std::memcpy(&word, s.data() + at, kWord);
  return word;
}

}  // namespace winspool::cups
