/*
 * Gives the CUPS tests a daemon, a network and processes of their own, and reads results back.
 * PrivateCups starts a daemon through a script; its use() must run before anything goes through
 * the spooler API, as Printer, enumerate() and the log markers do. Its other readers name the
 * daemon's socket themselves, so they give a second view to compare with the API's answers.
 * SilentListener and PrivateResolver stand in for printers and name servers that keep a client
 * waiting, each with a thread ended by a stop flag. runInChild() holds changes that a process
 * cannot take back, such as new namespaces or a dropped user.
 */
#include "tests/cups/CupsTestSupport.h"

#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <thread>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cupstest {

std::u16string utf16(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

// A null text reads as empty, so a record's unset fields can be compared like the others.
std::string utf8(LPCWSTR text) {
  return text == nullptr ? std::string() : QString::fromUtf16(text).toStdString();
}

// mkdtemp() writes the chosen name over the X's in place, hence the writable data(). An unset or
// empty TMPDIR falls back to /tmp; an empty result means that no folder was made. Removing the
// folder is left to the caller.
std::string newFolder(const std::string& prefix) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  folder += "/" + prefix + ".XXXXXX";
  return mkdtemp(folder.data()) != nullptr ? folder : std::string();
}

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the command through the shell and collects its standard output; standard error is not
// captured. The status is the exit code, or -1 when the command did not exit by itself, as after a
// signal.
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  // pclose() waits for the command, so the output is read to its end first: a command blocked on a
  // full pipe would not finish.
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Unlike a map's own operator[], this adds nothing for a missing key. It returns a reference to
// one static empty string, which stays valid after the call.
const std::string& DaemonQueue::operator[](const std::string& key) const {
  static const std::string none;
  const auto it = attributes.find(key);
  return it != attributes.end() ? it->second : none;
}

// The type is a decimal number whose bits are flags. A queue without the attribute counts as not
// remote, and the emptiness test also keeps std::stoul from throwing on it.
bool DaemonQueue::remote() const {
  const std::string& type = (*this)["printer-type"];
  return !type.empty() && (std::stoul(type) & CUPS_PRINTER_REMOTE) != 0;
}
bool DaemonQueue::shared() const { return (*this)["printer-is-shared"] == "true"; }
bool DaemonQueue::temporary() const { return (*this)["printer-is-temporary"] == "true"; }
// The reasons can be a list in one text, so the word is searched for rather than compared with the
// whole.
bool DaemonQueue::paused() const {
  return (*this)["printer-state-reasons"].find("paused") != std::string::npos;
}

std::vector<std::string> namesWhere(const std::vector<DaemonQueue>& queues,
                                    const std::function<bool(const DaemonQueue&)>& wanted) {
  std::vector<std::string> names;
  for (const DaemonQueue& q : queues) {
    if (wanted(q)) names.push_back(q.name);
  }
  return names;
}

// The script reports on its output, one KEY=value per line; 12 and 10 are the lengths of
// "CUPS_SERVER=" and "CUPSD_PID=". A tcpPort of 0 or less asks for no port, and then use() has no
// TCP address to offer.
PrivateCups::PrivateCups(int tcpPort, bool withQueues) : tcpPort_(tcpPort) {
  std::string command = quoted(PRIVATE_CUPS_SCRIPT) + " start --watch " + std::to_string(getpid());
  if (tcpPort > 0) command += " --port " + std::to_string(tcpPort);
  if (withQueues) command += " " + quoted(TEST_QUEUES);
  const CommandResult started = run(command);
  std::istringstream lines(started.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("CUPS_SERVER=")) server_ = line.substr(12);
    if (line.starts_with("CUPSD_PID=")) pid_ = std::atoi(line.c_str() + 10);
  }
  // A pid of 0 marks a failed start, and the destructor then has nothing to stop.
  if (started.status != 0 || server_.empty()) pid_ = 0;
}

PrivateCups::~PrivateCups() {
  if (pid_ > 0) run(quoted(PRIVATE_CUPS_SCRIPT) + " stop " + std::to_string(pid_));
}

