#include "platform/winspool/Packing.h"

#include "platform/winapi/winerror.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace winspool {
namespace {

// Copies the first and the last `Width` bytes of `bytes` through registers; the two may overlap.
template <std::size_t Width>
inline void copyEnds(BYTE* to, const BYTE* from, std::size_t bytes) {
  std::uint64_t head[(Width + 7) / 8], tail[(Width + 7) / 8];
  std::memcpy(head, from, Width);
  std::memcpy(tail, from + bytes - Width, Width);
  std::memcpy(to, head, Width);
  std::memcpy(to + bytes - Width, tail, Width);
}

// Copies `bytes` (a string with its terminator: even, at least 2) without a library call, which
// costs more than the copy for the short names that most strings are, and without a loop.
inline void copyShort(BYTE* to, const BYTE* from, std::size_t bytes) {
  if (bytes > 64)
    std::memcpy(to, from, bytes);
  else if (bytes >= 32)
    copyEnds<32>(to, from, bytes);
  else if (bytes >= 16)
    copyEnds<16>(to, from, bytes);
  else if (bytes >= 8)
    copyEnds<8>(to, from, bytes);
  else if (bytes >= 4)
    copyEnds<4>(to, from, bytes);
  else
    std::memcpy(to, from, 2);
}

// Places strings after the records while they fit in the buffer, and counts the bytes of all
// of them; from the first string that does not fit on it only counts.
class StringArea {
 public:
  // `room`: the bytes free at `start`, which may be counted beyond the buffer's real end.
  StringArea(BYTE* start, std::size_t room) : next_(start), room_(start != nullptr ? room : 0) {}

