#include "platform/winspool/cups/Exchange.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/Password.h"
#include "platform/winspool/Waiting.h"
#include "platform/winspool/cups/Aside.h"
#include "platform/winspool/cups/Library.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace winspool::cups {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes asked of the connection at a time.
constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
// How often the progress of a body is sampled: a stalled one is cut within this of its window.
constexpr auto kSampleEvery = std::chrono::milliseconds(250);
// How long the guard goes on looking after the last exchange ended, for the next click's.
constexpr auto kGuardLinger = std::chrono::seconds(2);

// Which bound ended an exchange.
enum class Bound { None, Silence, Head, Floor, Backstop, Abandoned, Grace };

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

// What the guard and the exchange share of one exchange.
struct Meter {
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
  // start: together within kSilence. Nothing interrupts a lookup: past the bound the guard
  // ends the call itself, and the worker, when it comes back, finds it ended.
  Connecting,
  Quiet,  // sending, waiting for the answer's first byte: libcups's timeouts bound it by silence
  Head,   // the answer's head, from its first byte
  Body,   // the answer's body, sampled for progress
};

// The one T of this process, made on first use; a child made by fork makes its own, since the
// threads of its parent's are not in it. Never destroyed: its threads may still wait when the
// process ends.
template <class T>
T& perProcess() {
  static std::mutex creating;
  static T* made = nullptr;
  static pid_t owner = 0;
  std::lock_guard lock(creating);
  if (made == nullptr || owner != getpid()) {
    made = new T;
    owner = getpid();
  }
  return *made;
}

// One thread for the process, started by the first exchange, that shuts down the socket of an
// exchange that passes a bound, so that every read and write of libcups on it ends at once,
// whether the server trickles, floods or says nothing.
class Guard {
 public:
  // The guard of this process.
  static Guard& instance() { return perProcess<Guard>(); }

