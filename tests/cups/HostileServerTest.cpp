// The backend against a server that misbehaves in every way the fixture can: each case ends
// within the exchange's bound, with the expected code or with the good printers listed.
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/Bounds.h"
#include "platform/winspool/cups/ResponseLimits.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/HostileServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cups/cups.h>
#include <future>
#include <sstream>
#include <thread>

namespace cupstest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The variable belongs to the whole process and outlives the server, so each test calls this for
// its own server before the first request.
void useServer(const HostileServer& server) {
  setenv("CUPS_SERVER", server.socket().c_str(), 1);
  winspool::installSystemSpooler();
}

// Sends an IPP answer, or whatever bytes, a piece at a time until the client stops reading.
void flood(Reply& reply, const std::string& piece) {
  // The loop has no limit of its own. It ends when send() reports that the client has gone or the
  // server is stopping, so it is the backend that has to give up.
  while (reply.send(piece)) {
  }
}

// Only the first value carries the attribute's name; the empty names after it add values to the
// same attribute. A count of 3 gives v0, v1 and v2. The charset, the language, the printer's name
// and its type come on top, so the message holds four values more than count.
std::string manyValues(std::size_t count, std::uint8_t tag, std::string_view name) {
  IppBytes ipp;
  ipp.printer("crowded");
  ipp.value(tag, name, "v0");
  for (std::size_t i = 1; i < count; ++i) ipp.value(tag, "", "v" + std::to_string(i));
  return ipp.end().bytes();
}

// One misbehaviour and what the backend must make of it. The limit on requests shows whether it
// followed a redirect or kept on retrying: most cases allow one request, the 401 and 426 cases
// two.
struct Case {
  const char* what;
  HostileServer::Behaviour behaviour;
  DWORD error;  // ERROR_SUCCESS: the listing succeeds with `names`
  std::vector<std::string> names;
  std::size_t mostRequests;
  // How long the case may take: a server that stalls, or one that sends without progress.
  std::chrono::seconds within = winspool::cups::kLongestStall;
};

// A server that sends and sends without making progress is cut within one window of its first
// byte, with the guard's sampling as slack.
constexpr std::chrono::seconds kNoProgress = winspool::cups::kProgressWindow + 2s;

