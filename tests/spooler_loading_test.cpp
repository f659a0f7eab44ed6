// A tool that has not asked the spooler anything yet has not loaded libcups.
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/Library.h"
#include "platform/winspool/winspool.h"

#include <gtest/gtest.h>

#include <QByteArray>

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

}  // namespace