  // Watches an exchange from its start, in Phase::Connecting. `takeOver` ends the call when
  // the guard ends it while its worker may be held in a lookup; it is called on the guard's
  // thread, without the guard's lock.
  std::uint64_t add(std::shared_ptr<Meter> meter, std::function<void()> takeOver) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = ++last_;
    Watched& w = watched_[id];
    w.meter = std::move(meter);
    w.takeOver = std::move(takeOver);
    w.started = Clock::now();
    w.since = w.started;
    wake(w.started + kSilence);
    return id;
  }

  // The exchange's socket; -1 before it is closed.
  void watch(std::uint64_t id, int fd) {
    std::lock_guard lock(mutex_);
    Watched& w = watched_.at(id);
    w.fd = fd;
    if (w.meter->over() && fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }

  // false, and the phase is not entered, once the exchange has ended: after Phase::Connecting
  // the worker then leaves the call alone.
  bool enter(std::uint64_t id, Phase phase) {
    std::lock_guard lock(mutex_);
    Watched& w = watched_.at(id);
    if (w.meter->over()) return false;
    w.phase = phase;
    w.since = Clock::now();
    w.samples.assign(1, {w.since, w.meter->bytes.load()});
    switch (phase) {
      case Phase::Connecting:
        wake(w.since + kSilence);
        break;
      case Phase::Quiet:
        wake(w.started + kBackstop);
        break;
      case Phase::Head:
        wake(w.since + kProgressWindow);
        break;
      case Phase::Body:
        wake(w.since + kSampleEvery);
        break;
    }
    return true;
  }

  // A close during a command's wait: once the command has been sent (past Phase::Connecting) it
  // is given kCommandGrace from now to be answered, and true is answered; false when it has
  // not been sent, or has ended.
  bool grant(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = watched_.find(id);
    if (it == watched_.end() || it->second.meter->over() || it->second.phase == Phase::Connecting)
      return false;
    it->second.until = std::min(it->second.until, Clock::now() + kCommandGrace);
    wake(it->second.until);
    return true;
  }

  // Ends the exchange now.
  void stop(std::uint64_t id, Bound bound) {
    std::lock_guard lock(mutex_);
    if (const auto it = watched_.find(id); it != watched_.end()) expire(it->second, bound);
  }

  void remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    watched_.erase(id);
  }

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t bytes;
  };
  struct Watched {
    std::shared_ptr<Meter> meter;
    std::function<void()> takeOver;
    Clock::time_point started;
    Clock::time_point until = Clock::time_point::max();  // a command's grace after a close
    Phase phase = Phase::Connecting;
    Clock::time_point since;     // of the phase
    std::deque<Sample> samples;  // of the body, over the last window
    int fd = -1;
  };

  friend Guard& perProcess<Guard>();
  Guard() {
    std::thread([this] { run(); }).detach();
  }

  // Wakes the guard if it would otherwise look later than `due`. Waking another thread costs the
  // caller more than a local answer takes, so the guard looks every kSampleEvery while exchanges
  // run, and for a while after the last one, and is then seldom woken.
  void wake(Clock::time_point due) {
    if (due < lookAt_) woken_.notify_one();
  }

  static void expire(Watched& w, Bound bound) {
    w.meter->end(bound);
    if (w.fd >= 0) ::shutdown(w.fd, SHUT_RDWR);
  }

  // Ends the exchange if it has passed a bound; otherwise answers when to look at it again. An
  // exchange ended in Phase::Connecting is added to `takenOver`.
  static std::optional<Clock::time_point> check(Watched& w, Clock::time_point now,
                                                std::vector<std::function<void()>>& takenOver) {
    if (w.meter->over()) return std::nullopt;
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
        const std::uint64_t bytes = w.meter->bytes;
        w.samples.push_back({now, bytes});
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

  void run() {
    std::unique_lock lock(mutex_);
    Clock::time_point lastWatched = Clock::now();
    std::vector<std::function<void()>> takenOver;
    for (;;) {
      const auto now = Clock::now();
      Clock::time_point next = now + kSampleEvery;
      for (auto& [id, w] : watched_) {
        if (const auto due = check(w, now, takenOver)) next = std::min(next, *due);
      }
      if (!takenOver.empty()) {
        lock.unlock();
        for (const auto& takeOver : takenOver) takeOver();
        takenOver.clear();
        lock.lock();
        continue;
      }
      if (!watched_.empty()) lastWatched = now;
      if (watched_.empty() && now - lastWatched >= kGuardLinger) {
        lookAt_ = Clock::time_point::max();
        woken_.wait(lock);
      } else {
        lookAt_ = next;
        woken_.wait_until(lock, next);
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  Clock::time_point lookAt_ = Clock::time_point::min();  // when the guard looks next
  std::map<std::uint64_t, Watched> watched_;
  std::uint64_t last_ = 0;
};

// Outside an exchange no password is given: the library's default reads the terminal.
const char* declinePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

// Called when a read or write has waited kSilence; 0 ends it.
int giveUp(http_t*, void* meter) {
  static_cast<Meter*>(meter)->end(Bound::Silence);
  return 0;
}

constexpr int kSilenceMs = static_cast<int>(std::chrono::milliseconds(kSilence).count());

class Connection {
 public:
  // Looks `server` up and connects to it, in Phase::Connecting; `server` is cupsServer()'s,
  // which also set the port that a "host:port" server names.
  Connection(const Library& cups, std::uint64_t id, Meter& meter, const std::string& server)
      : cups_(cups), id_(id), meter_(meter) {
    const auto start = Clock::now();
    // Connected in the clear: encryption is started below, under the bounds.
    http_ = cups_.httpConnect2(server.c_str(), cups_.ippPort(), nullptr, AF_UNSPEC,
                               HTTP_ENCRYPTION_IF_REQUESTED, 1, kSilenceMs,
                               reinterpret_cast<int*>(&meter_.cancel));
    if (http_ == nullptr) {
      if (Clock::now() - start >= kSilence) meter_.end(Bound::Silence);
      return;
    }
    if (!Guard::instance().enter(id_, Phase::Quiet)) {  // ended meanwhile, and left alone
      close();
      return;
    }
    cups_.httpSetTimeout(http_, std::chrono::duration<double>(kSilence).count(), giveUp, &meter_);
    watch();
    const http_encryption_t wanted = cups_.cupsEncryption();
    if (wanted == HTTP_ENCRYPTION_REQUIRED || wanted == HTTP_ENCRYPTION_ALWAYS) encrypt(wanted);
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return http_ != nullptr; }

  // Sends the request and answers the HTTP status of its response.
  http_status_t post(const std::string& resource, const std::string& message) {
    if (!Guard::instance().enter(id_, Phase::Quiet)) return HTTP_STATUS_ERROR;
    cups_.httpClearFields(http_);
    cups_.httpSetField(http_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    if (const char* auth = cups_.httpGetAuthString(http_))
      cups_.httpSetField(http_, HTTP_FIELD_AUTHORIZATION, auth);
    cups_.httpSetLength(http_, message.size());
    if (cups_.httpPost(http_, resource.c_str()) != 0 ||
        cups_.httpWrite2(http_, message.data(), message.size()) !=
            static_cast<ssize_t>(message.size()))
      return HTTP_STATUS_ERROR;
    // The head is read by libcups, which gives no count of its bytes: it is timed from its first.
    if (!meter_.over() && cups_.httpWait(http_, kSilenceMs) == 0) meter_.end(Bound::Silence);
    if (!Guard::instance().enter(id_, Phase::Head)) return HTTP_STATUS_ERROR;
    http_status_t status = HTTP_STATUS_CONTINUE;
    while (status == HTTP_STATUS_CONTINUE && !meter_.over()) status = cups_.httpUpdate(http_);
    if (!Guard::instance().enter(id_, Phase::Body)) return HTTP_STATUS_ERROR;
    lastStatus_ = status;
    return status;
  }

  // The HTTP status of the last response; 0 before one.
  int lastStatus() const { return lastStatus_; }

  // The body's length as the response's head gives it; 0 or less when it does not.
  off_t length() const { return cups_.httpGetLength2(http_); }

  // Reads the response body into the reader until its attributes end.
  bool read(ipp::ResponseReader& reader) {
    // One block per thread, kept for its next exchange: a new one of this size would be mapped
    // anew each time, and its pages faulted in again.
    thread_local const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
    while (!reader.complete() && !meter_.over()) {
      const ssize_t got = cups_.httpRead2(http_, block.get(), kBlockSize);
      if (got <= 0) break;
      meter_.bytes += static_cast<std::uint64_t>(got);
      if (!reader.feed({block.get(), static_cast<std::size_t>(got)})) break;
    }
    return reader.complete() && !meter_.over();
  }

  // Whether the server offers authentication by a password (Basic or Digest).
  bool asksForPassword() const {
    const char* offered = cups_.httpGetField(http_, HTTP_FIELD_WWW_AUTHENTICATE);
    if (offered == nullptr) return false;
    std::string lower(offered);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view scheme : {"basic", "digest"}) {
      for (std::size_t at = lower.find(scheme); at != std::string::npos;
           at = lower.find(scheme, at + 1)) {
        const bool starts = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == ',';
        const std::size_t end = at + scheme.size();
        if (starts && (end == lower.size() || lower[end] == ' ' || lower[end] == ',')) return true;
      }
    }
    return false;
  }

  // Whether this link may carry a password (see winspool::mayCarryPassword).
  bool mayCarryPassword() const {
    const http_addr_t* peer = cups_.httpGetAddress(http_);
    return winspool::mayCarryPassword(peer != nullptr ? &peer->addr : nullptr,
                                      cups_.httpIsEncrypted(http_) != 0);
  }

  // One authentication round after a 401, on a new connection as the server expects.
  bool authenticate(const std::string& resource) {
    return cups_.cupsDoAuthentication(http_, "POST", resource.c_str()) == 0 && reconnect();
  }

  // Encryption after a 426, on a new connection.
  bool upgrade() { return reconnect() && encrypt(HTTP_ENCRYPTION_REQUIRED); }

 private:
  void watch() { Guard::instance().watch(id_, cups_.httpGetFd(http_)); }
  void unwatch() { Guard::instance().watch(id_, -1); }

  bool reconnect() {
    unwatch();
    const bool done =
        Guard::instance().enter(id_, Phase::Quiet) &&
        cups_.httpReconnect2(http_, kSilenceMs, reinterpret_cast<int*>(&meter_.cancel)) == 0;
    watch();
    return done;
  }

  bool encrypt(http_encryption_t how) {
    unwatch();  // ALWAYS reconnects
    const bool done = cups_.httpEncryption(http_, how) == 0;
    watch();
    if (!done) close();
    return done;
  }

  void close() {
    unwatch();
    if (http_ != nullptr) cups_.httpClose(http_);
    http_ = nullptr;
  }

  const Library& cups_;
  const std::uint64_t id_;
  Meter& meter_;
  http_t* http_ = nullptr;
  int lastStatus_ = 0;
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

// Bumped by lookUpSettingsAgain(); a worker that has seen an older one resets its settings.
std::atomic<unsigned> settingsAge{0};

// The threads that do the exchanges. An idle one takes the next exchange, else a new one starts,
// so that an exchange left to end by itself never holds up the next. Idle threads stay for the
// next click: starting one costs more than a local answer.
class Workers {
 public:
  // The workers of this process.
  static Workers& instance() { return perProcess<Workers>(); }

  // Runs `job` on a worker; false, and `job` is not run, when a thread is needed and none can be
  // had. A new worker runs aside from the calling thread's processor.
  bool post(const Library& cups, std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() <= idle_) {
      ready_.notify_one();
      return true;
    }
    if (runAside([this, &cups] { serve(cups); })) return true;
    jobs_.pop_back();
    return false;
  }

  // Makes the calling thread a worker until the process ends. With `lookUp` it reads the user's
  // name first, after `seen`, so that a change of settings meanwhile is looked up again: the
  // first lookup of the name in the process reads the user database and the client settings
  // (server, encryption), and every thread's lookup after it finds the database read.
  [[noreturn]] void serve(const Library& cups, bool lookUp = false) {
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
        cups.cupsSetServer(nullptr);
        cups.cupsSetEncryption(static_cast<http_encryption_t>(-1));
        seen = age;
      }
      job();
      lock.lock();
    }
  }

 private:
  friend Workers& perProcess<Workers>();
  Workers() = default;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
};

// What the trace tells of one exchange, as the worker learns it.
struct Traced {
  std::string server;
  const char* operation = "?";
  int http = 0;
  // Of a password: "-" not asked for; "wanted" asked for, and none to give yet; "sent";
  // "refused" sent and refused; "plain" asked for over plain TCP to another host, where none is
  // given.
  const char* password = "-";
};

// The exchange and what it hands back, shared by the caller and the thread that does it.
struct Job {
  explicit Job(Waiting waiting) : call(waiting == Waiting::Abandonable) {}

  std::string resource;
  std::function<std::string(const Library&)> encode;
  std::shared_ptr<ipp::Sink> sink;
  ipp::Limits limits{};
  std::shared_ptr<Meter> meter = std::make_shared<Meter>();
  std::uint64_t id = 0;
  PendingCall call;
  bool tracing = false;  // PRINTER_TOOLS_TRACE=1, as the calling thread read it
  Clock::time_point started;
  // Set by the one who ends the call (settle()), before it writes what follows.
  std::atomic<bool> settled{false};
  DWORD error = ERROR_SUCCESS;
  std::uint16_t status = 0;
  // The password to give the server, if it asks; given once.
  std::optional<PasswordAnswer> credentials;
  bool credentialsGiven = false;
  bool mayCarryPassword = false;
  // Set by the worker before it ends the call: the server wants a password that the caller may
  // ask the user for, and the login name that the question offers.
  std::atomic<bool> passwordWanted{false};
  std::string loginUser;
  std::string place;  // the server and, over TCP, its port: what a password is kept for

  ~Job() {
    if (credentials) wipe(credentials->password);
  }

  // What the trace shows, which the worker notes as it goes and the one who ends the call reads.
  void note(const std::function<void(Traced&)>& what) {
    std::lock_guard lock(tracedMutex);
    what(traced);
  }
  Traced tracedNow() {
    std::lock_guard lock(tracedMutex);
    return traced;
  }

 private:
  std::mutex tracedMutex;
  Traced traced;
};

const char* operationName(const std::string& message) {
  if (message.size() < 4) return "?";
  const unsigned operation =
      static_cast<unsigned char>(message[2]) << 8 | static_cast<unsigned char>(message[3]);
  switch (operation) {
    case ipp::kGetPrinterAttributes:
      return "Get-Printer-Attributes";
    case ipp::kPausePrinter:
      return "Pause-Printer";
    case ipp::kResumePrinter:
      return "Resume-Printer";
    case ipp::kCupsGetPrinters:
      return "CUPS-Get-Printers";
    default:
      return "?";
  }
}

// The server as the trace shows it: a host name without the user information that may come
// before it ("user:password@host"); a socket's path as it is.
std::string_view shownServer(std::string_view server) {
  if (server.empty()) return "-";
  if (server.front() == '/') return server;
  if (const std::size_t user = server.rfind('@'); user != std::string_view::npos)
    server.remove_prefix(user + 1);
  return server.empty() ? "-" : server;
}

// One line on standard error; never a header's value, nor a password or a user's name, which
// may be credentials.
void trace(Job& job) {
  const Traced traced = job.tracedNow();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - job.started).count();
  std::fprintf(stderr,
               "printer-tools: exchange server=%s operation=%s resource=%s http=%d ipp=0x%04x "
               "password=%s bytes=%llu ms=%lld bound=%s error=%lu\n",
               std::string(shownServer(traced.server)).c_str(), traced.operation,
               job.resource.c_str(), traced.http, static_cast<unsigned>(job.status),
               traced.password, static_cast<unsigned long long>(job.meter->bytes.load()),
               static_cast<long long>(ms), nameOf(job.meter->ended.load()),
               static_cast<unsigned long>(job.error));
}

