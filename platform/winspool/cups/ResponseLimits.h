// What one answer of the CUPS server may hold, as the response reader (IppWire.h) holds it to:
// past these a response is refused, however well paced, instead of taking the memory it asks for.
#pragma once

#include "platform/winspool/cups/IppWire.h"

#include <cstddef>

namespace winspool::cups {

// What one response may hold. 100,000 queues at level 2 take 34 MB in some 1.6 million
// values; collections, which the layer never asks for, are only skipped.
inline constexpr ipp::Limits kResponseLimits{
    .bytes = 256u << 20, .values = 4'000'000, .printers = 250'000, .depth = 32};
// What the answer to a command (pause, resume) or about one printer may hold. A command's
// answer is some 100 bytes, one printer's attributes as the layer asks for them a few KiB (texts
// of at most 1,023 bytes), and a server that sends every attribute it has, its media database
// included, some hundreds: past this, however well paced, it is a flood.
inline constexpr std::size_t kOnePrinterBytes = std::size_t{1} << 20;
inline constexpr ipp::Limits kOnePrinterLimits{
    .bytes = kOnePrinterBytes, .values = kOnePrinterBytes / 5, .printers = 1, .depth = 32};

}  // namespace winspool::cups
