// The one packing core: lays printer descriptions out the way the spooler returns them, records
// first and their strings after them in the same buffer, every pointer pointing inside it.
#pragma once

#include "platform/winspool/Backend.h"

#include <span>

namespace winspool {

// Whether EnumPrintersW (enumeration) or GetPrinterW (one printer) answers this level.
bool isSupportedLevel(DWORD level, bool enumeration);

// Bytes that the descriptions take at a supported level.
std::size_t packedSize(DWORD level, std::span<const PrinterDescription> printers);

// Lays the descriptions out at `buffer`, which holds at least packedSize() bytes.
void pack(DWORD level, std::span<const PrinterDescription> printers, BYTE* buffer);

// pack(), emptying each description once its record holds its texts, so that the descriptions
// and the packed answer are never both held in full: `released` is called after each `every`
// bytes of texts so emptied, to hand them back to the system.
void packReleasing(DWORD level, std::span<PrinterDescription> printers, BYTE* buffer,
                   std::size_t every, void (*released)());

// The sized-buffer contract: when `cbBuf` holds them, packs the descriptions, sets the needed
// size and the record count (pcReturned may be null) and succeeds; otherwise sets the needed size
// and fails with ERROR_INSUFFICIENT_BUFFER. Nothing to return succeeds with 0 bytes needed.
BOOL deliver(DWORD level, std::span<const PrinterDescription> printers, LPBYTE buffer, DWORD cbBuf,
             LPDWORD pcbNeeded, LPDWORD pcReturned);

}  // namespace winspool