// A server that was reached and then let a bound on time pass did not answer in time; one that
// could not be reached is not available.
DWORD notAnswered(const Meter& meter, DWORD otherwise) {
  const Bound bound = meter.ended;
  const bool late = bound == Bound::Silence || bound == Bound::Head || bound == Bound::Floor ||
                    bound == Bound::Backstop;
  return late ? ERROR_TIMEOUT : otherwise;
}

// Ends the call, once: by its worker with the result, or, as the worker may be held where
// nothing interrupts it (a name lookup), by the guard at a bound or by the caller's abandon.
// Whoever comes later touches nothing of the call, whose caller may have gone on.
void settle(Job& job, DWORD error, std::uint16_t status) {
  if (job.settled.exchange(true)) return;
  job.error = error;
  job.status = status;
  if (job.tracing) trace(job);
  job.call.finish();
}

// The password callback of an exchange's thread, given the exchange's Job.
const char* givePassword(const char*, http_t*, const char*, const char*, void* data) {
  Job& job = *static_cast<Job*>(data);
  if (!job.mayCarryPassword) {
    job.note([](Traced& t) { t.password = "plain"; });
    return nullptr;
  }
  if (job.credentials && !job.credentialsGiven) {
    job.credentialsGiven = true;
    job.note([](Traced& t) { t.password = "sent"; });
    return job.credentials->password.c_str();
  }
  job.note([](Traced& t) { t.password = "wanted"; });
  job.passwordWanted = true;
  return nullptr;
}

