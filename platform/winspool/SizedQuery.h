// The two-call convention of the spooler's queries: ask for the size, obtain exactly that many
// bytes, ask again with them. The buffer is owned by the result and freed with it.
#pragma once

#include "platform/winapi/winerror.h"
#include "platform/winspool/winspool.h"

#include <memory>
#include <span>

namespace winspool {

struct EnumResult {
  std::unique_ptr<BYTE[]> buffer;
  DWORD needed = 0;         // the needed byte count as the last call left it
  DWORD returned = 0;       // the returned count as the last call left it
  bool secondCall = false;  // false: the first call left 0 bytes needed and the query ended
  BOOL succeeded = FALSE;   // the last call's result
  DWORD error = 0;          // GetLastError read right after the last call, when it failed

  // A failure to report: the second call failed, or the first call, which ended the query,
  // failed for another reason than the buffer it was not given.
  bool failed() const { return !succeeded && (secondCall || error != ERROR_INSUFFICIENT_BUFFER); }

  // The records of a successful second call.
  template <class Record>
  std::span<const Record> records() const {
    if (!succeeded || !buffer) return {};
    return {reinterpret_cast<const Record*>(buffer.get()), returned};
  }
};

// EnumPrintersW in two calls with the caller's flags, name (may be null) and level.
EnumResult enumeratePrinters(DWORD flags, LPCWSTR name, DWORD level);

struct PrinterQuery {
  std::unique_ptr<BYTE[]> buffer;
  DWORD needed = 0;
  BOOL succeeded = FALSE;
  DWORD error = 0;

  template <class Record>
  const Record* record() const {
    return succeeded && buffer ? reinterpret_cast<const Record*>(buffer.get()) : nullptr;
  }
};

// GetPrinterW in two calls. A first call that leaves 0 bytes needed gives no buffer, and the
// second call is made all the same.
PrinterQuery queryPrinter(HANDLE printer, DWORD level);

}  // namespace winspool
