// The backend against a server that misbehaves in every way the fixture can: each case ends
// within the exchange's bound, with the expected code or with the good printers listed.
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/Exchange.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/HostileServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace cupstest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void useServer(const HostileServer& server) {
  setenv("CUPS_SERVER", server.socket().c_str(), 1);
  winspool::installSystemSpooler();
}

// Sends an IPP answer, or whatever bytes, a piece at a time until the client stops reading.
void flood(Reply& reply, const std::string& piece) {
  while (reply.send(piece)) {
  }
}

std::string manyValues(std::size_t count, std::uint8_t tag, std::string_view name) {
  IppBytes ipp;
  ipp.printer("crowded");
  ipp.value(tag, name, "v0");
  for (std::size_t i = 1; i < count; ++i) ipp.value(tag, "", "v" + std::to_string(i));
  return ipp.end().bytes();
}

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
  const auto status = [](int code, std::string fields = {}) {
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
       RPC_S_SERVER_UNAVAILABLE,
       {},
       1,
       kNoProgress},
      {"header fields for ever",
       [](Reply& r, int) {
         r.send("HTTP/1.1 200 OK\r\n");
         flood(r, "WWW-Authenticate: Basic\r\n");
       },
       RPC_S_SERVER_UNAVAILABLE,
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
       RPC_S_SERVER_UNAVAILABLE,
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
       RPC_S_SERVER_UNAVAILABLE,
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
      {"more values than the bound",
       [](Reply& r, int) {
         r.ipp(manyValues(winspool::cups::kResponseLimits.attributes, 0x44, "x-flood"));
       },
       RPC_S_SERVER_UNAVAILABLE,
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
      EXPECT_EQ(found.needed, 0u);
    }
    EXPECT_GE(server.requests().size(), 1u);
    EXPECT_LE(server.requests().size(), c.mostRequests);
  }
}

TEST(HostileServer, QueueNamesAreEncodedOnceAndDotNamesNeverAsked) {
  HostileServer server([](Reply& r, int) { r.head(404, 0); });
  useServer(server);
  for (const char* name : {"pA", "p%41", "\xE6\x97\xA5\xE6\x9C\xAC", ".", ".."}) {
    Printer printer(name);
    EXPECT_FALSE(printer.opened());
    EXPECT_EQ(printer.error(), ERROR_INVALID_PRINTER_NAME) << name;
  }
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
  HostileServer server([](Reply& r, int) { r.ipp(IppBytes(0x0406).end().bytes()); });
  useServer(server);
  const Enumeration found = enumerate(PRINTER_ENUM_NAME, std::nullopt, 1);
  ASSERT_TRUE(found.result) << "error " << found.error;
  EXPECT_EQ(found.returned, 2u);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace cupstest
