// The backend when the server fails: no daemon at all, one that never answers, and refusals
// of a user without the right to pause.
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/Bounds.h"
#include "tests/cups/CupsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <unistd.h>

namespace cupstest {
namespace {

using winspool::cups::kLongestStall;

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
  const std::string folder = cupstest::newFolder("no-cups");
  ASSERT_FALSE(folder.empty());
  useServer(folder + "/cups.sock");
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
  rmdir(folder.c_str());
}

// Runs `call` on its own thread and waits for it far longer than the layer's timeout, but not
// for ever; `unblock` ends a call that hangs.
template <class Call>
auto boundedCall(Call call, SilentListener& unblock) {
  auto running = std::async(std::launch::async, call);
  const bool finished =
      running.wait_for(kLongestStall + std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) unblock.stop();
  EXPECT_TRUE(finished) << "the call waited far beyond the layer's timeout";
  return running.get();
}

// A server that accepts and says nothing did not answer in time; one that is never reached is
// not available.
TEST(CupsFaults, ServerThatNeverAnswersFailsWithinTheTimeout) {
  for (const auto kind : {SilentListener::Accepting, SilentListener::Full}) {
    SCOPED_TRACE(kind == SilentListener::Accepting ? "accepts, never answers" : "never accepts");
    const DWORD expected =
        kind == SilentListener::Accepting ? ERROR_TIMEOUT : RPC_S_SERVER_UNAVAILABLE;
    SilentListener listener(kind);
    ASSERT_NE(listener.port(), 0);
    useServer("127.0.0.1:" + std::to_string(listener.port()));

    const Enumeration found = boundedCall([] { return enumerate(0x6, std::nullopt, 4); }, listener);
    EXPECT_FALSE(found.result);
    EXPECT_EQ(found.needed, 0u);
    EXPECT_EQ(found.error, expected);

    const DWORD openError = boundedCall(
        [] {
          Printer printer("alpha");
          return printer.opened() ? ERROR_SUCCESS : printer.error();
        },
        listener);
    EXPECT_EQ(openError, expected);
  }
}

// A pause request as a client sends it: whether the printer opened, whether the pause
// succeeded, and the error code.
std::string pauseQueue(const std::string& name) {
  Printer printer(name, PRINTER_ALL_ACCESS);
  const BOOL paused = SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_PAUSE);
  const DWORD error = GetLastError();
  return "opened " + std::to_string(printer.opened()) + ", paused " + std::to_string(paused) +
         ", error " + std::to_string(error);
}
const std::string kRefused = "opened 1, paused 0, error " + std::to_string(ERROR_ACCESS_DENIED);

void expectStillRunning(const PrivateCups& daemon) {
  EXPECT_EQ(daemon.attributes("beta")["printer-state-reasons"], "none");
}

TEST(CupsRefusal, UnprivilegedUsersPauseIsAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as the user nobody needs root";
  PrivateCups daemon;
  ASSERT_TRUE(daemon.running());
  const ChildAnswer child = runInChild([&] {
    if (!becomeNobody()) return std::string("could not become nobody");
    daemon.use();
    return pauseQueue("beta");
  });
  EXPECT_TRUE(child.answered) << "its terminal showed: " << child.terminal;
  EXPECT_EQ(child.answer, kRefused);
  expectStillRunning(daemon);
}

// Over TCP the daemon asks for a password; a client on a terminal must not be prompted.
TEST(CupsRefusal, PasswordRequestIsDeclinedWithoutAPrompt) {
  const int port = freeLoopbackPort();
  ASSERT_NE(port, 0);
  PrivateCups daemon(port);
  ASSERT_TRUE(daemon.running());
  const ChildAnswer child = runInChild([&] {
    daemon.use(PrivateCups::Via::Tcp);
    return pauseQueue("beta");
  });
  EXPECT_TRUE(child.answered) << "its terminal showed: " << child.terminal;
  EXPECT_EQ(child.answer, kRefused);
  EXPECT_EQ(child.terminal, "");
  expectStillRunning(daemon);
}

}  // namespace
}  // namespace cupstest
