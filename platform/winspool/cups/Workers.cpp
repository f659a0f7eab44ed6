/*
 * Jobs queue under one mutex; post() wakes an idle thread or starts another in serve(), which
 * loops over waiting, taking a job and running it unlocked. A shared generation counter tells each
 * thread when to drop its own libcups settings.
 */
#include "platform/winspool/cups/Workers.h"

#include "platform/winspool/cups/OtherProcessor.h"

#include <atomic>
#include <utility>

namespace winspool::cups {
namespace {

// The settings' generation: bumped by lookUpSettingsAgain(); a worker that has seen an older one
// forgets its settings before its next exchange.
std::atomic<unsigned> settingsAge{0};

}  // namespace

void lookUpSettingsAgain() { ++settingsAge; }

void forgetSettings(const Library& cups) {
  cups.cupsSetServer(nullptr);
  cups.cupsSetEncryption(static_cast<http_encryption_t>(-1));
}

void serveExchanges(const Library& cups) { Workers::instance().serve(cups, true); }

bool Workers::post(const Library& cups, std::function<void()> job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  // A notified thread counts as idle until it wakes, hence the comparison with the queue's length:
  // one idle thread and two queued jobs start another thread.
  if (jobs_.size() <= idle_) {
    ready_.notify_one();
    return true;
  }
  if (runOnAnotherProcessor([this, &cups] { serve(cups); })) return true;
  // The mutex has been held since the push, so the last job is still this one.
  jobs_.pop_back();
  return false;
}

void Workers::serve(const Library& cups, bool lookUp) {
  unsigned seen = settingsAge.load();
  if (lookUp) cups.cupsUser();
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return !jobs_.empty(); });
    --idle_;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    if (const unsigned age = settingsAge.load(); age != seen) {
      forgetSettings(cups);
      seen = age;
    }
    job();
    lock.lock();
  }
}

}  // namespace winspool::cups
