// One IPP request to the CUPS server and its response, over a connection of its own, bounded so
// that no server, however slow, broken or hostile, holds or floods the caller, while a healthy
// answer that keeps coming is never cut short.
#pragma once

#include "platform/winspool/winspool.h"
#include "platform/winspool/cups/IppWire.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace winspool::cups {

struct Library;

// The longest wait for the connection (the name lookup and the connect together, from the
// call's start) and for the server's next byte. A daemon builds its whole answer before its
// first byte: 3 s for 100,000 queues at level 2 here.
inline constexpr std::chrono::seconds kSilence{10};
// Once the answer has started, every window of this length must bring kProgressFloor bytes of
// its body, or the server is taken for dead. 16 KiB in 5 s is a 26 kbit/s link: over anything
// slower no listing is worth waiting for, while a trickle is cut within one window. The head
// (status line and fields, and any interim 100 Continue), a few hundred bytes that every server
// sends at once, has to end within one window of its first byte, whatever comes.
inline constexpr std::chrono::seconds kProgressWindow{5};
inline constexpr std::size_t kProgressFloor = std::size_t{16} * 1024;
// The whole exchange, however well it progresses: longer than any person waits for a list.
// 100,000 queues at level 2 (34 MB) take 3.5 s from a local daemon and 4.5 min at 1 Mbit/s.
inline constexpr std::chrono::minutes kBackstop{5};
// The longest that a server which stops sending holds a call: connecting, its first byte, the
// head, and a window of the body.
inline constexpr std::chrono::seconds kLongestStall = 2 * kSilence + 2 * kProgressWindow;

// Whether the caller may leave before the server has answered.
enum class Waiting {
  Abandonable,  // a question: its answer may be dropped
  ToTheEnd,     // a command: once sent, it is waited for within its bounds
};

// Starts what all exchanges share (the thread that watches their bounds), so that the first one
// finds it running.
void prepareExchanges();

// Makes the calling thread the first of the threads that do the exchanges; it reads the user's
// name and the client settings ahead of them and never returns.
[[noreturn]] void serveExchanges(const Library& cups);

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

// libcups keeps its server and encryption settings per thread: every later exchange looks them
// up afresh (the environment, client.conf).
void lookUpSettingsAgain();

}  // namespace winspool::cups