  LPWSTR put(const Text& text) {
    if (!text) return nullptr;
    const std::size_t bytes = (text->size() + 1) * sizeof(WCHAR);
    needed_ += bytes;
    if (room_ < bytes) {
      room_ = 0;
      return nullptr;
    }
    BYTE* placed = next_;
    copyShort(placed, reinterpret_cast<const BYTE*>(text->data()), bytes);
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

void fill(PRINTER_INFO_1W& r, const PrinterDescription& p, StringArea& s) {
  r.Flags = p.flags;
  r.pDescription = s.put(p.description);
  r.pName = s.put(p.printerName);
  r.pComment = s.put(p.comment);
}

void fill(PRINTER_INFO_2W& r, const PrinterDescription& p, StringArea& s) {
  r.pServerName = s.put(p.serverName);
  r.pPrinterName = s.put(p.printerName);
  r.pShareName = s.put(p.shareName);
  r.pPortName = s.put(p.portName);
  r.pDriverName = s.put(p.driverName);
  r.pComment = s.put(p.comment);
  r.pLocation = s.put(p.location);
  r.pDevMode = nullptr;
  r.pSepFile = s.put(p.sepFile);
  r.pPrintProcessor = s.put(p.printProcessor);
  r.pDatatype = s.put(p.datatype);
  r.pParameters = s.put(p.parameters);
  r.pSecurityDescriptor = nullptr;
  r.Attributes = p.attributes;
  r.Priority = p.priority;
  r.DefaultPriority = p.defaultPriority;
  r.StartTime = p.startTime;
  r.UntilTime = p.untilTime;
  r.Status = p.status;
  r.cJobs = p.cJobs;
  r.AveragePPM = p.averagePPM;
}

void fill(PRINTER_INFO_4W& r, const PrinterDescription& p, StringArea& s) {
  r.pPrinterName = s.put(p.printerName);
  r.pServerName = s.put(p.serverName);
  r.Attributes = p.attributes;
}

void fill(PRINTER_INFO_5W& r, const PrinterDescription& p, StringArea& s) {
  r.pPrinterName = s.put(p.printerName);
  r.pPortName = s.put(p.portName);
  r.Attributes = p.attributes;
  r.DeviceNotSelectedTimeout = p.deviceNotSelectedTimeout;
  r.TransmissionRetryTimeout = p.transmissionRetryTimeout;
}

void fill(PRINTER_INFO_6& r, const PrinterDescription& p, StringArea&) { r.dwStatus = p.status; }

// Calls `f` on every string pointer of a record.
template <class F>
void eachString(PRINTER_INFO_1W& r, F f) {
  for (LPWSTR* s : {&r.pDescription, &r.pName, &r.pComment}) f(*s);
}
template <class F>
void eachString(PRINTER_INFO_2W& r, F f) {
  for (LPWSTR* s :
       {&r.pServerName, &r.pPrinterName, &r.pShareName, &r.pPortName, &r.pDriverName, &r.pComment,
        &r.pLocation, &r.pSepFile, &r.pPrintProcessor, &r.pDatatype, &r.pParameters})
    f(*s);
}
template <class F>
void eachString(PRINTER_INFO_4W& r, F f) {
  for (LPWSTR* s : {&r.pPrinterName, &r.pServerName}) f(*s);
}
template <class F>
void eachString(PRINTER_INFO_5W& r, F f) {
  for (LPWSTR* s : {&r.pPrinterName, &r.pPortName}) f(*s);
}
template <class F>
void eachString(PRINTER_INFO_6&, F) {}

template <class Record>
void relocate(BYTE* buffer, std::size_t count, const BYTE* from) {
  auto* records = reinterpret_cast<Record*>(buffer);
  for (std::size_t i = 0; i < count; ++i) {
    eachString(records[i], [&](LPWSTR& s) {
      if (s == nullptr) return;
      const auto offset =
          reinterpret_cast<std::uintptr_t>(s) - reinterpret_cast<std::uintptr_t>(from);
      s = reinterpret_cast<LPWSTR>(buffer + offset);
    });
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
template <class Record, class Description>
std::size_t layOut(std::span<Description> printers, BYTE* buffer, std::size_t size,
                   Release* release = nullptr) {
  const std::size_t recordBytes = sizeof(Record) * printers.size();
  const bool recordsFit = buffer != nullptr && recordBytes <= size;
  StringArea strings(recordsFit ? buffer + recordBytes : nullptr,
                     size - (recordsFit ? recordBytes : 0));
  Record measured;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    // Built in place: every field is set, so the record needs no zeroing first.
    Record& record = recordsFit ? *new (buffer + i * sizeof(Record)) Record : measured;
    const std::size_t before = strings.used();
    fill(record, printers[i], strings);
    if constexpr (!std::is_const_v<Description>)
      release->done(printers[i], strings.used() - before);
  }
  return recordBytes + strings.used();
}

template <class Description>
std::size_t layOut(DWORD level, std::span<Description> printers, BYTE* buffer, std::size_t size,
                   Release* release = nullptr) {
  switch (level) {
    case 1:
      return layOut<PRINTER_INFO_1W>(printers, buffer, size, release);
    case 2:
      return layOut<PRINTER_INFO_2W>(printers, buffer, size, release);
    case 4:
      return layOut<PRINTER_INFO_4W>(printers, buffer, size, release);
    case 5:
      return layOut<PRINTER_INFO_5W>(printers, buffer, size, release);
    case 6:
      return layOut<PRINTER_INFO_6>(printers, buffer, size, release);
    default:
      return 0;
  }
}

}  // namespace

bool isSupportedLevel(DWORD level, bool enumeration) {
  switch (level) {
    case 1:
    case 2:
    case 4:
    case 5:
      return true;
    case 6:
      return !enumeration;
    default:
      return false;
  }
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

void copyPacked(DWORD level, const BYTE* packed, std::size_t size, std::size_t count,
                BYTE* buffer) {
  std::memcpy(buffer, packed, size);
  relocatePacked(level, buffer, count, packed);
}

void relocatePacked(DWORD level, BYTE* buffer, std::size_t count, const BYTE* packed) {
  switch (level) {
    case 1:
      return relocate<PRINTER_INFO_1W>(buffer, count, packed);
    case 2:
      return relocate<PRINTER_INFO_2W>(buffer, count, packed);
    case 4:
      return relocate<PRINTER_INFO_4W>(buffer, count, packed);
    case 5:
      return relocate<PRINTER_INFO_5W>(buffer, count, packed);
    default:
      return;
  }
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