// Sends the spooler API of this process to this daemon. CUPS_SERVER is set first, so that the
// newly installed spooler finds it from its first request on. The setting stays until another
// use() replaces it.
void PrivateCups::use(Via via) const {
  const std::string server = via == Via::Tcp ? "127.0.0.1:" + std::to_string(tcpPort_) : server_;
  setenv("CUPS_SERVER", server.c_str(), 1);
  winspool::installSystemSpooler();
}

// The arguments begin with the program's name and go to the shell as they are, so callers quote
// names themselves. The fixed locale keeps lpstat's wording in English, which the parsers below
// depend on. CUPS_SERVER is set for this command alone, so it works without use().
CommandResult PrivateCups::tool(const std::string& arguments) const {
  return run("LC_ALL=C.UTF-8 CUPS_SERVER=" + quoted(server_) + " " + arguments + " 2>/dev/null");
}

std::vector<std::string> PrivateCups::queues() const {
  std::vector<std::string> names;
  std::istringstream lines(tool("lpstat -p").output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("printer ")) continue;
    // The name runs from offset 8 to the next space: in "printer alpha is idle" that space is at
    // 13, and 13 - 8 gives the 5 characters of "alpha".
    names.push_back(line.substr(8, line.find(' ', 8) - 8));
  }
  return names;
}

// Asks the daemon directly rather than through the spooler API. A failed connection and an unknown
// queue both give an empty map.
std::map<std::string, std::string> PrivateCups::attributes(const std::string& name) const {
  std::map<std::string, std::string> values;
  http_t* http = httpConnect2(server_.c_str(), ippPort(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
  if (http == nullptr) return values;
  if (cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr)) {
    for (int i = 0; i < dest->num_options; ++i)
      values[dest->options[i].name] = dest->options[i].value;
    cupsFreeDests(1, dest);
  }
  httpClose(http);
  return values;
}

// Takes one lpstat call and then a connection per queue, so it is no snapshot: a queue removed in
// between appears with no attributes.
std::vector<DaemonQueue> PrivateCups::described() const {
  std::vector<DaemonQueue> all;
  for (const std::string& name : queues()) all.push_back({name, attributes(name)});
  return all;
}

// No value means that lpstat did not list the queue, which differs from a queue that is enabled.
std::optional<bool> PrivateCups::disabled(const std::string& name) const {
  const std::string said = tool("lpstat -p " + quoted(name)).output;
  // The closing space keeps a longer name from matching. For "alpha" the prefix is 14 characters
  // long, and the 9 after it must read "disabled ".
  const std::string line = "printer " + name + " ";
  if (!said.starts_with(line)) return std::nullopt;
  return said.compare(line.size(), 9, "disabled ") == 0;
}

// Blocks until the daemon answers, which is why TemporaryQueue calls it on a thread of its own.
ipp_status_t PrivateCups::createTemporaryQueue(const std::string& name,
                                               const std::string& deviceUri) const {
  http_t* http = httpConnect2(server_.c_str(), ippPort(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
  if (http == nullptr) return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_CREATE_LOCAL_PRINTER);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name.c_str());
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.c_str());
  // cupsDoRequest() frees the request itself; what is deleted here is the response, which may be
  // null.
  ippDelete(cupsDoRequest(http, request, "/"));
  httpClose(http);
  return cupsLastError();
}

// lpstat prints a line for each job, so the line breaks are counted; no output means no jobs.
int PrivateCups::jobCount(const std::string& name) const {
  const std::string listed = tool("lpstat -o " + quoted(name)).output;
  return static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
}

