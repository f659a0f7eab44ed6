// The backend when the server fails: no daemon at all, one that never answers, and refusals
// of a user without the right to pause.
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "tests/cups/CupsTestSupport.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace cupstest {
namespace {

using winspool::cups::kTimeoutSeconds;

struct Failure {
  const char* what;
  DWORD flags;
  DWORD level;
};
const Failure kEnumerations[] = {
    {"local and connections", 0x6, 4},
    {"by name", PRINTER_ENUM_NAME, 2},
    {"local and shared", 0x22, 4},
    {"local, level 1", PRINTER_ENUM_LOCAL, 1},
};

void useServer(const std::string& server) {
  setenv("CUPS_SERVER", server.c_str(), 1);
  winspool::installSystemSpooler();
}

TEST(CupsFaults, NoDaemonAtAllIsServerUnavailable) {
  char folder[] = "/tmp/no-cups.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  useServer(std::string(folder) + "/cups.sock");
  for (const Failure& f : kEnumerations) {
    SCOPED_TRACE(f.what);
    const Enumeration found = enumerate(f.flags, std::nullopt, f.level);
    EXPECT_FALSE(found.result);
    EXPECT_EQ(found.needed, 0u);
    EXPECT_EQ(found.error, RPC_S_SERVER_UNAVAILABLE);
  }
  Printer printer("alpha");
  EXPECT_FALSE(printer.opened());
  EXPECT_EQ(printer.error(), RPC_S_SERVER_UNAVAILABLE);
  rmdir(folder);
}

// A listener on 127.0.0.1 that never answers: it accepts connections and holds them, or, not
// accepting, lets its full queue drop every further connection attempt. Everything is closed
// when it is stopped, and after a minute at the latest by itself.
class SilentListener {
 public:
  enum Kind { Accepting, Full };

  explicit SilentListener(Kind kind) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener_, kind == Accepting ? 8 : 0) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    if (kind == Full) {
      // Connections that are never accepted fill the queue.
      for (int i = 0; i < 2; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        held_.push_back(filler);
      }
    }
    thread_ = std::thread([this, kind] { serve(kind); });
  }
  ~SilentListener() { stop(); }
  int port() const { return port_; }
  // Closes every connection and the listener, so that a retry is refused at once.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }

 private:
  void serve(Kind kind) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{listener_, static_cast<short>(kind == Accepting ? POLLIN : 0), 0};
      if (poll(&waiting, 1, 100) > 0 && kind == Accepting) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection >= 0) held_.push_back(connection);
      }
    }
    for (const int connection : held_) close(connection);
    held_.clear();
  }

  int listener_ = -1;
  int port_ = 0;
  std::vector<int> held_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs `call` on its own thread and waits for it far longer than the layer's timeout, but not
// for ever; `unblock` ends a call that hangs.
template <class Call>
auto boundedCall(Call call, SilentListener& unblock) {
  auto running = std::async(std::launch::async, call);
  const bool finished = running.wait_for(std::chrono::seconds(4 * kTimeoutSeconds)) ==
                        std::future_status::ready;
  if (!finished) unblock.stop();
  EXPECT_TRUE(finished) << "the call waited far beyond the layer's timeout";
  return running.get();
}

TEST(CupsFaults, ServerThatNeverAnswersFailsWithinTheTimeout) {
  for (const auto kind : {SilentListener::Accepting, SilentListener::Full}) {
    SCOPED_TRACE(kind == SilentListener::Accepting ? "accepts, never answers" : "never accepts");
    SilentListener listener(kind);
    ASSERT_NE(listener.port(), 0);
    useServer("127.0.0.1:" + std::to_string(listener.port()));

    const Enumeration found =
        boundedCall([] { return enumerate(0x6, std::nullopt, 4); }, listener);
    EXPECT_FALSE(found.result);
    EXPECT_EQ(found.needed, 0u);
    EXPECT_EQ(found.error, RPC_S_SERVER_UNAVAILABLE);

    const DWORD openError = boundedCall(
        [] {
          Printer printer("alpha");
          return printer.opened() ? ERROR_SUCCESS : printer.error();
        },
        listener);
    EXPECT_EQ(openError, RPC_S_SERVER_UNAVAILABLE);
  }
}

// What a child process reports of its pause request.
struct PauseResult {
  BOOL opened = FALSE;
  BOOL paused = FALSE;
  DWORD error = 0;
};

PauseResult pauseQueue(const std::string& name) {
  PauseResult result;
  Printer printer(name, PRINTER_ALL_ACCESS);
  result.opened = printer.opened();
  result.paused = SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_PAUSE);
  result.error = GetLastError();
  return result;
}

// Reads the child's result from `pipe`, and everything it writes to its terminal from `terminal`
// (when >= 0), for a bounded time; then makes sure the child has ended.
PauseResult collect(pid_t child, int pipe, int terminal, std::string& shown) {
  PauseResult result;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{pipe, POLLIN, 0}, {terminal, POLLIN, 0}};
    if (poll(fds, terminal >= 0 ? 2 : 1, 100) <= 0) continue;
    if (fds[1].revents & POLLIN) {
      char chunk[256];
      const ssize_t n = read(terminal, chunk, sizeof chunk);
      if (n > 0) shown.append(chunk, static_cast<std::size_t>(n));
    }
    if (fds[0].revents & (POLLIN | POLLHUP))
      answered = read(pipe, &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  }
  EXPECT_TRUE(answered) << "no answer from the client; its terminal showed: " << shown;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return result;
}

class CupsRefusal : public ::testing::Test {
 protected:
  void expectStillRunning(const PrivateCups& daemon) {
    EXPECT_EQ(daemon.attributes("beta")["printer-state-reasons"], "none");
  }
};

TEST_F(CupsRefusal, UnprivilegedUsersPauseIsAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as the user nobody needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  PrivateCups daemon;
  ASSERT_TRUE(daemon.running());

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    PauseResult result;
    if (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0) {
      cupsSetUser(nullptr);  // the name of the user the process now runs as
      daemon.use();
      result = pauseQueue("beta");
    }
    (void)!write(fds[1], &result, sizeof result);
    _exit(0);
  }
  close(fds[1]);
  std::string shown;
  const PauseResult result = collect(child, fds[0], -1, shown);
  close(fds[0]);
  EXPECT_TRUE(result.opened);
  EXPECT_FALSE(result.paused);
  EXPECT_EQ(result.error, ERROR_ACCESS_DENIED);
  expectStillRunning(daemon);
}

// Over TCP the daemon asks for a password; a client on a terminal must not be prompted.
TEST_F(CupsRefusal, PasswordRequestIsDeclinedWithoutAPrompt) {
  const int port = freeLoopbackPort();
  ASSERT_NE(port, 0);
  PrivateCups daemon(port);
  ASSERT_TRUE(daemon.running());
  const std::string server = "127.0.0.1:" + std::to_string(port);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    useServer(server);
    const PauseResult result = pauseQueue("beta");
    (void)!write(fds[1], &result, sizeof result);
    _exit(0);
  }
  close(fds[1]);
  std::string shown;
  const PauseResult result = collect(child, fds[0], terminal, shown);
  close(fds[0]);
  close(terminal);
  EXPECT_TRUE(result.opened);
  EXPECT_FALSE(result.paused);
  EXPECT_EQ(result.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(shown, "");
  expectStillRunning(daemon);
}

}  // namespace
}  // namespace cupstest