std::vector<Case> cases() {
  const auto status = [](int code, const std::string& fields = {}) {
    return [code, fields](Reply& r, int) { r.head(code, 0, fields); };
  };
  std::vector<Case> all = {
      {"301 moved", status(301, "Location: /elsewhere\r\n"), RPC_S_SERVER_UNAVAILABLE, {}, 1},
      {"302 found", status(302, "Location: /elsewhere\r\n"), RPC_S_SERVER_UNAVAILABLE, {}, 1},
      {"201 created", status(201), RPC_S_SERVER_UNAVAILABLE, {}, 1},
      {"204 no content", status(204), RPC_S_SERVER_UNAVAILABLE, {}, 1},
      {"500 server error", status(500), RPC_S_SERVER_UNAVAILABLE, {}, 1},
      {"401 for ever", status(401, "WWW-Authenticate: PeerCred\r\n"), ERROR_ACCESS_DENIED, {}, 2},
      {"403 forbidden", status(403), ERROR_ACCESS_DENIED, {}, 1},
      {"404 not found", status(404), ERROR_INVALID_PRINTER_NAME, {}, 1},
      {"426 for ever", status(426, "Upgrade: TLS/1.2\r\n"), RPC_S_SERVER_UNAVAILABLE, {}, 2},
      {"100 Continue for ever",
       [](Reply& r, int) { flood(r, "HTTP/1.1 100 Continue\r\n\r\n"); },
       ERROR_TIMEOUT,
       {},
       1,
       kNoProgress},
      {"header fields for ever",
       [](Reply& r, int) {
         r.send("HTTP/1.1 200 OK\r\n");
         flood(r, "WWW-Authenticate: Basic\r\n");
       },
       ERROR_TIMEOUT,
       {},
       1,
       kNoProgress},
      {"one byte at a time, slowly",
       [](Reply& r, int) {
         const std::string ipp = IppBytes().printer("slow").end().bytes();
         r.head(200, static_cast<long long>(ipp.size()));
         for (const char c : ipp) {
           if (!r.send(std::string_view(&c, 1))) return;
           std::this_thread::sleep_for(1s);
         }
       },
       ERROR_TIMEOUT,
       {},
       1,
       kNoProgress},
      {"collections nested 10,000 deep",
       [](Reply& r, int) {
         IppBytes ipp;
         ipp.printer("deep").value(0x34, "media-col", "");
         for (int i = 0; i < 10000; ++i) ipp.value(0x4A, "", "member").value(0x34, "", "");
         r.ipp(ipp.end().bytes());
       },
       ERROR_MESSAGE_EXCEEDS_MAX_SIZE,
       {},
       1},
      {"a collection, skipped",
       [](Reply& r, int) {
         IppBytes ipp;
         ipp.printer("with-collection").value(0x34, "media-col", "");
         ipp.value(0x4A, "", "printer-name").value(0x42, "", "inner").value(0x37, "", "");
         r.ipp(ipp.value(0x41, "printer-info", "outer").end().bytes());
       },
       ERROR_SUCCESS,
       {"with-collection"},
       1},
      {"a million distinct values",
       [](Reply& r, int) { r.ipp(manyValues(1'000'000, 0x44, "printer-state-reasons")); },
       ERROR_SUCCESS,
       {"crowded"},
       1},
      // Four values come before the flood's: the operation group's two, the printer's name
      // and type.
      {"values up to the bound",
       [](Reply& r, int) {
         r.ipp(manyValues(winspool::cups::kResponseLimits.values - 4, 0x44, "x-flood"));
       },
       ERROR_SUCCESS,
       {"crowded"},
       1},
      {"a value past the bound",
       [](Reply& r, int) {
         r.ipp(manyValues(winspool::cups::kResponseLimits.values - 3, 0x44, "x-flood"));
       },
       ERROR_MESSAGE_EXCEEDS_MAX_SIZE,
       {},
       1},
      {"bad values among good printers",
       [](Reply& r, int) {
         IppBytes ipp;
         ipp.printer("first");
         ipp.printer("long-info").value(0x41, "printer-info", std::string(65535, 'i'));
         ipp.printer("short-type").value(0x23, "printer-type", "abc");
         ipp.printer("text-type").value(0x41, "printer-type", "remote");
         ipp.printer("bad-boolean").value(0x22, "printer-is-shared", std::string("\x02", 1));
         ipp.printer("..");
         ipp.printer(std::string(200, 'n'));
         ipp.group(0x04).integer(0x23, "printer-type", 0);  // no name
         ipp.group(0x04).integer(0x21, "printer-name", 7);  // a name of the wrong syntax
         ipp.group(0x04).value(0x36, "printer-name",
                               std::string("\x00\x02"
                                           "en\x00\x03"
                                           "odd",
                                           9));
         r.ipp(ipp.printer("last").end().bytes());
       },
       ERROR_SUCCESS,
       {"first", "long-info", "short-type", "text-type", "bad-boolean", "odd", "last"},
       1},
      {"cut short",
       [](Reply& r, int) {
         const std::string ipp = IppBytes().printer("cut").end().bytes();
         r.head(200, static_cast<long long>(ipp.size()) + 100);
         r.send(ipp.substr(0, ipp.size() - 3));
       },
       RPC_S_SERVER_UNAVAILABLE,
       {},
       1},
      {"a value length past the end",
       [](Reply& r, int) {
         r.ipp(IppBytes()
                   .printer("past")
                   .raw(std::string("\x41\x00\x01x\xFF\xFF"
                                    "abc",
                                    9))
                   .bytes());
       },
       RPC_S_SERVER_UNAVAILABLE,
       {},
       1},
      {"an empty body", status(200), RPC_S_SERVER_UNAVAILABLE, {}, 1},
      {"not found: no queues",
       [](Reply& r, int) { r.ipp(IppBytes(0x0406).end().bytes()); },
       ERROR_SUCCESS,
       {},
       1},
      {"no attributes at all",
       [](Reply& r, int) { r.ipp(IppBytes().end().bytes()); },
       ERROR_SUCCESS,
       {},
       1},
      {"an IPP error",
       [](Reply& r, int) { r.ipp(IppBytes(0x0500).end().bytes()); },
       ERROR_GEN_FAILURE,
       {},
       1},
  };
  return all;
}

