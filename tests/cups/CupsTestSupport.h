// A private CUPS daemon for the tests, and the spooler calls as the tools make them.
#pragma once

#include "platform/winspool/winspool.h"

#include <atomic>
#include <cups/ipp.h>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace cupstest {

std::u16string utf16(const std::string& utf8);
std::string utf8(LPCWSTR text);  // a null pointer gives ""

// A new empty folder PREFIX.XXXXXX under TMPDIR (else /tmp), as private-cups.sh makes its own;
// "" when it cannot be made.
std::string newFolder(const std::string& prefix);

// A word for the shell.
std::string quoted(const std::string& word);

struct CommandResult {
  int status = -1;
  std::string output;  // standard output
};
CommandResult run(const std::string& command);

// A queue as the daemon itself reports it: its attributes from libcups's destination lookup.
struct DaemonQueue {
  std::string name;
  std::map<std::string, std::string> attributes;

  const std::string& operator[](const std::string& key) const;
  bool remote() const;
  bool shared() const;
  bool temporary() const;
  bool paused() const;
};

// The names of the queues that `wanted` accepts, in their order.
std::vector<std::string> namesWhere(const std::vector<DaemonQueue>& queues,
                                    const std::function<bool(const DaemonQueue&)>& wanted);

// A private cupsd started with scripts/private-cups.sh, with the queues of queues.txt, and
// stopped by its process id. It also stops by itself when the test process ends.
class PrivateCups {
 public:
  // `tcpPort` > 0: the daemon also listens on 127.0.0.1:tcpPort. Without `withQueues` the
  // daemon has no queues at all.
  explicit PrivateCups(int tcpPort = 0, bool withQueues = true);
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& server() const { return server_; }

  enum class Via { Socket, Tcp };
  // Points CUPS_SERVER at the daemon's socket, or at its TCP listener, and installs the CUPS
  // backend.
  void use(Via via = Via::Socket) const;

  // Runs a CUPS command-line tool (lpadmin, lpstat, ...) against this daemon.
  CommandResult tool(const std::string& arguments) const;

  // The queue names as lpstat lists them, in the daemon's order.
  std::vector<std::string> queues() const;
  // A queue's attributes as libcups's destination lookup reports them; empty when unknown.
  std::map<std::string, std::string> attributes(const std::string& name) const;
  // Every queue of queues() with its attributes.
  std::vector<DaemonQueue> described() const;
  // Whether `lpstat -p NAME` reports the queue disabled; nullopt when it does not report it.
  std::optional<bool> disabled(const std::string& name) const;
  // Sends CUPS-Create-Local-Printer, as a client that found a network printer does; the daemon
  // makes a temporary queue. The answer may wait for the daemon's look at the device (CUPS 2.4.3
  // on); see TemporaryQueue.
  ipp_status_t createTemporaryQueue(const std::string& name, const std::string& deviceUri) const;
  // The number of jobs waiting in a queue, as the daemon reports them.
  int jobCount(const std::string& name) const;
  // The body of the daemon's HTTP answer to an IPP message posted to `resource`, as it came;
  // empty when the exchange failed.
  std::string answerTo(const std::string& resource, const std::string& message) const;
  // Requests the daemon has logged so far.
  std::vector<std::string> accessLog() const;
  // The requests that `action` sent: the logged requests between two marker requests, one
  // sent before the action and one after it. The daemon logs a request when it is done with
  // it, which can be after the client has its answer.
  std::vector<std::string> requestsOf(const std::function<void()>& action) const;
  // What the daemon has written to its error log so far.
  std::vector<std::string> errorLog() const;

 private:
  std::vector<std::string> logLines(const std::string& file) const;
  // Sends a request for a queue that does not exist and returns the index of its log line.
  std::size_t markLog(const std::string& tag) const;

  std::string server_;
  int tcpPort_ = 0;
  int pid_ = 0;
};

// A free TCP port on 127.0.0.1 at the time of the call.
int freeLoopbackPort();

// A listener on 127.0.0.1 that never answers: it accepts connections and holds them, or, not
// accepting, lets its full queue drop every further connection attempt. Everything is closed
// when it is stopped, and after a minute at the latest by itself.
class SilentListener {
 public:
  enum Kind { Accepting, Full };

