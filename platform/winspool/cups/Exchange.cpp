#include "platform/winspool/cups/Exchange.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/Library.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

namespace winspool::cups {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes asked of the connection at a time.
constexpr std::size_t kBlockSize = std::size_t{256} * 1024;

// No request ever asks for a password: the library's default reads the terminal.
const char* declinePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// Called when a read or write has waited kSilenceSeconds; 0 ends it.
int giveUp(http_t*, void*) { return 0; }

// One thread for the process, started by the first exchange, that shuts down the socket of
// every exchange whose time is up, so that every read and write of libcups on it ends at once,
// whether the server trickles, floods or says nothing.
class Guard {
 public:
  // The guard of this process; a child made by fork starts its own. Never destroyed: its thread
  // may still wait when the process ends.
  static Guard& instance() {
    static std::mutex creating;
    static Guard* guard = nullptr;
    static pid_t owner = 0;
    std::lock_guard lock(creating);
    if (guard == nullptr || owner != getpid()) {
      guard = new Guard;
      owner = getpid();
    }
    return *guard;
  }

  std::uint64_t add(Clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = ++last_;
    watched_.emplace(id, Watched{deadline});
    woken_.notify_one();
    return id;
  }

  // The exchange's socket; -1 before it is closed.
  void watch(std::uint64_t id, int fd) {
    std::lock_guard lock(mutex_);
    Watched& w = watched_.at(id);
    w.fd = fd;
    if (w.expired && fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }

  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    watched_.erase(id);
  }

 private:
  struct Watched {
    Clock::time_point deadline;
    int fd = -1;
    bool expired = false;
  };

  Guard() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::optional<Clock::time_point> next;
      for (const auto& [id, w] : watched_) {
        if (!w.expired && (!next || w.deadline < *next)) next = w.deadline;
      }
      if (next) {
        woken_.wait_until(lock, *next);
      } else {
        woken_.wait(lock);
      }
      const auto now = Clock::now();
      for (auto& [id, w] : watched_) {
        if (w.expired || w.deadline > now) continue;
        w.expired = true;
        if (w.fd >= 0) ::shutdown(w.fd, SHUT_RDWR);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  std::map<std::uint64_t, Watched> watched_;
  std::uint64_t last_ = 0;
};

// One exchange's place with the guard.
class Watchdog {
 public:
  explicit Watchdog(Clock::time_point deadline) : id_(Guard::instance().add(deadline)) {}
  ~Watchdog() { Guard::instance().remove(id_); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The socket to shut down; -1 before a socket is closed.
  void watch(int fd) { Guard::instance().watch(id_, fd); }

 private:
  const std::uint64_t id_;
};

class Connection {
 public:
  explicit Connection(const Library& cups)
      : cups_(cups), deadline_(Clock::now() + kExchangeTime), watchdog_(deadline_) {
    cups_.cupsSetPasswordCB2(declinePassword, nullptr);
    // cupsServer() first: it also sets the port that a "host:port" server names.
    const char* server = cups_.cupsServer();
    // Connected in the clear: encryption is started below, under the bounds.
    http_ = cups_.httpConnect2(server, cups_.ippPort(), nullptr, AF_UNSPEC,
                               HTTP_ENCRYPTION_IF_REQUESTED, 1, remainingMs(), nullptr);
    if (http_ == nullptr) return;
    cups_.httpSetTimeout(http_, kSilenceSeconds, giveUp, nullptr);
    watchdog_.watch(cups_.httpGetFd(http_));
    const http_encryption_t wanted = cups_.cupsEncryption();
    if (wanted == HTTP_ENCRYPTION_REQUIRED || wanted == HTTP_ENCRYPTION_ALWAYS) encrypt(wanted);
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return http_ != nullptr; }

