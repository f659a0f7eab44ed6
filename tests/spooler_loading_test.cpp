// A tool that has not asked the spooler anything yet has not loaded libcups; one that opens it at
// start does so beside the calling thread, and a request meanwhile waits for the open.
#include "platform/winapi/winerror.h"
#include "platform/winspool/SizedQuery.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/Library.h"
#include "platform/winspool/cups/OtherProcessor.h"
#include "platform/winspool/winspool.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool libcupsLoaded() { return winspool::cups::loadedLibrary() != nullptr; }

// Waits up to 20 s for an open ahead to have loaded libcups; whether it has.
bool libcupsLoadedWithin20s() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!libcupsLoaded() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return libcupsLoaded();
}

TEST(SpoolerLoadingTest, LibcupsIsLoadedByTheFirstRequestOnly) {
  ASSERT_FALSE(libcupsLoaded()) << "this test program must not link libcups";
  const QByteArray server = qgetenv("CUPS_SERVER");
  qputenv("CUPS_SERVER", "/nonexistent/printer-tools-test.sock");  // no daemon: fails at once
  const auto previous = winspool::installBackend(nullptr);
  winspool::installSystemSpooler();
  EXPECT_FALSE(libcupsLoaded());

  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_TRUE(libcupsLoaded());

  winspool::installBackend(previous);
  if (server.isNull())
    qunsetenv("CUPS_SERVER");
  else
    qputenv("CUPS_SERVER", server);
}

// Opened ahead, on a thread of its own, without a request: in a child process of its own, where
// nothing has loaded it yet.
TEST(SpoolerLoadingTest, LibcupsCanBeOpenedAheadWithoutARequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (libcupsLoaded()) std::_Exit(2);
        winspool::openSpoolerLibrary();
        std::_Exit(libcupsLoadedWithin20s() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The processors that runOnAnotherProcessor's work may use, while the calling thread may use
// `allowed`.
std::vector<int> processorsOfTheWork(const std::vector<int>& allowed) {
  cpu_set_t before, only;
  pthread_getaffinity_np(pthread_self(), sizeof before, &before);
  CPU_ZERO(&only);
  for (const int cpu : allowed) CPU_SET(cpu, &only);
  EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof only, &only), 0);
  std::promise<cpu_set_t> seen;
  std::future<cpu_set_t> ran = seen.get_future();
  EXPECT_TRUE(winspool::cups::runOnAnotherProcessor([&seen] {
    cpu_set_t own;
    pthread_getaffinity_np(pthread_self(), sizeof own, &own);
    seen.set_value(own);
  }));
  pthread_setaffinity_np(pthread_self(), sizeof before, &before);
  std::vector<int> used;
  if (ran.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the work did not run";
    return used;
  }
  const cpu_set_t own = ran.get();
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &own)) used.push_back(cpu);
  return used;
}

std::vector<int> allowedProcessors() {
  cpu_set_t own;
  pthread_getaffinity_np(pthread_self(), sizeof own, &own);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &own)) cpus.push_back(cpu);
  return cpus;
}

TEST(WorkOnAnotherProcessor, RunsOnTheCallersOtherProcessorsOrOnItsOnlyOne) {
  const std::vector<int> cpus = allowedProcessors();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(processorsOfTheWork({cpus[0]}), std::vector<int>{cpus[0]});
  if (cpus.size() < 3) GTEST_SKIP() << "fewer than three processors to choose from";
  // The caller runs on one of the three; the work may use the other two.
  const std::vector<int> three(cpus.begin(), cpus.begin() + 3);
  const std::vector<int> used = processorsOfTheWork(three);
  ASSERT_EQ(used.size(), 2u);
  for (const int cpu : used) EXPECT_NE(std::find(three.begin(), three.end(), cpu), three.end());
}