// Posts the message bytes unchanged, so a test can send what the CUPS request functions would not
// build, and returns the raw body. The result is empty when the connection, the sending or the
// HTTP status fails.
std::string PrivateCups::answerTo(const std::string& resource, const std::string& message) const {
  http_t* http =
      httpConnect2(server_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (http == nullptr) return {};
  std::string body;
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, message.size());
  http_status_t status = HTTP_STATUS_ERROR;
  if (httpPost(http, resource.c_str()) == 0 &&
      httpWrite2(http, message.data(), message.size()) == static_cast<ssize_t>(message.size())) {
    // httpUpdate() reports CONTINUE while the response header is incomplete, so it is called until
    // a final status or an error comes.
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
  }
  char block[65536];
  for (ssize_t got; status == HTTP_STATUS_OK && (got = httpRead2(http, block, sizeof block)) > 0;)
    body.append(block, static_cast<std::size_t>(got));
  httpClose(http);
  return body;
}

std::vector<std::string> PrivateCups::accessLog() const { return logLines("access_log"); }

std::vector<std::string> PrivateCups::requestsOf(const std::function<void()>& action) const {
  const std::size_t begin = markLog("begin");
  action();
  const std::size_t end = markLog("end");
  const std::vector<std::string> log = accessLog();
  // A marker that was not found comes back as 0, so a missing end marker ends here instead of
  // forming a reversed range.
  if (end <= begin || end > log.size()) return {};
  return {log.begin() + static_cast<std::ptrdiff_t>(begin) + 1,
          log.begin() + static_cast<std::ptrdiff_t>(end)};
}

// Opens a printer that does not exist, just for the line this leaves in the access log, and
// returns that line's index. The counter makes each marker new, so an earlier one is not found in
// its place.
std::size_t PrivateCups::markLog(const std::string& tag) const {
  static int markers = 0;
  const std::string marker = "log-marker-" + tag + "-" + std::to_string(++markers);
  { Printer request(marker); }
  // The line may reach the file after the request was answered, so the log is read again for about
  // 5 seconds.
  for (int i = 0; i < 100; ++i) {
    const std::vector<std::string> log = accessLog();
    for (std::size_t n = 0; n < log.size(); ++n) {
      // The space after the marker ends the name: without it, a marker ending in 1 would also
      // match one ending in 10.
      if (log[n].find("/printers/" + marker + " ") != std::string::npos) return n;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "the marker request was never logged";
  return 0;
}

std::vector<std::string> PrivateCups::errorLog() const { return logLines("error_log"); }

std::vector<std::string> PrivateCups::logLines(const std::string& file) const {
  // server_ is the path of the daemon's socket, and the logs lie in a log folder beside it. A file
  // that cannot be opened gives no lines.
  const std::string folder = server_.substr(0, server_.rfind('/'));
  std::ifstream log(folder + "/log/" + file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

// Binding to port 0 lets the system choose, and getsockname() tells what it chose. The port is no
// longer reserved on return; 0 means that none was found.
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// Accepting takes connections and says nothing on them; Full leaves later clients waiting for the
// connection itself. The thread starts last, after the fillers are in held_, and from then on the
// thread alone touches that list, so it needs no lock.
SilentListener::SilentListener(Kind kind) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Accepting gets room for 8 waiting clients. With a backlog of 0, the two fillers below are
  // enough to use up the queue.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(listener_, kind == Accepting ? 8 : 0) == 0 &&
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
  if (kind == Full) {
    // Connections that are never accepted fill the queue.
    for (int i = 0; i < 2; ++i) {
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      // Non-blocking: it stays in progress, which is the point.
      static_cast<void>(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address));
      held_.push_back(filler);
    }
  }
  thread_ = std::thread([this, kind] { serve(kind); });
}
// Joins before closing, so that serve() does not poll a closed descriptor. A second call finds
// nothing left to do.
void SilentListener::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

// Gives up after a minute even without stop(), so a client held by an accepted connection is let
// go by then. The 100 ms poll bounds how long stop() waits.
void SilentListener::serve(Kind kind) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{listener_, static_cast<short>(kind == Accepting ? POLLIN : 0), 0};
    if (poll(&waiting, 1, 100) > 0 && kind == Accepting) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection >= 0) held_.push_back(connection);
    }
  }
  // Closing the held connections is what finally ends a client's wait for an answer.
  for (const int connection : held_) close(connection);
  held_.clear();
}

