// A tool that has not asked the spooler anything yet has not loaded libcups.
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/Library.h"
#include "platform/winspool/winspool.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

bool libcupsLoaded() { return winspool::cups::loadedLibrary() != nullptr; }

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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!libcupsLoaded() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::_Exit(libcupsLoaded() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