// A private daemon with generated queues, started by the project's script.
class GeneratedQueues {
 public:
  explicit GeneratedQueues(int count) {
    const std::string command = std::string("bash '") + PRIVATE_CUPS_SCRIPT + "' start --watch " +
                                std::to_string(getpid()) + " --generate " + std::to_string(count);
    if (FILE* output = popen(command.c_str(), "r")) {
      char line[4096];
      while (std::fgets(line, sizeof line, output) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.starts_with("CUPS_SERVER=")) server_ = text.substr(12);
        if (text.starts_with("CUPSD_PID=")) pid_ = std::atoi(text.c_str() + 10);
      }
      if (pclose(output) != 0) pid_ = 0;
    }
  }
  ~GeneratedQueues() {
    if (pid_ > 0)
      std::system(
          (std::string("bash '") + PRIVATE_CUPS_SCRIPT + "' stop " + std::to_string(pid_)).c_str());
  }
  GeneratedQueues(const GeneratedQueues&) = delete;
  GeneratedQueues& operator=(const GeneratedQueues&) = delete;

  const std::string& server() const { return server_; }
  bool running() const { return pid_ > 0 && !server_.empty(); }

 private:
  std::string server_;
  int pid_ = 0;
};

// In the parent, starts the daemon that a test's child process asks and names it in `variable`:
// the child runs the test anew and finds it there, starting none of its own. False when the
// daemon did not start.
bool nameDaemonForChild(std::optional<GeneratedQueues>& daemon, const char* variable, int count) {
  if (std::getenv(variable) != nullptr) return true;
  daemon.emplace(count);
  if (!daemon->running()) return false;
  setenv(variable, daemon->server().c_str(), 1);
  return true;
}

// In a child process where nothing has loaded libcups yet: the system spooler on `server`, with
// its library's open ahead begun, as a tool's start does.
void openAheadOn(const char* server) {
  if (libcupsLoaded()) std::_Exit(2);
  setenv("CUPS_SERVER", server, 1);
  winspool::installBackend(nullptr);
  winspool::installSystemSpooler();
  winspool::openSpoolerLibrary();
}

// The first click comes before the open ahead has ended (the open takes milliseconds, the call
// follows at once): it waits for the open and lists every queue. In a child process of its own,
// where nothing has loaded libcups yet. The child runs this test anew: it finds the daemon that
// the parent started in the environment and starts none of its own.
TEST(SpoolerLoadingTest, RequestDuringTheOpenAheadWaitsForItAndLists) {
  constexpr const char* kServer = "PRINTER_TOOLS_TEST_AHEAD_SERVER";
  std::optional<GeneratedQueues> daemon;
  ASSERT_TRUE(nameDaemonForChild(daemon, kServer, 3));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        openAheadOn(std::getenv(kServer));
        const winspool::EnumResult found =
            winspool::enumeratePrinters(PRINTER_ENUM_LOCAL, nullptr, 4);
        std::ostringstream names;
        for (const PRINTER_INFO_4W& printer : found.records<PRINTER_INFO_4W>()) {
          for (LPCWSTR c = printer.pPrinterName; *c != 0; ++c) names << static_cast<char>(*c);
          names << ' ';
        }
        std::fprintf(stderr, "listed: %s\n", names.str().c_str());
        std::_Exit(found.failed() ? 3 : 0);
      },
      testing::ExitedWithCode(0), "listed: bench000001 bench000002 bench000003 \n");
  unsetenv(kServer);
}

// The thread that opens libcups ahead stays for the exchanges, its settings read at once; a
// server named after that is still the one that the next request reaches. In a child process of
// its own, as above.
TEST(SpoolerLoadingTest, ServerNamedAfterTheOpenAheadIsTheOneAsked) {
  constexpr const char* kServer = "PRINTER_TOOLS_TEST_LATER_SERVER";
  std::optional<GeneratedQueues> daemon;
  ASSERT_TRUE(nameDaemonForChild(daemon, kServer, 2));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        openAheadOn("/nonexistent/printer-tools-test.sock");
        if (!libcupsLoadedWithin20s()) std::_Exit(4);
        const winspool::EnumResult before =
            winspool::enumeratePrinters(PRINTER_ENUM_LOCAL, nullptr, 4);
        setenv("CUPS_SERVER", std::getenv(kServer), 1);
        winspool::installSystemSpooler();
        const winspool::EnumResult after =
            winspool::enumeratePrinters(PRINTER_ENUM_LOCAL, nullptr, 4);
        std::fprintf(stderr, "before: %lu, after: %lu queues\n",
                     static_cast<unsigned long>(before.error),
                     static_cast<unsigned long>(after.records<PRINTER_INFO_4W>().size()));
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "before: " + std::to_string(RPC_S_SERVER_UNAVAILABLE) + ", after: 2 queues\n");
  unsetenv(kServer);
}

}  // namespace
