// The one packing core: lays printer descriptions out the way the spooler returns them, records
// first and their strings after them in the same buffer, every pointer pointing inside it.
#pragma once

#include "platform/winspool/Backend.h"

#include <cstddef>
#include <limits>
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

// How often packing an answer that was kept between the two calls of a sized query hands the
// memory of its texts back to the system. While it is packed, the answer is held twice: as its
// `count` descriptions, whose texts are let go as they are laid out, and as the `packed` bytes
// (packedSize()) of its records and texts at `level`. When the texts outweigh the rest of what is
// held (the records and the descriptions themselves), their memory goes back after each stretch
// of kReleaseStretch bytes, so that the answer is held in one form at a time, plus a stretch.
// Otherwise it stays for the next listing (kNeverRelease): handing it back would cost that
// listing a fault for every page, and holding both forms then takes at most half as much again.
inline constexpr std::size_t kReleaseStretch = std::size_t{8} << 20;
inline constexpr std::size_t kNeverRelease = std::numeric_limits<std::size_t>::max();
std::size_t releaseStretch(DWORD level, std::size_t count, std::size_t packed);

// packReleasing() of an answer whose descriptions take `packed` bytes, handing the memory that
// they let go back to the system after each releaseStretch() of texts.
void packHandingBack(DWORD level, std::span<PrinterDescription> printers, std::size_t packed,
                     BYTE* buffer);

// The sized-buffer contract: when `cbBuf` holds them, packs the descriptions, sets the needed
// size and the record count (pcReturned may be null) and succeeds; otherwise sets the needed size
// and fails with ERROR_INSUFFICIENT_BUFFER. Nothing to return succeeds with 0 bytes needed.
BOOL deliver(DWORD level, std::span<const PrinterDescription> printers, LPBYTE buffer, DWORD cbBuf,
             LPDWORD pcbNeeded, LPDWORD pcReturned);

}  // namespace winspool