// The listing runs on a second thread so that the test can watch the clock. The wait allows 10 s
// beyond the longest stall, while the tighter limit of each case is checked afterwards, so a late
// return is told apart from a call that hangs.
TEST(HostileServer, EveryMisbehaviourEndsWithinItsBound) {
  for (Case& c : cases()) {
    SCOPED_TRACE(c.what);
    HostileServer server(c.behaviour);
    useServer(server);
    const auto start = Clock::now();
    auto running = std::async(std::launch::async, [] { return enumerate(0x6, std::nullopt, 4); });
    const bool ended =
        running.wait_for(winspool::cups::kLongestStall + 10s) == std::future_status::ready;
    ASSERT_TRUE(ended) << "the call outlived the exchange's bound";
    const Enumeration found = running.get();
    EXPECT_LE(Clock::now() - start, c.within);
    if (c.error == ERROR_SUCCESS) {
      EXPECT_TRUE(found.result) << "error " << found.error;
      EXPECT_EQ(namesOf(found, 4), c.names);
    } else {
      EXPECT_FALSE(found.result);
      EXPECT_EQ(found.error, c.error);
      // No buffer size may be reported, or a caller could take the failure for a request to come
      // back with a larger buffer.
      EXPECT_EQ(found.needed, 0u);
    }
    // Shows that the result came from this server's answer and not from a failure before anything
    // was sent.
    EXPECT_GE(server.requests().size(), 1u);
    EXPECT_LE(server.requests().size(), c.mostRequests);
  }
}

// `count` printers, each with its name and type alone.
std::string printers(std::size_t count) {
  IppBytes ipp;
  for (std::size_t i = 0; i < count; ++i) ipp.printer("p" + std::to_string(i));
  return ipp.end().bytes();
}

TEST(HostileServer, AsManyPrintersAsTheLimitAreListedAndOneMoreIsRefused) {
  const std::size_t limit = winspool::cups::kResponseLimits.printers;
  for (const std::size_t count : {limit, limit + 1}) {
    SCOPED_TRACE(count);
    const std::string answer = printers(count);
    HostileServer server([&](Reply& r, int) { r.ipp(answer); });
    useServer(server);
    const Enumeration found = enumerate(0x6, std::nullopt, 4);
    if (count == limit) {
      ASSERT_TRUE(found.result) << "error " << found.error;
      ASSERT_EQ(found.returned, limit);
      const auto records = found.records<PRINTER_INFO_4W>();
      EXPECT_EQ(utf8(records.back().pPrinterName), "p" + std::to_string(limit - 1));
    } else {
      EXPECT_FALSE(found.result);
      EXPECT_EQ(found.error, ERROR_MESSAGE_EXCEEDS_MAX_SIZE);
    }
  }
}

// A command's answer, or one printer's, that comes at a healthy pace and never ends: no
// Content-Length, an IPP head, then a group of 1,000-byte values, 128 KiB every quarter of a
// second, 32 times the progress floor. `sent` counts the bytes of the body.
void pacedFlood(Reply& r, std::atomic<std::size_t>& sent) {
  if (!r.head(200, -1)) return;
  const std::string head = IppBytes().group(0x05).value(0x44, "x-flood", "first").bytes();
  // A further value of 1,000 bytes: its tag, no name, its length, its bytes.
  const std::string value = std::string("\x44\x00\x00\x03\xE8", 5) + std::string(1000, 'f');
  std::string piece;
  while (piece.size() < std::size_t{128} * 1024) piece += value;
  if (!r.send(head)) return;
  sent += head.size();
  while (r.send(piece)) {
    sent += piece.size();
    std::this_thread::sleep_for(250ms);
  }
}

