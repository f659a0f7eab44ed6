// The bounds on time of an exchange with the CUPS server, and the one thread that holds every
// exchange to them: a server that says nothing, trickles or floods has its socket shut down, so
// that every read and write of libcups on it ends at once.
#pragma once

#include "platform/winspool/cups/PerProcess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace winspool::cups {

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

// Which bound ended an exchange.
enum class Bound { None, Silence, Head, Floor, Backstop, Abandoned, Grace };

// The bound's name, as the trace shows it.
const char* nameOf(Bound bound);

// What the bound watch and the exchange's worker share of one exchange: how far its answer has
// come, and which bound, if any, has ended it.
struct ExchangeProgress {
  std::atomic<std::uint64_t> bytes{0};  // of the body, as read
  std::atomic<int> cancel{0};           // libcups's connect gives up when set
  std::atomic<Bound> ended{Bound::None};

  // Records the first bound that ends the exchange; true when it is this one.
  bool end(Bound bound) {
    Bound none = Bound::None;
    const bool first = ended.compare_exchange_strong(none, bound);
    cancel = 1;
    return first;
  }
  bool over() const { return ended != Bound::None; }
};
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

// Where an exchange stands, for its bounds.
enum class Phase {
  // The settings, the request's encoding, the name lookup and the connect, from the call's
  // start: together within kSilence. Nothing interrupts a lookup: past the bound the watch
  // ends the call itself, and the worker, when it comes back, finds it ended.
  Connecting,
  Quiet,  // sending, waiting for the answer's first byte: libcups's timeouts bound it by silence
  Head,   // the answer's head, from its first byte
  Body,   // the answer's body, sampled for progress
};

// The thread that watches the bounds of every exchange: one for the process, started by the
// first exchange (or prepareExchanges()), that shuts down the socket of an exchange that passes a
// bound.
class BoundWatch {
 public:
  // The watch of this process.
  static BoundWatch& instance() { return perProcess<BoundWatch>(); }

  // Watches an exchange from its start, in Phase::Connecting. `takeOver` ends the call when
  // the watch ends it while its worker may be held in a lookup; it is called on the watch's
  // thread, without the watch's lock.
  std::uint64_t add(std::shared_ptr<ExchangeProgress> progress, std::function<void()> takeOver);

  // The exchange's socket; -1 before it is closed.
  void watch(std::uint64_t id, int fd);

  // false, and the phase is not entered, once the exchange has ended: after Phase::Connecting
  // the worker then leaves the call alone.
  bool enter(std::uint64_t id, Phase phase);

  // A close during a command's wait: once the command has been sent (past Phase::Connecting) it
  // is given kCommandGrace from now to be answered, and true is answered; false when it has
  // not been sent, or has ended.
  bool grant(std::uint64_t id);

  // Ends the exchange now.
  void stop(std::uint64_t id, Bound bound);

  void remove(std::uint64_t id);

 private:
  using Clock = std::chrono::steady_clock;
  struct Sample {
    Clock::time_point at;
    std::uint64_t bytes;
  };
  struct Watched {
    std::shared_ptr<ExchangeProgress> progress;
    std::function<void()> takeOver;
    Clock::time_point started;
    Clock::time_point until = Clock::time_point::max();  // a command's grace after a close
    Phase phase = Phase::Connecting;
    Clock::time_point since;     // of the phase
    std::deque<Sample> samples;  // of the body, over the last window
    int fd = -1;
  };

  friend BoundWatch& perProcess<BoundWatch>();
  BoundWatch();

  static void expire(Watched& w, Bound bound);
  static std::optional<Clock::time_point> check(Watched& w, Clock::time_point now,
                                                std::vector<std::function<void()>>& takenOver);
  void run();

  std::mutex mutex_;
  std::condition_variable woken_;
  std::map<std::uint64_t, Watched> watched_;
  std::uint64_t last_ = 0;
};

}  // namespace winspool::cups
