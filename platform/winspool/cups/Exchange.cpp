#include "platform/winspool/cups/Exchange.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/Password.h"
#include "platform/winspool/Waiting.h"
#include "platform/winspool/cups/Bounds.h"
#include "platform/winspool/cups/Connection.h"
#include "platform/winspool/cups/Library.h"
#include "platform/winspool/cups/Workers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace winspool::cups {
namespace {

using Clock = std::chrono::steady_clock;

// Outside an exchange no password is given: the library's default reads the terminal.
const char* declinePassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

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
  std::shared_ptr<ExchangeProgress> progress = std::make_shared<ExchangeProgress>();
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
               traced.password, static_cast<unsigned long long>(job.progress->bytes.load()),
               static_cast<long long>(ms), nameOf(job.progress->ended.load()),
               static_cast<unsigned long>(job.error));
}

// A server that was reached and then let a bound on time pass did not answer in time; one that
// could not be reached is not available.
DWORD notAnswered(const ExchangeProgress& progress, DWORD otherwise) {
  const Bound bound = progress.ended;
  const bool late = bound == Bound::Silence || bound == Bound::Head || bound == Bound::Floor ||
                    bound == Bound::Backstop;
  return late ? ERROR_TIMEOUT : otherwise;
}

// Ends the call, once: by its worker with the result, or, as the worker may be held where
// nothing interrupts it (a name lookup), by the bound watch at a bound or by the caller's abandon.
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
  Connection connection(cups, job.id, *job.progress, server);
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
  if (answer != HTTP_STATUS_OK) return {notAnswered(*job.progress, errorForHttp(answer))};
  ipp::ResponseReader reader(*job.sink, job.limits);
  if (const off_t length = connection.length(); length > 0)
    job.sink->expect(static_cast<std::size_t>(length));
  if (!connection.read(reader))
    return {reader.beyondLimits() ? ERROR_MESSAGE_EXCEEDS_MAX_SIZE
                                  : notAnswered(*job.progress, RPC_S_SERVER_UNAVAILABLE)};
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
  BoundWatch::instance().remove(job.id);
  settle(job, result.error, result.status);
}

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
  job->id = BoundWatch::instance().add(job->progress,
                                       [job] { settle(*job, RPC_S_SERVER_UNAVAILABLE, 0); });
  // Called by the waiter while this call waits, so the job is there. A question ends at once,
  // its trace line written before the program may end; a command that has been sent is given
  // its grace to be answered.
  job->call.onAbandon([j = job.get()] {
    if (j->call.abandonable() || !BoundWatch::instance().grant(j->id)) {
      BoundWatch::instance().stop(j->id, Bound::Abandoned);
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

void prepareExchanges() { BoundWatch::instance(); }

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