TEST(HostileServer, OnePrintersAnswerAndACommandsAreBoundedByWhatTheyCanHold) {
  using winspool::cups::kOnePrinterBytes;
  using winspool::cups::kProgressWindow;
  // The flood passes the bound after this long; it is cut within a window of that, its bytes
  // within the bound and what the sockets hold on their way.
  constexpr auto kPassed = 250ms * (kOnePrinterBytes / (std::size_t{128} * 1024));
  IppBytes nearly;
  nearly.printer("p0").value(0x41, "x-large", "");
  while (nearly.bytes().size() + 1100 < kOnePrinterBytes)
    nearly.value(0x41, "", std::string(1000, 'l'));
  const std::string nearlyFull = nearly.end().bytes();
  ASSERT_LE(nearlyFull.size(), kOnePrinterBytes);
  const std::string onePrinter = IppBytes().printer("p0").end().bytes();
  struct Row {
    const char* what;
    bool pause;  // the answer to Pause-Printer, after the printer was opened; else the open's
    bool flood;  // else the answer that fills nearly the whole bound
  } rows[] = {
      {"an open answered with nearly the bound", false, false},
      {"an open answered by a paced flood", false, true},
      {"a pause answered by a paced flood", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::future<DWORD> running;  // declared first: the server goes, and stops sending, before
    std::atomic<std::size_t> sent{0};
    HostileServer server([&](Reply& r, int index) {
      if (row.pause && index == 0) {
        r.ipp(onePrinter);
      } else if (row.flood) {
        pacedFlood(r, sent);
      } else {
        r.ipp(nearlyFull);
      }
    });
    useServer(server);
    const auto start = Clock::now();
    running = std::async(std::launch::async, [&] {
      Printer printer("p0", PRINTER_ALL_ACCESS);
      if (!printer.opened() || !row.pause)
        return printer.opened() ? ERROR_SUCCESS : printer.error();
      return SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_PAUSE) ? ERROR_SUCCESS
                                                                              : GetLastError();
    });
    ASSERT_EQ(running.wait_for(kPassed + kProgressWindow + 10s), std::future_status::ready)
        << "the flood went on; " << sent << " bytes sent";
    const DWORD error = running.get();
    if (!row.flood) {
      EXPECT_EQ(error, ERROR_SUCCESS);
      continue;
    }
    EXPECT_EQ(error, ERROR_MESSAGE_EXCEEDS_MAX_SIZE);
    EXPECT_LE(Clock::now() - start, kPassed + kProgressWindow);
    EXPECT_LE(sent, 2 * kOnePrinterBytes);
    EXPECT_EQ(server.requests().size(), row.pause ? 2u : 1u);
  }
}

// A real answer: `count` printers named p0, p1, ... with a printer-info of `textBytes` each;
// `remote` marks p0 as a remote queue.
std::string realAnswer(std::size_t count, std::size_t textBytes, bool remote = false) {
  IppBytes ipp;
  const std::string text(textBytes, 't');
  for (std::size_t i = 0; i < count; ++i) {
    ipp.group(0x04).value(0x42, "printer-name", "p" + std::to_string(i));
    ipp.integer(0x23, "printer-type", remote && i == 0 ? CUPS_PRINTER_REMOTE : 0);
    ipp.value(0x41, "printer-info", text);
  }
  return ipp.end().bytes();
}

// Sends `bytes` at about `perSecond`, a quarter of it every quarter of a second.
void sendAtRate(Reply& r, std::string_view bytes, std::size_t perSecond) {
  // At 64 KiB/s this is 16,384 bytes every 250 ms. The rate must be at least 4, since a step of 0
  // would never advance.
  const std::size_t piece = perSecond / 4;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!r.send(bytes.substr(at, piece))) return;
    std::this_thread::sleep_for(250ms);
  }
}

// Sends each byte of `bytes` two seconds after the one before.
void trickle(Reply& r, std::string_view bytes) {
  // The answer used with this has 140 bytes and would need over four and a half minutes, far
  // beyond the 7 s its cases allow.
  for (const char c : bytes) {
    if (!r.send(std::string_view(&c, 1))) return;
    std::this_thread::sleep_for(2s);
  }
}

// Builds the head as a string instead of sending it through Reply::head(), so that a case can also
// trickle the head itself.
std::string headOf(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
         "\r\nContent-Type: application/ipp\r\n\r\n";
}

// The slow healthy server's answer: 1,400 printers with 1,000 bytes of text, some 1.4 MiB,
// which take over 20 s at 64 KiB/s.
constexpr std::size_t kSlowPrinters = 1400;

