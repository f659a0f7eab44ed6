#include "platform/winspool/Waiting.h"

#include <thread>
#include <utility>

namespace winspool {
namespace {

Waiter& installed() {
  static Waiter current;
  return current;
}

}  // namespace

bool PendingCall::finished() const { return finished_.load(std::memory_order_acquire); }

void PendingCall::onFinish(std::function<void()> wake) {
  std::unique_lock lock(mutex_);
  if (finished_) {
    lock.unlock();
    if (wake) wake();
    return;
  }
  wake_ = std::move(wake);
}

void PendingCall::abandon() {
  std::function<void()> stop;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    stop = std::move(stop_);
  }
  if (stop) stop();
}

void PendingCall::onAbandon(std::function<void()> stop) {
  std::lock_guard lock(mutex_);
  stop_ = std::move(stop);
}

void PendingCall::finish() {
  std::lock_guard lock(mutex_);
  finished_.store(true, std::memory_order_release);
  stop_ = nullptr;
  // Under the lock, so that a waiter that has cleared its wake-up is never called after.
  if (wake_) std::exchange(wake_, nullptr)();
  ended_.notify_all();
}

void PendingCall::block() const {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return finished_.load(); });
}

bool PendingCall::spinFor(std::chrono::microseconds limit) const {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + limit;
  while (!finished_.load(std::memory_order_acquire)) {
    if (Clock::now() >= until) return false;
    std::this_thread::yield();  // a single core goes on with the call's thread
  }
  return true;
}

Waiter setWaiter(Waiter waiter) {
  Waiter previous = std::move(installed());
  installed() = std::move(waiter);
  return previous;
}

void waitFor(PendingCall& call) {
  if (call.spinFor(kBriefWait)) return;
  if (const Waiter& waiter = installed()) waiter(call);
  call.block();  // a waiter that returned early still leaves the call ended
}

}  // namespace winspool
