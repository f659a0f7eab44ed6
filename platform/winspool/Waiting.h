// How a thread spends a spooler call that waits for its server. The backend does the call's work
// on a thread of its own; the calling thread waits through the waiter that the application layer
// installs (a window that waits goes on painting), or blocks when none is installed. The whole
// path of such a call, thread by thread: docs/architecture.md, "How a spooler call waits".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace winspool {

// One call in progress, shared by the thread that does it and the thread that waits for it.
class PendingCall {
 public:
  // `abandonable`: the caller may leave before the end, as for a question; a command that has
  // been sent is waited for.
  explicit PendingCall(bool abandonable) : abandonable_(abandonable) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  bool abandonable() const { return abandonable_; }
  bool finished() const;

  // `wake` is called once, on any thread, when the call finishes (at once if it has). Setting an
  // empty one makes sure that an earlier one is not called any more.
  void onFinish(std::function<void()> wake);
  // Asks the work to end: a question at once, its answer dropped; a command that has been sent
  // within kCommandGrace, its answer waited for until then.
  void abandon();

  // For the thread doing the work: how abandon() stops it, and its end.
  void onAbandon(std::function<void()> stop);
  void finish();

  // Waits on this thread until the call has finished.
  void block() const;
  // Waits on this thread up to `limit`, spinning; true once the call has finished.
  bool spinFor(std::chrono::microseconds limit) const;

 private:
  const bool abandonable_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  std::atomic<bool> finished_{false};  // set under the lock; read without it by spinFor
  std::function<void()> wake_;
  std::function<void()> stop_;
};

// A close during a wait ends the program within 2 s, whatever the server does: a question is
// abandoned at once, and a command that has been sent is given this much of that time to be
// answered (what the server does with it is the server's, as it would be had the answer come).
// The rest is the end of the program's own.
inline constexpr std::chrono::milliseconds kCommandGrace{1500};

// Spends the calling thread's wait. It returns once the call has finished; it may leave before
// only by throwing, and then only from an abandonable call, which it abandons first.
using Waiter = std::function<void(PendingCall& call)>;

// Installs the waiter of every later call (empty: the calling thread blocks); returns the
// previous one.
Waiter setWaiter(Waiter waiter);

// A call that ends within this is waited for by spinning, before the installed waiter is asked:
// being woken, or setting a waiter up, costs more than such a local answer takes, and a window
// misses no frame for it.
inline constexpr std::chrono::milliseconds kBriefWait{4};

// Waits for `call`: briefly by spinning, then through the installed waiter.
void waitFor(PendingCall& call);

}  // namespace winspool