// Has a lower limit besides the upper one: the slow healthy answer must really have taken that
// long, or its success would prove nothing about long transfers. The default of 0 leaves the other
// cases without a lower limit.
struct ProgressCase {
  const char* what;
  // Starts the server and points the backend at it; the server lives as long as the result.
  std::function<std::shared_ptr<void>()> start;
  DWORD error;                  // ERROR_SUCCESS: every printer listed
  std::chrono::seconds within;  // the longest it may take
  std::chrono::seconds atLeast{0};
};

// The shared pointer to void still runs the server's own destructor, which stops its thread. It
// lets a case return a server of another type through the same function.
std::shared_ptr<void> hostile(HostileServer::Behaviour behaviour) {
  auto server = std::make_shared<HostileServer>(std::move(behaviour));
  useServer(*server);
  return server;
}

std::vector<ProgressCase> progressCases() {
  using winspool::cups::kSilence;
  return {
      {"a trickle of one byte every 2 s after the head",
       [] {
         return hostile([](Reply& r, int) {
           const std::string ipp = realAnswer(1, 10);
           if (r.send(headOf(ipp.size()))) trickle(r, ipp);
         });
       },
       ERROR_TIMEOUT, 7s},
      {"a trickle of one byte every 2 s from the head's first",
       [] {
         return hostile([](Reply& r, int) {
           const std::string ipp = realAnswer(1, 10);
           trickle(r, headOf(ipp.size()) + ipp);
         });
       },
       ERROR_TIMEOUT, 7s},
      {"a server that accepts and says nothing",
       [] {
         return hostile([](Reply& r, int) {
           while (!r.stopping()) std::this_thread::sleep_for(50ms);
         });
       },
       ERROR_TIMEOUT, kSilence + 3s},
      {"an unreachable server (a full backlog, never accepting)",
       [] {
         auto listener = std::make_shared<SilentListener>(SilentListener::Full);
         setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(listener->port())).c_str(), 1);
         winspool::installSystemSpooler();
         return listener;
       },
       RPC_S_SERVER_UNAVAILABLE, kSilence + 3s},
      {"a refusing server (nothing listens on its port any more)",
       [] {
         auto listener = std::make_shared<SilentListener>(SilentListener::Accepting);
         listener->stop();
         setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(listener->port())).c_str(), 1);
         winspool::installSystemSpooler();
         return listener;
       },
       RPC_S_SERVER_UNAVAILABLE, 5s},
      {"a healthy answer at 64 KiB/s for more than 20 s",
       [] {
         return hostile([](Reply& r, int) {
           const std::string ipp = realAnswer(kSlowPrinters, 1000);
           if (r.send(headOf(ipp.size()))) sendAtRate(r, ipp, std::size_t{64} * 1024);
         });
       },
       ERROR_SUCCESS, 60s, 20s},
  };
}

TEST(HostileServer, BoundsFollowProgress) {
  for (const ProgressCase& c : progressCases()) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<void> server = c.start();
    // Taken after the server has been set up, so that only the listing is measured.
    const auto start = Clock::now();
    auto running = std::async(std::launch::async, [] { return enumerate(0x6, std::nullopt, 4); });
    ASSERT_EQ(running.wait_for(c.within + 10s), std::future_status::ready)
        << "the call outlived its bound";
    const Enumeration found = running.get();
    const auto took = Clock::now() - start;
    EXPECT_LE(took, c.within);
    EXPECT_GE(took, c.atLeast);
    if (c.error == ERROR_SUCCESS) {
      EXPECT_TRUE(found.result) << "error " << found.error;
      // Checks the count, so an answer cut off part of the way cannot pass as a success.
      EXPECT_EQ(found.returned, kSlowPrinters);
    } else {
      EXPECT_FALSE(found.result);
      EXPECT_EQ(found.error, c.error);
    }
  }
}

// The trace's line for each exchange, as standard error shows it.
std::string tracedEnumeration(const char* setting) {
  // Without a setting the variable is removed, so a value inherited from the shell cannot switch
  // the trace on.
  if (setting != nullptr) {
    setenv("PRINTER_TOOLS_TRACE", setting, 1);
  } else {
    unsetenv("PRINTER_TOOLS_TRACE");
  }
  ::testing::internal::CaptureStderr();
  enumerate(0x6, std::nullopt, 4);
  // Removed again so that later tests in this process run without a trace.
  unsetenv("PRINTER_TOOLS_TRACE");
  return ::testing::internal::GetCapturedStderr();
}