// The queue's device is the silent listener's address, so whoever contacts that printer gets no
// answer. The request runs on its own thread because it may wait for as long as the printer is
// silent.
TemporaryQueue::TemporaryQueue(const PrivateCups& daemon, const std::string& name)
    : daemon_(daemon), name_(name) {
  const std::string device = "ipp://127.0.0.1:" + std::to_string(printer_.port()) + "/ipp/print";
  request_ = std::thread([this, device] { daemon_.createTemporaryQueue(name_, device); });
}

TemporaryQueue::~TemporaryQueue() {
  // The order matters: the request may still depend on the silent printer, and hanging up first
  // lets it end. Joining first could wait until the listener's own deadline.
  printer_.stop();
  request_.join();
}

// Polls for about 10 seconds, since the request runs beside this call. A queue that does not exist
// yet has no attributes and so counts as not temporary.
bool TemporaryQueue::listed() const {
  for (int i = 0; i < 100; ++i) {
    if (DaemonQueue{name_, daemon_.attributes(name_)}.temporary()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Runs body in a forked child with its own terminal, and returns both its text and what appeared
// on that terminal. The child has just the calling thread, so body must not rely on other threads
// or on locks they hold. Expectations that fail in the child do not reach this process; the
// returned text has to carry the findings.
ChildAnswer runInChild(const std::function<std::string()>& body) {
  ChildAnswer result;
  int fds[2];
  // Close-on-exec keeps a program started by body from holding the write end open, which would
  // hide the end of the answer.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for the child";
    return result;
  }
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    close(fds[0]);
    const std::string answer = body();
    // write() may take part of the answer, so the rest is sent in further rounds.
    for (std::size_t sent = 0; sent < answer.size();) {
      const ssize_t n = write(fds[1], answer.data() + sent, answer.size() - sent);
      if (n <= 0) _exit(1);
      sent += static_cast<std::size_t>(n);
    }
    // _exit() skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or appear twice.
    _exit(0);
  }
  // The parent's own copy of the write end must go, or the read below would not see the end when
  // the child closes its own.
  close(fds[1]);
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    close(fds[0]);
    return result;
  }
  bool ended = false;  // the child closed its end of the pipe
  bool terminalOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // poll() ignores a descriptor of -1. Without that, a terminal whose other side has closed
    // would report a hang-up at once on each round and keep the loop spinning.
    pollfd waiting[2] = {{fds[0], POLLIN, 0}, {terminalOpen ? terminal : -1, POLLIN, 0}};
    if (poll(waiting, 2, 100) <= 0) continue;
    char chunk[4096];
    // The terminal is drained along with the pipe, so a child that prints much does not block on
    // it.
    if (waiting[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(terminal, chunk, sizeof chunk);
      if (n > 0) result.terminal.append(chunk, static_cast<std::size_t>(n));
      terminalOpen = n > 0;
    }
    if (waiting[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n > 0) result.answer.append(chunk, static_cast<std::size_t>(n));
      ended = n <= 0;
    }
  }
  int status = 0;
  pid_t reaped = 0;
  // A child that finished its answer gets about 5 seconds to exit. One that missed the 30 second
  // deadline skips this wait and is killed below.
  for (int i = 0; ended && reaped == 0 && i < 100; ++i) {
    reaped = waitpid(child, &status, WNOHANG);
    if (reaped == 0) usleep(50000);
  }
  if (reaped != child) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  // A child that was killed, crashed or exited with an error does not count as answered, even if
  // part of its text arrived.
  result.answered = ended && reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  close(fds[0]);
  close(terminal);
  return result;
}

