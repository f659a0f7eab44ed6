/*
 * Ends exchanges that overrun their time limits or deliver a body too slowly. Callers register an
 * exchange with add(), give its socket to watch(), report each phase through enter() and finish
 * with remove(). One thread sleeps until the nearest deadline or a notification, and shares the
 * table of exchanges with the callers under one mutex. Ending an exchange records the bound and
 * shuts its socket down, which wakes a thread blocked on it.
 */
#include "platform/winspool/cups/Bounds.h"

#include "platform/winspool/Waiting.h"

#include <algorithm>
#include <sys/socket.h>
#include <thread>
#include <utility>

namespace winspool::cups {
namespace {

// How often the progress of a body is sampled: a stalled one is cut within this of its window.
constexpr auto kSampleEvery = std::chrono::milliseconds(250);

}  // namespace

const char* nameOf(Bound bound) {
  switch (bound) {
    case Bound::None:
      return "none";
    case Bound::Silence:
      return "silence";
    case Bound::Head:
      return "head";
    case Bound::Floor:
      return "floor";
    case Bound::Backstop:
      return "backstop";
    case Bound::Abandoned:
      return "abandoned";
    case Bound::Grace:
      return "grace";
  }
  return "?";
}

// The detached thread uses `this` and its loop has no exit, so the object must live as long as the
// process.
BoundWatch::BoundWatch() {
  std::thread([this] { run(); }).detach();
}

std::uint64_t BoundWatch::add(std::shared_ptr<ExchangeProgress> progress,
                              std::function<void()> takeOver) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = ++last_;
  Watched& w = watched_[id];
  w.progress = std::move(progress);
  w.takeOver = std::move(takeOver);
  w.started = Clock::now();
  w.since = w.started;
  woken_.notify_one();
  return id;
}

void BoundWatch::watch(std::uint64_t id, int fd) {
  std::lock_guard lock(mutex_);
  Watched& w = watched_.at(id);
  w.fd = fd;
  // The exchange may have been ended before it had a socket to shut down; a late one is shut here.
  if (w.progress->over() && fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

bool BoundWatch::enter(std::uint64_t id, Phase phase) {
  std::lock_guard lock(mutex_);
  Watched& w = watched_.at(id);
  if (w.progress->over()) return false;
  w.phase = phase;
  w.since = Clock::now();
  // Restarts the measurement at the current byte count, so bytes from an earlier phase do not
  // count towards the floor.
  w.samples.assign(1, {w.since, w.progress->bytes.load()});
  woken_.notify_one();
  return true;
}

bool BoundWatch::grant(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = watched_.find(id);
  if (it == watched_.end() || it->second.progress->over() || it->second.phase == Phase::Connecting)
    return false;
  // Taking the minimum means repeated grants cannot extend the time: after one at 0 s, a second at
  // 1 s still ends at 1.5 s.
  it->second.until = std::min(it->second.until, Clock::now() + kCommandGrace);
  woken_.notify_one();
  return true;
}

void BoundWatch::stop(std::uint64_t id, Bound bound) {
  std::lock_guard lock(mutex_);
  if (const auto it = watched_.find(id); it != watched_.end()) expire(it->second, bound);
}

void BoundWatch::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  watched_.erase(id);
}

// Called with the lock held. The bound is recorded before the shutdown, so the thread it wakes can
// already see why.
void BoundWatch::expire(Watched& w, Bound bound) {
  w.progress->end(bound);
  if (w.fd >= 0) ::shutdown(w.fd, SHUT_RDWR);
}

// Ends the exchange if it has passed a bound; otherwise answers when to look at it again. An
// exchange ended in Phase::Connecting is added to `takenOver`.
std::optional<BoundWatch::Clock::time_point> BoundWatch::check(
    Watched& w, Clock::time_point now, std::vector<std::function<void()>>& takenOver) {
  if (w.progress->over()) return std::nullopt;
  if (now >= w.started + kBackstop || now >= w.until) {
    expire(w, now >= w.until ? Bound::Grace : Bound::Backstop);
    if (w.phase == Phase::Connecting) takenOver.push_back(w.takeOver);
    return std::nullopt;
  }
  Clock::time_point next = std::min(w.started + kBackstop, w.until);
  if (w.phase == Phase::Connecting) {
    if (now >= w.since + kSilence) {
      expire(w, Bound::Silence);
      takenOver.push_back(w.takeOver);
      return std::nullopt;
    }
    next = std::min(next, w.since + kSilence);
  } else if (w.phase == Phase::Head) {
    if (now >= w.since + kProgressWindow) {
      expire(w, Bound::Head);
      return std::nullopt;
    }
    next = std::min(next, w.since + kProgressWindow);
  } else if (w.phase == Phase::Body) {
    if (now >= w.samples.back().at + kSampleEvery) {
      const std::uint64_t bytes = w.progress->bytes;
      w.samples.push_back({now, bytes});
      // Leaves in front the youngest sample that is at least a window old. With a 1 s window and
      // samples every 250 ms, at 1250 ms the sample of 0 goes and that of 250 stays. A body
      // younger than the window is not judged yet.
      while (w.samples.size() > 1 && now - w.samples[1].at >= kProgressWindow)
        w.samples.pop_front();
      const Sample& first = w.samples.front();
      if (now - first.at >= kProgressWindow && bytes - first.bytes < kProgressFloor) {
        expire(w, Bound::Floor);
        return std::nullopt;
      }
    }
    next = std::min(next, w.samples.back().at + kSampleEvery);
  }
  return next;
}

void BoundWatch::run() {
  std::unique_lock lock(mutex_);
  std::vector<std::function<void()>> takenOver;
  for (;;) {
    const auto now = Clock::now();
    Clock::time_point next = now + kSampleEvery;
    for (auto& [id, w] : watched_) {
      if (const auto due = check(w, now, takenOver)) next = std::min(next, *due);
    }
    if (!takenOver.empty()) {
      // The callbacks run unlocked, since one that calls back into this object would otherwise
      // deadlock. The table may have changed meanwhile, so the scan starts again instead of
      // sleeping on an outdated deadline.
      lock.unlock();
      for (const auto& takeOver : takenOver) takeOver();
      takenOver.clear();
      lock.lock();
      continue;
    }
    // Woken by every add, phase and grant, which may bring a bound nearer.
    if (watched_.empty())
      woken_.wait(lock);
    else
      woken_.wait_until(lock, next);
  }
}

}  // namespace winspool::cups
