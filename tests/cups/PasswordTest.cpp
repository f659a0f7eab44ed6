// A server that asks for a password: the installed asker is asked on the calling thread, only
// over a link that may carry one, at most kPasswordQuestions times a call, and what it answers
// is sent once per exchange and kept for the run.
#include "platform/winapi/winerror.h"
#include "platform/winspool/Password.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/HostileServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <thread>

namespace cupstest {
namespace {

using winspool::PasswordAnswer;
using winspool::PasswordQuestion;

// Exercises the password exchange below the dialog, with an asker that answers from a list. Most
// tests start a server that accepts only alice with her password, point the backend at it with
// useServer, install an Asker and open a Printer, which makes the request and calls the asker
// while it runs. They then hold the questions recorded by the Asker against the Authorization
// fields recorded by the server. Kept passwords outlast a single call, so they are wiped around
// the tests. The last test needs no server and judges socket addresses directly.
const std::string kAlice = "Basic YWxpY2U6c2VjcmV0";  // alice:secret

std::string onePrinter() { return IppBytes().printer("p0").end().bytes(); }

// Installs an asker that records its questions and answers from a list (nullopt past its end),
// and uninstalls it, and forgets what was kept, at the end of its scope.
class Asker {
 public:
  explicit Asker(std::vector<std::optional<PasswordAnswer>> answers)
      : answers_(std::move(answers)) {
    winspool::wipePasswords();
    // The lambda holds `this`, so the object must stay where it is for as long as the asker is
    // installed.
    winspool::setPasswordAsker([this](const PasswordQuestion& q) {
      questions.push_back(q);
      threads.push_back(std::this_thread::get_id());
      // The question is already stored, so the first one gives size 1 and index 0. Past the list's
      // end the answer is a cancel, which ends the exchange.
      const std::size_t i = questions.size() - 1;
      return i < answers_.size() ? answers_[i] : std::nullopt;
    });
  }
  ~Asker() {
    // Uninstalled first, since the lambda points into this object.
    winspool::setPasswordAsker(nullptr);
    winspool::wipePasswords();
  }
  std::vector<PasswordQuestion> questions;
  std::vector<std::thread::id> threads;

