// One IPP request to the CUPS server and its response, over a connection of its own, bounded so
// that no server, however slow, broken or hostile, holds or floods the caller, while a healthy
// answer that keeps coming is never cut short. The bounds on time are in Bounds.h, those on
// what an answer may hold in ResponseLimits.h.
#pragma once

#include "platform/winapi/windef.h"
#include "platform/winspool/cups/IppWire.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace winspool::cups {

struct Library;

// Whether the caller may leave before the server has answered.
enum class Waiting {
  Abandonable,  // a question: its answer may be dropped
  ToTheEnd,     // a command: once sent, it is waited for within its bounds
};

// Starts what all exchanges share (the thread that watches their bounds), so that the first one
// finds it running.
void prepareExchanges();

// Posts the request that `encode` gives to `resource` (a path as it reads, encoded once on the
// way) and hands the response's groups, within `limits`, to `sink`. `encode` is called once, on the
// thread that does the exchange. ERROR_SUCCESS sets `status` to the response's IPP status. At most
// one authentication round (peer credentials, a Kerberos ticket, a password) and one encryption
// upgrade an exchange, and a request is sent at most twice in it. A server that asks for a
// password (Basic, Digest) over a link that may carry one (winspool::mayCarryPassword) is given
// the one kept for it, else the installed asker is asked (platform/winspool/Password.h) on the
// calling thread, between exchanges, so that the time of the question counts against no bound;
// each answer is tried in an exchange of its own, up to winspool::kPasswordQuestions questions. 401
// and 403 give ERROR_ACCESS_DENIED, 404 ERROR_INVALID_PRINTER_NAME, a response past one of the
// limits ERROR_MESSAGE_EXCEEDS_MAX_SIZE, a bound on time passed once connected ERROR_TIMEOUT, any
// other HTTP status but 200, a broken response and a server not reached RPC_S_SERVER_UNAVAILABLE.
// Everything libcups does for it happens on another thread, while the calling thread waits
// through the installed waiter (platform/winspool/Waiting.h); the sink is shared with that thread,
// which may outlive a wait that the waiter leaves early, or a lookup that passes kSilence: the
// call then ends without it, which touches nothing of it when it comes back. Abandoned, a question
// ends at once; a command that has been sent is given kCommandGrace. With PRINTER_TOOLS_TRACE=1
// the exchange writes one line about itself to standard error.
DWORD exchange(const std::string& resource,
               const std::function<std::string(const Library&)>& encode,
               const std::shared_ptr<ipp::Sink>& sink, Waiting waiting, const ipp::Limits& limits,
               std::uint16_t& status);

}  // namespace winspool::cups