namespace {

// A network and mounts of this process's own, with its loopback up; why not, else "".
std::string ownNetwork() {
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    // Without the privilege, in a user namespace of its own that grants it.
    const uid_t uid = getuid();
    // Both ids are read before the new user namespace is entered, where they would show as
    // unmapped until the maps are written.
    const gid_t gid = getgid();
    // The kernel refuses a new user namespace to a process with several threads, so this must come
    // before any thread is started.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0)
      return std::string("no namespaces: ") + std::strerror(errno);
    // An unprivileged process may write gid_map only after setgroups is denied. Each map line then
    // makes the outer id 0 inside: for user 1000 it reads "0 1000 1".
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Nothing mounted here reaches the system's mounts. In a chroot "/" may be no mount point:
  // its mounts must then be private already.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    const std::string why = std::strerror(errno);
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
      if (line.find(" shared:") != std::string::npos) return "mounts not private: " + why;
    }
  }
  const int any = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq loopback{};
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  // The present flags are read first, so that IFF_UP is added to them rather than replacing them.
  const bool up = ioctl(any, SIOCGIFFLAGS, &loopback) == 0 &&
                  (loopback.ifr_flags |= IFF_UP, ioctl(any, SIOCSIFFLAGS, &loopback) == 0);
  close(any);
  return up ? "" : std::string("no loopback: ") + std::strerror(errno);
}

// The answer to a DNS query: 127.0.0.1 for an A question, no address for any other.
std::string dnsAnswer(std::string_view query) {
  constexpr std::size_t kHeader = 12;
  // The name is a run of labels, each a length byte and its characters, ended by a zero byte. For
  // "a.b" the position goes 12, 14, 16 and stops on the zero.
  std::size_t at = kHeader;
  while (at < query.size() && query[at] != 0) at += 1 + static_cast<unsigned char>(query[at]);
  // The zero byte, two bytes of type and two of class must follow; a query cut short gets an empty
  // answer.
  if (at + 5 > query.size()) return {};
  const bool a = query[at + 1] == 0 && query[at + 2] == 1;
  std::string answer(query.substr(0, at + 5));              // the header and the question
  answer[2] = static_cast<char>(0x80 | (query[2] & 0x01));  // a response, recursion as asked
  answer[3] = static_cast<char>(0x80);                      // recursion available, no error
  // One question, one or no answer, and no further records: whatever followed the question in the
  // query was cut off above, so its count must be zero too. The length is passed explicitly
  // because the bytes contain zeros.
  const char counts[] = {0, 1, 0, static_cast<char>(a ? 1 : 0), 0, 0, 0, 0};
  answer.replace(4, 8, counts, 8);
  if (a) answer.append("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04\x7F\x00\x00\x01", 16);
  return answer;
}

}  // namespace

// On failure, failure_ holds the reason and no thread runs. The private network and mounts come
// first: without them the bind mount would change the system's resolv.conf, and port 53 might be
// taken. The destructor does not undo them, so the process keeps them until it ends.
PrivateResolver::PrivateResolver(const std::string& options) {
  failure_ = ownNetwork();
  if (!failure_.empty()) return;
  const std::string folder = newFolder("resolver");
  const std::string conf = folder + "/resolv.conf";
  std::ofstream(conf) << "nameserver 127.0.0.1\noptions " << options << "\n";
  if (mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    failure_ = std::string("no resolv.conf of its own: ") + std::strerror(errno);
    return;
  }
  socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(53);
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    failure_ = std::string("no name server: ") + std::strerror(errno);
    return;
  }
  // Started after the namespaces were entered, since a thread takes over those of the thread that
  // creates it.
  thread_ = std::thread([this] { serve(); });
}

PrivateResolver::~PrivateResolver() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
}

void PrivateResolver::answerFromNowOn() { answering_ = true; }

