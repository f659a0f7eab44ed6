#include "platform/winspool/Packing.h"

#include "platform/winapi/winerror.h"

#include <cstring>
#include <limits>
#include <new>

namespace winspool {
namespace {

// Places strings after the records; with no buffer it only counts their bytes.
class StringArea {
 public:
  explicit StringArea(BYTE* start) : start_(start) {}

  LPWSTR put(const Text& text) {
    if (!text) return nullptr;
    const std::size_t bytes = (text->size() + 1) * sizeof(WCHAR);
    LPWSTR placed = nullptr;
    if (start_ != nullptr) {
      placed = reinterpret_cast<LPWSTR>(start_ + used_);
      std::memcpy(placed, text->c_str(), bytes);
    }
    used_ += bytes;
    return placed;
  }

  std::size_t used() const { return used_; }

 private:
  BYTE* start_;
  std::size_t used_ = 0;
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

// Measures (buffer null) or writes the records of one level; returns the bytes they take.
template <class Record>
std::size_t layOut(std::span<const PrinterDescription> printers, BYTE* buffer) {
  const std::size_t recordBytes = sizeof(Record) * printers.size();
  StringArea strings(buffer != nullptr ? buffer + recordBytes : nullptr);
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (buffer != nullptr) {
      // Built in place: a record built aside and copied in costs more than its strings.
      fill(*new (buffer + i * sizeof(Record)) Record{}, printers[i], strings);
    } else {
      Record measured{};
      fill(measured, printers[i], strings);
    }
  }
  return recordBytes + strings.used();
}

std::size_t layOut(DWORD level, std::span<const PrinterDescription> printers, BYTE* buffer) {
  switch (level) {
    case 1: return layOut<PRINTER_INFO_1W>(printers, buffer);
    case 2: return layOut<PRINTER_INFO_2W>(printers, buffer);
    case 4: return layOut<PRINTER_INFO_4W>(printers, buffer);
    case 5: return layOut<PRINTER_INFO_5W>(printers, buffer);
    case 6: return layOut<PRINTER_INFO_6>(printers, buffer);
    default: return 0;
  }
}

}  // namespace

bool isSupportedLevel(DWORD level, bool enumeration) {
  switch (level) {
    case 1: case 2: case 4: case 5: return true;
    case 6: return !enumeration;
    default: return false;
  }
}

std::size_t packedSize(DWORD level, std::span<const PrinterDescription> printers) {
  return layOut(level, printers, nullptr);
}

void pack(DWORD level, std::span<const PrinterDescription> printers, BYTE* buffer) {
  layOut(level, printers, buffer);
}

BOOL deliver(DWORD level, std::span<const PrinterDescription> printers, LPBYTE buffer, DWORD cbBuf,
             LPDWORD pcbNeeded, LPDWORD pcReturned) {
  const std::size_t needed = packedSize(level, printers);
  if (needed > std::numeric_limits<DWORD>::max()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *pcbNeeded = static_cast<DWORD>(needed);
  if (needed > cbBuf || (needed > 0 && buffer == nullptr)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  pack(level, printers, buffer);
  if (pcReturned != nullptr) *pcReturned = static_cast<DWORD>(printers.size());
  return TRUE;
}

}  // namespace winspool