struct Result {
  DWORD error = ERROR_SUCCESS;
  std::uint16_t status = 0;
};

Result run(const Library& cups, Job& job, const std::string& message) {
  const std::string server = cups.cupsServer();
  job.note([&](Traced& t) { t.server = server; });
  Connection connection(cups, job.id, *job.meter, server);
  if (!connection.connected()) return {RPC_S_SERVER_UNAVAILABLE};
  http_status_t answer = connection.post(job.resource, message);
  if (answer == HTTP_STATUS_UNAUTHORIZED) {
    job.mayCarryPassword = connection.mayCarryPassword();
    if (connection.asksForPassword()) {
      job.loginUser = cups.cupsUser();
      job.place = std::string(shownServer(server));
      if (job.place.front() != '/') job.place += ':' + std::to_string(cups.ippPort());
    }
  }
  if ((answer == HTTP_STATUS_UNAUTHORIZED && connection.authenticate(job.resource)) ||
      (answer == HTTP_STATUS_UPGRADE_REQUIRED && connection.upgrade()))
    answer = connection.post(job.resource, message);
  if (answer == HTTP_STATUS_UNAUTHORIZED && job.credentialsGiven) {
    job.note([](Traced& t) { t.password = "refused"; });
    job.passwordWanted = true;
  }
  job.note([&](Traced& t) { t.http = connection.lastStatus(); });
  if (answer != HTTP_STATUS_OK) return {notAnswered(*job.meter, errorForHttp(answer))};
  ipp::ResponseReader reader(*job.sink, job.limits);
  if (const off_t length = connection.length(); length > 0)
    job.sink->expect(static_cast<std::size_t>(length));
  if (!connection.read(reader))
    return {reader.beyondLimits() ? ERROR_MESSAGE_EXCEEDS_MAX_SIZE
                                  : notAnswered(*job.meter, RPC_S_SERVER_UNAVAILABLE)};
  return {ERROR_SUCCESS, reader.status()};
}