// Queries are counted and held with their sender's address until answerFromNowOn(); then the held
// ones are answered late, and new ones on the next round. A resolver's repeated queries count as
// well. Those still held at the end get no answer.
void PrivateResolver::serve() {
  struct Held {
    std::string query;
    sockaddr_in from;
  };
  std::vector<Held> held;
  while (!stop_) {
    if (answering_) {
      for (const Held& h : held) {
        const std::string answer = dnsAnswer(h.query);
        sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&h.from),
               sizeof h.from);
      }
      held.clear();
    }
    pollfd p{socket_, POLLIN, 0};
    // The short timeout lets the loop notice stop_ and answering_ within about 50 ms when no query
    // comes.
    if (poll(&p, 1, 50) <= 0) continue;
    char block[1500];
    Held h{};
    socklen_t length = sizeof h.from;
    const ssize_t got =
        recvfrom(socket_, block, sizeof block, 0, reinterpret_cast<sockaddr*>(&h.from), &length);
    if (got <= 0) continue;
    ++queries_;
    h.query.assign(block, static_cast<std::size_t>(got));
    held.push_back(std::move(h));
  }
}

// Cannot be undone, so it belongs in a child process. The user goes last: once root is given up,
// the groups could no longer be changed.
bool becomeNobody() {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
      setuid(nobody->pw_uid) != 0)
    return false;
  cupsSetUser(nullptr);  // the name of the user the process now runs as
  return true;
}

// Follows the usual two calls: the first asks for the size, the second fills the buffer. An absent
// name is passed as null, which differs from an empty one. Each error is read right after its
// call, before another call can replace it.
Enumeration enumerate(DWORD flags, const std::optional<std::u16string>& name, DWORD level) {
  Enumeration e;
  std::u16string nameCopy = name.value_or(u"");
  LPWSTR nameArgument = name ? nameCopy.data() : nullptr;
  e.result = EnumPrintersW(flags, nameArgument, level, nullptr, 0, &e.needed, &e.returned);
  e.error = GetLastError();
  // No size means nothing to fetch: the list is empty or the call failed, and result and error
  // tell which.
  if (e.needed == 0) return e;
  e.buffer.resize(e.needed);
  // A list that grew since the first call makes this one fail; the caller then sees that error and
  // the new size rather than a retry.
  e.result =
      EnumPrintersW(flags, nameArgument, level, e.buffer.data(), e.needed, &e.needed, &e.returned);
  e.error = GetLastError();
  return e;
}

// Without an access value no defaults are passed at all, which is a different request from asking
// for an access of 0. The name is copied because the API takes a writable string.
Printer::Printer(const std::string& name, std::optional<ACCESS_MASK> access) {
  std::u16string wide = utf16(name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access.value_or(0)};
  result_ = OpenPrinterW(wide.data(), &handle_, access ? &defaults : nullptr);
  error_ = GetLastError();
}

Printer::~Printer() {
  if (handle_ != nullptr) ClosePrinter(handle_);
}

// An empty result comes with the error of the call that failed. The record's strings point into
// the buffer itself; returning the vector does not move its storage, so they stay valid while the
// caller keeps it.
std::vector<BYTE> Printer::query(DWORD level, DWORD& error) const {
  DWORD needed = 0;
  GetPrinterW(handle_, level, nullptr, 0, &needed);
  error = GetLastError();
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(handle_, level, buffer.data(), needed, &needed)) {
    error = GetLastError();
    return {};
  }
  error = ERROR_SUCCESS;
  return buffer;
}

// The level must be the one the records were fetched with, since it decides how the buffer is
// read. Names are copied out, so they outlive the enumeration; a level not handled here fails the
// test and gives no names.
std::vector<std::string> namesOf(const Enumeration& found, DWORD level) {
  std::vector<std::string> names;
  switch (level) {
    case 1:
      for (const auto& r : found.records<PRINTER_INFO_1W>()) names.push_back(utf8(r.pName));
      break;
    case 2:
      for (const auto& r : found.records<PRINTER_INFO_2W>()) names.push_back(utf8(r.pPrinterName));
      break;
    case 4:
      for (const auto& r : found.records<PRINTER_INFO_4W>()) names.push_back(utf8(r.pPrinterName));
      break;
    case 5:
      for (const auto& r : found.records<PRINTER_INFO_5W>()) names.push_back(utf8(r.pPrinterName));
      break;
    default:
      ADD_FAILURE() << "no names at level " << level;
  }
  return names;
}

}  // namespace cupstest