  explicit SilentListener(Kind kind);
  ~SilentListener() { stop(); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }
  // Closes every connection and the listener, so that a retry is refused at once.
  void stop();

 private:
  void serve(Kind kind);

  int listener_ = -1;
  int port_ = 0;
  std::vector<int> held_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A temporary queue on a network printer that accepts the daemon's connection and never answers:
// while the daemon waits for the printer's capabilities, the queue is listed, temporary and
// stopped. The printer goes with this object; the daemon then gives the queue up. CUPS 2.4.2
// answers the request at once and looks at the printer afterwards, 2.4.10 answers only once it has
// looked (and fails a printer it cannot reach at all), so the request is sent aside.
class TemporaryQueue {
 public:
  TemporaryQueue(const PrivateCups& daemon, const std::string& name);
  ~TemporaryQueue();
  TemporaryQueue(const TemporaryQueue&) = delete;
  TemporaryQueue& operator=(const TemporaryQueue&) = delete;
  // Whether the daemon lists the queue as a temporary one, within 10 s.
  bool listed() const;

 private:
  const PrivateCups& daemon_;
  std::string name_;
  SilentListener printer_{SilentListener::Accepting};
  std::thread request_;
};

// What a forked child answered, and what appeared on its terminal.
struct ChildAnswer {
  bool answered = false;  // the child ran to its end within the bound
  std::string answer;
  std::string terminal;
};
// Runs `body` in a child process with a terminal of its own, as its standard input, output and
// error, and waits a bounded time for the string it returns; then makes sure the child has ended.
ChildAnswer runInChild(const std::function<std::string()>& body);

// For a child of runInChild only: a network and a name server of this process's own. Every
// name not in /etc/hosts is asked of a server on 127.0.0.1 (port 53, in a network of the
// process's own, with a resolv.conf of its own mounted over the system's) that takes every query
// and answers none until answerFromNowOn(); then it answers the ones held and every later one
// with 127.0.0.1. `options` are the resolver's ("timeout:20 attempts:3").
class PrivateResolver {
 public:
  explicit PrivateResolver(const std::string& options);
  ~PrivateResolver();
  PrivateResolver(const PrivateResolver&) = delete;
  PrivateResolver& operator=(const PrivateResolver&) = delete;

  // Why there is none ("" when it runs): the process may not have a network of its own.
  const std::string& failure() const { return failure_; }
  void answerFromNowOn();
  // The queries received so far.
  int queries() const { return queries_; }

 private:
  void serve();

  std::string failure_;
  int socket_ = -1;
  std::atomic<bool> answering_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::thread thread_;
};

// Makes this process the user nobody, for libcups too; false when that failed.
bool becomeNobody();

// One sized query of EnumPrintersW.
struct Enumeration {
  BOOL result = FALSE;
  DWORD error = 0;  // GetLastError after the second call, or after the first when it is the last
  DWORD needed = 0;
  DWORD returned = 0;
  std::vector<BYTE> buffer;

  template <class Record>
  std::span<const Record> records() const {
    if (!result) return {};
    return {reinterpret_cast<const Record*>(buffer.data()), returned};
  }
};
Enumeration enumerate(DWORD flags, const std::optional<std::u16string>& name, DWORD level);

// An open printer, closed at the end of its scope.
class Printer {
 public:
  Printer(const std::string& name, std::optional<ACCESS_MASK> access = std::nullopt);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  BOOL opened() const { return result_; }
  DWORD error() const { return error_; }
  HANDLE handle() const { return handle_; }

  // One sized query of GetPrinterW: the record, or null with the error in `error`.
  template <class Record>
  const Record* read(DWORD level, DWORD& error) {
    buffer_ = query(level, error);
    return buffer_.empty() ? nullptr : reinterpret_cast<const Record*>(buffer_.data());
  }

 private:
  std::vector<BYTE> query(DWORD level, DWORD& error) const;

  HANDLE handle_ = nullptr;
  BOOL result_ = FALSE;
  DWORD error_ = 0;
  std::vector<BYTE> buffer_;
};

// The names of a level's records.
std::vector<std::string> namesOf(const Enumeration& found, DWORD level);

}  // namespace cupstest