 private:
  std::vector<std::optional<PasswordAnswer>> answers_;
};

void useServer(const HostileServer& server) {
  // The address is set before the spooler is installed, so that the new backend starts with this
  // server.
  setenv("CUPS_SERVER", server.socket().c_str(), 1);
  winspool::installSystemSpooler();
}

std::size_t countOf(const std::vector<std::string>& all, const std::string& one) {
  return static_cast<std::size_t>(std::count(all.begin(), all.end(), one));
}

TEST(Password, TheRightPasswordIsAskedOnceAndKeptForTheRun) {
  // Both links may carry a password unencrypted: a local socket, and TCP to a loopback address.
  for (const auto on : {HostileServer::Listen::Socket, HostileServer::Listen::Tcp}) {
    SCOPED_TRACE(on == HostileServer::Listen::Socket ? "socket" : "loopback");
    HostileServer server(HostileServer::askingForPassword(
                             "alice", "secret", [](Reply& r, int) { r.ipp(onePrinter()); }),
                         on);
    useServer(server);
    Asker asker({PasswordAnswer{"alice", "secret"}});
    {
      Printer printer("p0");
      EXPECT_TRUE(printer.opened()) << printer.error();
    }
    ASSERT_EQ(asker.questions.size(), 1u);
    const PasswordQuestion& q = asker.questions[0];
    EXPECT_EQ(q.server, server.socket());
    EXPECT_EQ(q.user, cupsUser()) << "the login name is offered";
    EXPECT_EQ(q.operation, "Get-Printer-Attributes");
    EXPECT_EQ(q.queue, "p0");
    EXPECT_EQ(q.attempt, 1);
    EXPECT_EQ(asker.threads[0], std::this_thread::get_id()) << "asked on the calling thread";
    EXPECT_EQ(countOf(server.authorizations(), kAlice), 1u);
    // A later call gives the kept password without a question.
    {
      Printer printer("p0");
      EXPECT_TRUE(printer.opened()) << printer.error();
    }
    EXPECT_EQ(asker.questions.size(), 1u);
    // The server's record runs over its whole life: one field from the first open and one from
    // this, while the number of questions stays at 1.
    EXPECT_EQ(countOf(server.authorizations(), kAlice), 2u);
  }
}

TEST(Password, ARefusedPasswordAsksAgainAtMostThreeTimesInAll) {
  const PasswordAnswer wrong{"alice", "wrong"};
  // A cancel is a question that sends nothing, so the two counts can differ: "cancelled after a
  // wrong one" asks twice and sends once. "always wrong" has a fourth answer ready, which would
  // show up if the limit of three did not hold.
  struct Row {
    const char* what;
    std::vector<std::optional<PasswordAnswer>> answers;
    DWORD error;
    std::size_t questions;
    std::size_t sent;  // Authorization fields
  } rows[] = {
      {"always wrong", {wrong, wrong, wrong, wrong}, ERROR_ACCESS_DENIED, 3, 3},
      {"right the second time", {wrong, PasswordAnswer{"alice", "secret"}}, ERROR_SUCCESS, 2, 2},
      {"cancelled", {std::nullopt}, ERROR_ACCESS_DENIED, 1, 0},
      {"cancelled after a wrong one", {wrong, std::nullopt}, ERROR_ACCESS_DENIED, 2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HostileServer server(HostileServer::askingForPassword(
        "alice", "secret", [](Reply& r, int) { r.ipp(onePrinter()); }));
    useServer(server);
    Asker asker(row.answers);
    Printer printer("p0");
    EXPECT_EQ(printer.opened() ? ERROR_SUCCESS : printer.error(), row.error);
    ASSERT_EQ(asker.questions.size(), row.questions);
    for (std::size_t i = 0; i < row.questions; ++i) {
      EXPECT_EQ(asker.questions[i].attempt, static_cast<int>(i + 1));
      if (i > 0) {
        // The first question offers the login name instead, so this holds only from the second on.
        EXPECT_EQ(asker.questions[i].user, "alice") << "the name given is offered";
      }
    }
    const auto sent = server.authorizations();
    // A request without the field is recorded as an empty string. Taking those away leaves the
    // passwords sent, however many bare requests came between them.
    EXPECT_EQ(sent.size() - countOf(sent, ""), row.sent);
  }
}

TEST(Password, WithoutAnAskerNothingIsAskedNorSent) {
  // There is no Asker here to forget a password kept earlier, which would be sent without a
  // question.
  winspool::wipePasswords();
  HostileServer server(HostileServer::askingForPassword(
      "alice", "secret", [](Reply& r, int) { r.ipp(onePrinter()); }));
  useServer(server);
  Printer printer("p0");
  EXPECT_FALSE(printer.opened());
  EXPECT_EQ(printer.error(), ERROR_ACCESS_DENIED);
  // Exactly one request without credentials: the refusal is not followed by another try.
  EXPECT_EQ(server.authorizations(), std::vector<std::string>{""});
}

TEST(Password, TheTraceTellsOfThePasswordButNeverShowsIt) {
  HostileServer server(HostileServer::askingForPassword(
      "alice", "secret", [](Reply& r, int) { r.ipp(onePrinter()); }));
  useServer(server);
  // One wrong and one right answer lead the open through all three password states looked for in
  // the trace.
  Asker asker({PasswordAnswer{"alice", "wrong"}, PasswordAnswer{"alice", "secret"}});
  setenv("PRINTER_TOOLS_TRACE", "1", 1);
  ::testing::internal::CaptureStderr();
  {
    Printer printer("p0");
    EXPECT_TRUE(printer.opened());
  }
  unsetenv("PRINTER_TOOLS_TRACE");
  const std::string trace = ::testing::internal::GetCapturedStderr();
  for (const char* part :
       {" http=401 ipp=0x0000 password=wanted ", " http=401 ipp=0x0000 password=refused ",
        " http=200 ipp=0x0000 password=sent "})
    EXPECT_NE(trace.find(part), std::string::npos) << part << " in " << trace;
  // The last text is how kAlice begins. "alice:" is six bytes, which base64 writes as eight
  // characters of their own, so it would betray the wrong password's field as well.
  for (const char* secret : {"secret", "wrong", "alice", "YWxpY2U6"})
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in " << trace;
}

// The hosts of this machine are all loopback ones, so the refusal to send a password to another
// host over plain TCP is shown here on the addresses themselves.
TEST(Password, OnlyAnEncryptedOrLocalLinkCarriesAPassword) {
  const auto v4 = [](const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
  };
  const auto v6 = [](const char* text) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &a.sin6_addr);
    return a;
  };
  struct Row {
    const char* address;
    bool local;
  } rows[] = {
      {"127.0.0.1", true},     {"127.1.2.3", true},        {"10.0.0.1", false},
      {"192.168.1.10", false}, {"128.0.0.1", false},       {"0.0.0.0", false},
      {"::1", true},           {"::ffff:127.0.0.1", true}, {"::ffff:10.0.0.1", false},
      {"2001:db8::1", false},  {"fe80::1", false},         {"::", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const bool six = std::string_view(row.address).find(':') != std::string_view::npos;
    // Both forms are built for each row. inet_pton rejects text of the other family, and `peer`
    // points only at the form that matches.
    const sockaddr_in in = v4(row.address);
    const sockaddr_in6 in6 = v6(row.address);
    const sockaddr* peer =
        six ? reinterpret_cast<const sockaddr*>(&in6) : reinterpret_cast<const sockaddr*>(&in);
    EXPECT_EQ(winspool::mayCarryPassword(peer, false), row.local);
    EXPECT_TRUE(winspool::mayCarryPassword(peer, true)) << "encrypted";
  }
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  EXPECT_TRUE(winspool::mayCarryPassword(reinterpret_cast<const sockaddr*>(&un), false));
  // Without a peer address, an unencrypted link counts as one that may not carry a password.
  EXPECT_FALSE(winspool::mayCarryPassword(nullptr, false));
}

}  // namespace
}  // namespace cupstest