  // Sends the request and answers the HTTP status of its response.
  http_status_t post(const std::string& resource, const std::string& message) {
    cups_.httpClearFields(http_);
    cups_.httpSetField(http_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    if (const char* auth = cups_.httpGetAuthString(http_))
      cups_.httpSetField(http_, HTTP_FIELD_AUTHORIZATION, auth);
    cups_.httpSetLength(http_, message.size());
    if (cups_.httpPost(http_, resource.c_str()) != 0 ||
        cups_.httpWrite2(http_, message.data(), message.size()) !=
            static_cast<ssize_t>(message.size()))
      return HTTP_STATUS_ERROR;
    http_status_t status = HTTP_STATUS_CONTINUE;
    while (status == HTTP_STATUS_CONTINUE && !expired()) status = cups_.httpUpdate(http_);
    return expired() ? HTTP_STATUS_ERROR : status;
  }

  // The body's length as the response's head gives it; 0 or less when it does not.
  off_t length() const { return cups_.httpGetLength2(http_); }

  // Reads the response body into the reader until its attributes end.
  bool read(ipp::ResponseReader& reader) {
    const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    while (!reader.complete() && !expired()) {
      const ssize_t got = cups_.httpRead2(http_, block.get(), kBlockSize);
      if (got <= 0 || !reader.feed({block.get(), static_cast<std::size_t>(got)})) break;
    }
    return reader.complete() && !expired();
  }

  // One authentication round after a 401, on a new connection as the server expects.
  bool authenticate(const std::string& resource) {
    return cups_.cupsDoAuthentication(http_, "POST", resource.c_str()) == 0 && reconnect();
  }

  // Encryption after a 426, on a new connection.
  bool upgrade() { return reconnect() && encrypt(HTTP_ENCRYPTION_REQUIRED); }

 private:
  int remainingMs() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 1, kSilenceSeconds * 1000LL));
  }
  bool expired() const { return Clock::now() >= deadline_; }

  bool reconnect() {
    watchdog_.watch(-1);
    const bool done = !expired() && cups_.httpReconnect2(http_, remainingMs(), nullptr) == 0;
    watchdog_.watch(cups_.httpGetFd(http_));
    return done;
  }

  bool encrypt(http_encryption_t how) {
    watchdog_.watch(-1);  // ALWAYS reconnects
    const bool done = cups_.httpEncryption(http_, how) == 0;
    watchdog_.watch(cups_.httpGetFd(http_));
    if (!done) close();
    return done;
  }

  void close() {
    watchdog_.watch(-1);
    if (http_ != nullptr) cups_.httpClose(http_);
    http_ = nullptr;
  }

  const Library& cups_;
  const Clock::time_point deadline_;
  Watchdog watchdog_;
  http_t* http_ = nullptr;
};

DWORD errorForHttp(http_status_t status) {
  switch (status) {
    case HTTP_STATUS_UNAUTHORIZED:
    case HTTP_STATUS_FORBIDDEN:
    case HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED:
      return ERROR_ACCESS_DENIED;
    case HTTP_STATUS_NOT_FOUND:
      return ERROR_INVALID_PRINTER_NAME;
    default:
      return RPC_S_SERVER_UNAVAILABLE;
  }
}

}  // namespace

DWORD exchange(const std::string& resource, const std::string& message, ipp::Sink& sink,
               std::uint16_t& status) {
  const Library* cups = library();
  if (cups == nullptr) return ERROR_MOD_NOT_FOUND;
  Connection connection(*cups);
  if (!connection.connected()) return RPC_S_SERVER_UNAVAILABLE;
  http_status_t answer = connection.post(resource, message);
  if ((answer == HTTP_STATUS_UNAUTHORIZED && connection.authenticate(resource)) ||
      (answer == HTTP_STATUS_UPGRADE_REQUIRED && connection.upgrade()))
    answer = connection.post(resource, message);
  if (answer != HTTP_STATUS_OK) return errorForHttp(answer);
  ipp::ResponseReader reader(sink, kResponseLimits);
  if (const off_t length = connection.length(); length > 0)
    sink.expect(static_cast<std::size_t>(length));
  if (!connection.read(reader)) return RPC_S_SERVER_UNAVAILABLE;
  status = reader.status();
  return ERROR_SUCCESS;
}

}  // namespace winspool::cups
