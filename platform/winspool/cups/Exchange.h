// One IPP request to the CUPS server and its response, over a connection of its own, bounded so
// that no server, however slow, broken or hostile, holds or floods the caller.
#pragma once

#include "platform/winspool/winspool.h"
#include "platform/winspool/cups/IppWire.h"

#include <chrono>
#include <string>

namespace winspool::cups {

// The whole exchange, connect to last byte: a server that trickles is cut off. A healthy local
// daemon answers 100,000 queues at level 2 (34 MB) in 3.5 s here.
inline constexpr std::chrono::seconds kExchangeTime{20};
// The longest wait for the server's next byte, and for the connection to be made. A daemon
// builds its whole answer before its first byte: 3 s for 100,000 queues at level 2 here.
inline constexpr int kSilenceSeconds = 10;
// What one response may hold. 100,000 queues at level 2 take 34 MB in some 1.6 million
// attributes and values; collections, which the layer never asks for, are only skipped.
inline constexpr ipp::Limits kResponseLimits{
    .bytes = 256u << 20, .attributes = 4'000'000, .groups = 250'000, .depth = 32};

// Posts `message` to `resource` (a path as it reads, encoded once on the way) and hands the
// response's groups to `sink`. ERROR_SUCCESS sets `status` to the response's IPP status.
// At most one authentication round (peer credentials; passwords are declined) and one
// encryption upgrade, and a request is sent at most twice. 401 and 403 give
// ERROR_ACCESS_DENIED, 404 ERROR_INVALID_PRINTER_NAME, any other HTTP status but 200, a
// broken or oversized response and a passed bound RPC_S_SERVER_UNAVAILABLE.
DWORD exchange(const std::string& resource, const std::string& message, ipp::Sink& sink,
               std::uint16_t& status);

}  // namespace winspool::cups
