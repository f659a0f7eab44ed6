#include "platform/winspool/Packing.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/Levels.h"

#include <cstring>
#include <limits>
#include <malloc.h>
#include <new>  // IWYU pragma: keep (placement new)
#include <type_traits>

namespace winspool {
namespace {

// Places strings after the records while they fit in the buffer, and counts the bytes of all
// of them; from the first string that does not fit on it only counts.
class StringArea {
 public:
  // `room`: the bytes free at `start`, which may be counted beyond the buffer's real end.
  StringArea(BYTE* start, std::size_t room) : next_(start), room_(start != nullptr ? room : 0) {}

  LPWSTR put(const CompactText& text) {
    if (!text) return nullptr;
    const std::size_t bytes = (text->size() + 1) * sizeof(WCHAR);
    needed_ += bytes;
    if (room_ < bytes) {
      room_ = 0;
      return nullptr;
    }
    BYTE* placed = next_;
    std::memcpy(placed, text->data(), bytes);
    next_ += bytes;
    room_ -= bytes;
    return reinterpret_cast<LPWSTR>(placed);
  }

  std::size_t used() const { return needed_; }

 private:
  BYTE* next_;
  std::size_t room_;
  std::size_t needed_ = 0;
};

template <class Field>
constexpr bool isString =
    std::is_same_v<std::remove_cv_t<decltype(Field::source)>, CompactText PrinterDescription::*>;
template <class Field>
constexpr bool isNumber =
    std::is_same_v<std::remove_cv_t<decltype(Field::source)>, DWORD PrinterDescription::*>;

// Sets the record's pointers from the description: its strings, placed in the record's order,
// and the null ones.
template <class Field, class Record>
inline void fillPointer(Record& r, const PrinterDescription& p, StringArea& s) {
  if constexpr (isString<Field>)
    r.*Field::member = s.put(p.*Field::source);
  else if constexpr (!isNumber<Field>)
    r.*Field::member = nullptr;
}

// Fills a record from the description. A fold, not a lambda over the fields, keeps the string
// area in registers; the numbers are all read before any is written, as stores through member
// pointers could alias the next read, which would keep the compiler from copying them as one.
template <class Record, class... Fields>
inline void fill(Record& r, const PrinterDescription& p, StringArea& s, FieldList<Fields...>) {
  (fillPointer<Fields>(r, p, s), ...);
  constexpr std::size_t kNumbers = (std::size_t{isNumber<Fields>} + ... + 0);
  if constexpr (kNumbers > 0) {
    DWORD numbers[kNumbers];
    std::size_t n = 0;
    const auto read = [&]<class Field>(Field) {
      if constexpr (isNumber<Field>) numbers[n++] = p.*Field::source;
    };
    (read(Fields{}), ...);
    n = 0;
    const auto write = [&]<class Field>(Field) {
      if constexpr (isNumber<Field>) r.*Field::member = numbers[n++];
    };
    (write(Fields{}), ...);
  }
}

// Empties each description once packed (packReleasing), reporting the bytes of texts let go.
struct Release {
  std::size_t every;
  void (*released)();
  std::size_t pending = 0;

  void done(PrinterDescription& printer, std::size_t textBytes) {
    printer = PrinterDescription{};
    pending += textBytes;
    if (pending >= every) {
      released();
      pending = 0;
    }
  }
};

// Writes the records of one level and their strings in one pass, as far as `size` bytes at
// `buffer` hold them (nothing without a buffer), and returns the bytes that all of them take.
// Descriptions handed over as mutable are emptied by `release` as they are written.
template <class L, class Description>
std::size_t layOut(std::span<Description> printers, BYTE* buffer, std::size_t size,
                   Release* release) {
  using Record = typename L::Record;
  const std::size_t recordBytes = sizeof(Record) * printers.size();
  const bool recordsFit = buffer != nullptr && recordBytes <= size;
  StringArea strings(recordsFit ? buffer + recordBytes : nullptr,
                     size - (recordsFit ? recordBytes : 0));
  Record measured;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    // Built in place: every field is set, so the record needs no zeroing first.
    Record& record = recordsFit ? *new (buffer + i * sizeof(Record)) Record : measured;
    if constexpr (std::is_const_v<Description>) {
      fill(record, printers[i], strings, typename L::Fields{});
    } else {
      const std::size_t before = strings.used();
      fill(record, printers[i], strings, typename L::Fields{});
      release->done(printers[i], strings.used() - before);
    }
  }
  return recordBytes + strings.used();
}

template <class Description>
std::size_t layOut(DWORD level, std::span<Description> printers, BYTE* buffer, std::size_t size,
                   Release* release = nullptr) {
  std::size_t bytes = 0;
  withLevel(level, [&]<class L>(L) { bytes = layOut<L>(printers, buffer, size, release); });
  return bytes;
}

}  // namespace

bool isSupportedLevel(DWORD level, bool enumeration) {
  bool supported = false;
  withLevel(level, [&]<class L>(L) { supported = L::enumerated || !enumeration; });
  return supported;
}

std::size_t packedSize(DWORD level, std::span<const PrinterDescription> printers) {
  return layOut(level, printers, nullptr, 0);
}

void pack(DWORD level, std::span<const PrinterDescription> printers, BYTE* buffer) {
  layOut(level, printers, buffer, std::numeric_limits<std::size_t>::max());
}

void packReleasing(DWORD level, std::span<PrinterDescription> printers, BYTE* buffer,
                   std::size_t every, void (*released)()) {
  Release release{every, released};
  layOut(level, printers, buffer, std::numeric_limits<std::size_t>::max(), &release);
}

std::size_t releaseStretch(DWORD level, std::size_t count, std::size_t packed) {
  std::size_t recordSize = 0;
  withLevel(level, [&]<class L>(L) { recordSize = sizeof(typename L::Record); });
  const std::size_t records = recordSize * count;
  const std::size_t texts = packed - records;
  const bool textsOutweigh = texts > records + sizeof(PrinterDescription) * count;
  return textsOutweigh ? kReleaseStretch : kNeverRelease;
}

void packHandingBack(DWORD level, std::span<PrinterDescription> printers, std::size_t packed,
                     BYTE* buffer) {
  packReleasing(level, printers, buffer, releaseStretch(level, printers.size(), packed),
                [] { malloc_trim(0); });
}

BOOL deliver(DWORD level, std::span<const PrinterDescription> printers, LPBYTE buffer, DWORD cbBuf,
             LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // One pass: what fits is written while the needed size is counted. A buffer that proves too
  // small holds parts of the answer, which a failed call leaves undefined.
  const std::size_t needed = layOut(level, printers, buffer, cbBuf);
  if (needed > std::numeric_limits<DWORD>::max()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *pcbNeeded = static_cast<DWORD>(needed);
  if (needed > cbBuf || (needed > 0 && buffer == nullptr)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (pcReturned != nullptr) *pcReturned = static_cast<DWORD>(printers.size());
  return TRUE;
}

}  // namespace winspool