TEST(HostileServer, TheTraceTellsEachExchangeInOneLine) {
  const std::string ipp = realAnswer(2, 10);
  {
    HostileServer server([&](Reply& r, int) { r.ipp(ipp); });
    useServer(server);
    EXPECT_EQ(tracedEnumeration(nullptr), "") << "off by default";
    EXPECT_EQ(tracedEnumeration("0"), "");
    const std::string line = tracedEnumeration("1");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    for (const std::string& part : std::vector<std::string>{
             "printer-tools: exchange server=" + server.socket() + " ",
             "operation=CUPS-Get-Printers ", "resource=/ ", "http=200 ", "ipp=0x0000 ",
             "bytes=" + std::to_string(ipp.size()) + " ", "bound=none ", "error=0\n"})
      EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    EXPECT_NE(line.find(" ms="), std::string::npos) << line;
  }
  {
    // A header's value may carry what is nobody's business: the trace never shows one.
    HostileServer server([](Reply& r, int) {
      r.head(401, 0, "WWW-Authenticate: Basic realm=\"hidden-realm\"\r\n");
    });
    useServer(server);
    const std::string line = tracedEnumeration("1");
    EXPECT_NE(line.find("http=401 "), std::string::npos) << line;
    EXPECT_NE(line.find("error=5\n"), std::string::npos) << line;
    EXPECT_EQ(line.find("hidden-realm"), std::string::npos) << line;
  }
  {
    // Credentials in a printer's URI, and the printer opened: its attributes read, their URI
    // never shown.
    const std::string withUri =
        IppBytes()
            .printer("p0")
            .value(0x45, "device-uri", "ipp://uri-user:uri-secret@host/q")
            .value(0x45, "printer-uri-supported", "ipps://uri-user:uri-secret@host/printers/p0")
            .end()
            .bytes();
    HostileServer server([&](Reply& r, int) { r.ipp(withUri); });
    useServer(server);
    setenv("PRINTER_TOOLS_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    {
      Printer printer("p0");
      EXPECT_TRUE(printer.opened()) << printer.error();
      DWORD error = 0;
      EXPECT_NE(printer.read<PRINTER_INFO_2W>(2, error), nullptr) << error;
    }
    enumerate(0x6, std::nullopt, 2);
    unsetenv("PRINTER_TOOLS_TRACE");
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_EQ(lines.find("uri-user"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("uri-secret"), std::string::npos) << lines;
  }
  // Credentials in the server's name, in both forms: the host alone is shown.
  for (const std::string given :
       {"user:secret@127.0.0.1", "user@127.0.0.1", "user:secret@127.0.0.1:9"}) {
    SCOPED_TRACE(given);
    setenv("CUPS_SERVER", given.c_str(), 1);
    winspool::installSystemSpooler();
    const std::string line = tracedEnumeration("1");
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find(" server=127.0.0.1 "), std::string::npos) << line;
    EXPECT_EQ(line.find("user"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
  {
    HostileServer server([&](Reply& r, int) {
      if (r.send(headOf(ipp.size()))) trickle(r, ipp);
    });
    useServer(server);
    const std::string line = tracedEnumeration("1");
    EXPECT_NE(line.find("bound=floor "), std::string::npos) << line;
    EXPECT_NE(line.find("error=1460\n"), std::string::npos) << line;
  }
}

// The trace's lines among what a child's terminal showed.
std::vector<std::string> traceLines(const std::string& terminal) {
  std::vector<std::string> lines;
  std::istringstream read(terminal);
  for (std::string line; std::getline(read, line);) {
    if (line.find("printer-tools: exchange ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// A name server that takes the query and never answers, as the resolver is told to wait for
// (60 s): the lookup is inside the silence bound, the call gives up at the bound while the
// lookup still holds its worker, and that worker, when its lookup comes back at last, leaves the
// call alone: the next exchange is the only one that the server sees, and the trace tells each
// once.
TEST(HostileServer, ALookupThatNeverEndsIsInsideTheSilenceBound) {
  const ChildAnswer child = runInChild([] {
    PrivateResolver resolver("timeout:20 attempts:3");
    if (!resolver.failure().empty()) return "skip " + resolver.failure();
    const std::string ipp = IppBytes().printer("p0").end().bytes();
    HostileServer server([&](Reply& r, int) { r.ipp(ipp); }, HostileServer::Listen::Tcp);
    const std::string name = "printers.never-answers.test:" + std::to_string(server.port());
    setenv("CUPS_SERVER", name.c_str(), 1);
    setenv("PRINTER_TOOLS_TRACE", "1", 1);
    winspool::installSystemSpooler();
    const auto start = Clock::now();
    const Enumeration first = enumerate(0x6, std::nullopt, 4);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const int asked = resolver.queries();
    resolver.answerFromNowOn();
    const Enumeration second = enumerate(0x6, std::nullopt, 4);
    std::ostringstream out;
    out << took.count() << ' ' << first.error << ' ' << asked << ' ' << second.result << ' '
        << namesOf(second, 4).size() << ' ' << server.requests().size();
    return out.str();
  });
  if (child.answer.starts_with("skip ")) GTEST_SKIP() << child.answer;
  ASSERT_TRUE(child.answered) << child.terminal;
  std::istringstream read(child.answer);
  long long tookMs = 0;
  DWORD firstError = 0;
  int asked = 0, secondListed = 0;
  std::size_t listed = 0, requests = 0;
  read >> tookMs >> firstError >> asked >> secondListed >> listed >> requests;
  const std::chrono::milliseconds took(tookMs);
  EXPECT_GE(asked, 1) << "the lookup asked the name server";
  EXPECT_EQ(firstError, RPC_S_SERVER_UNAVAILABLE);
  EXPECT_GE(took, winspool::cups::kSilence);
  EXPECT_LE(took, winspool::cups::kSilence + 3s);
  EXPECT_EQ(secondListed, TRUE) << "once the name server answers";
  EXPECT_EQ(listed, 1u);
  EXPECT_EQ(requests, 1u) << "the worker of the call given up sent nothing";
  const std::vector<std::string> lines = traceLines(child.terminal);
  ASSERT_EQ(lines.size(), 2u) << child.terminal;
  EXPECT_NE(lines[0].find(" http=0 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" bound=silence error=1722"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" http=200 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" bound=none error=0"), std::string::npos) << lines[1];
}

// Each request gets a 404, so all five names end with the same error and only the recorded request
// lines tell which of them were asked for.
TEST(HostileServer, QueueNamesAreEncodedOnceAndDotNamesNeverAsked) {
  HostileServer server([](Reply& r, int) { r.head(404, 0); });
  useServer(server);
  for (const char* name : {"pA", "p%41", "\xE6\x97\xA5\xE6\x9C\xAC", ".", ".."}) {
    Printer printer(name);
    EXPECT_FALSE(printer.opened());
    EXPECT_EQ(printer.error(), ERROR_INVALID_PRINTER_NAME) << name;
  }
  // Five names give three requests, as the two dot names fail before anything is sent. The percent
  // sign of p%41 becomes %25; sent as it stands, the name would decode to pA, which is another
  // queue. The Japanese name is encoded byte by byte from its UTF-8 form.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{
                                   "POST /printers/pA HTTP/1.1",
                                   "POST /printers/p%2541 HTTP/1.1",
                                   "POST /printers/%E6%97%A5%E6%9C%AC HTTP/1.1",
                               }));
}

TEST(HostileServer, ProvidersAreListedOnlyWhenTheServerAnswers) {
  {
    HostileServer server([](Reply& r, int) { r.head(500, 0); });
    useServer(server);
    const Enumeration found = enumerate(PRINTER_ENUM_NAME, std::nullopt, 1);
    EXPECT_FALSE(found.result);
    EXPECT_EQ(found.error, RPC_S_SERVER_UNAVAILABLE);
  }
  // A not-found status without any printer still counts as an answer from a working server, unlike
  // the 500 above.
  HostileServer server([](Reply& r, int) { r.ipp(IppBytes(0x0406).end().bytes()); });
  useServer(server);
  const Enumeration found = enumerate(PRINTER_ENUM_NAME, std::nullopt, 1);
  ASSERT_TRUE(found.result) << "error " << found.error;
  // Two providers are listed although the answer names no queue, so the entries do not come from
  // the printers in it.
  EXPECT_EQ(found.returned, 2u);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace cupstest