// The whole exchange, on the thread that does it.
void work(const Library& cups, Job& job) {
  // The user's name and password go to this exchange alone.
  if (job.credentials) cups.cupsSetUser(job.credentials->user.c_str());
  cups.cupsSetPasswordCB2(givePassword, &job);
  const std::string message = job.encode(cups);
  job.note([&](Traced& t) { t.operation = operationName(message); });
  const Result result = run(cups, job, message);
  cups.cupsSetPasswordCB2(declinePassword, nullptr);
  if (job.credentials) cups.cupsSetUser(nullptr);
  if (result.error != ERROR_ACCESS_DENIED) job.passwordWanted = false;
  Guard::instance().remove(job.id);
  settle(job, result.error, result.status);
}

}  // namespace

void lookUpSettingsAgain() { ++settingsAge; }

void prepareExchanges() { Guard::instance(); }

void serveExchanges(const Library& cups) { Workers::instance().serve(cups, true); }

namespace {

// One exchange, from its start to its end, with the password to give if the server asks.
std::shared_ptr<Job> exchangeOnce(const Library& cups, const std::string& resource,
                                  const std::function<std::string(const Library&)>& encode,
                                  const std::shared_ptr<ipp::Sink>& sink, Waiting waiting,
                                  const ipp::Limits& limits,
                                  std::optional<PasswordAnswer> credentials) {
  auto job = std::make_shared<Job>(waiting);
  job->resource = resource;
  job->encode = encode;
  job->sink = sink;
  job->limits = limits;
  job->credentials = std::move(credentials);
  const char* setting = std::getenv("PRINTER_TOOLS_TRACE");
  job->tracing = setting != nullptr && setting == std::string_view("1");
  job->started = Clock::now();
  job->id = Guard::instance().add(job->meter, [job] { settle(*job, RPC_S_SERVER_UNAVAILABLE, 0); });
  // Called by the waiter while this call waits, so the job is there. A question ends at once,
  // its trace line written before the program may end; a command that has been sent is given
  // its grace to be answered.
  job->call.onAbandon([j = job.get()] {
    if (j->call.abandonable() || !Guard::instance().grant(j->id)) {
      Guard::instance().stop(j->id, Bound::Abandoned);
      settle(*j, RPC_S_SERVER_UNAVAILABLE, 0);
    }
  });
  const bool posted = Workers::instance().post(cups, [&cups, job] { work(cups, *job); });
  if (!posted) work(cups, *job);  // no thread to be had: the exchange is done here
  waitFor(job->call);
  return job;
}

// The queue that a resource names ("/printers/NAME", its bytes escaped), or "" for another.
std::string queueOf(const std::string& resource) {
  constexpr std::string_view kPrefix = "/printers/";
  if (resource.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  std::string name;
  for (std::size_t i = kPrefix.size(); i < resource.size(); ++i) {
    if (resource[i] == '%' && i + 2 < resource.size()) {
      name += static_cast<char>(std::stoi(resource.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      name += resource[i];
    }
  }
  return name;
}

}  // namespace

DWORD exchange(const std::string& resource,
               const std::function<std::string(const Library&)>& encode,
               const std::shared_ptr<ipp::Sink>& sink, Waiting waiting, const ipp::Limits& limits,
               std::uint16_t& status) {
  const Library* cups = library();
  if (cups == nullptr) return ERROR_MOD_NOT_FOUND;
  std::optional<PasswordAnswer> credentials;
  bool triedKept = false;
  for (int asked = 0;;) {
    const bool giving = credentials.has_value();
    const auto job = exchangeOnce(*cups, resource, encode, sink, waiting, limits,
                                  std::exchange(credentials, std::nullopt));
    status = job->status;
    if (!job->passwordWanted) return job->error;
    // The server refused the password given, or asked for one: ask the user, on this thread,
    // between two exchanges and so outside the bounds of either.
    const std::string& server = job->place;
    if (giving) forgetPassword(server);
    if (!triedKept) {
      triedKept = true;
      if ((credentials = keptPassword(server))) continue;
    }
    const PasswordAsker& ask = passwordAsker();
    if (!ask || asked == kPasswordQuestions) return job->error;
    PasswordQuestion question;
    question.server = server;
    question.user = job->credentials ? job->credentials->user : job->loginUser;
    question.operation = job->tracedNow().operation;
    question.queue = queueOf(resource);
    question.attempt = ++asked;
    std::optional<PasswordAnswer> answer = ask(question);
    if (!answer) return job->error;
    keepPassword(server, *answer);
    credentials = std::move(answer);
  }
}

}  // namespace winspool::cups
