// The CUPS backend against a private daemon, through the spooler API.
#include "platform/winapi/winerror.h"
#include "platform/winspool/cups/IppMapping.h"
#include "platform/winspool/cups/ResponseLimits.h"
#include "platform/winspool/KeptAnswer.h"
#include "tests/cups/CupsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace cupstest {
namespace {

using winspool::cups::kRemoteProvider;

// Drives the spooler calls against a private cupsd and checks their results against what the
// daemon itself reports through lpstat, libcups and its logs. The tests of this fixture share one
// daemon, so a queue, job or option that one test leaves behind is seen by the next; expected
// lists are therefore read from the daemon at run time. Request counts come from requestsOf, which
// runs an action and returns the requests the daemon logged for it. The two tests at the end start
// daemons of their own, because they need one without queues and one with a TCP listener.
class CupsSpoolerTest : public ::testing::Test {
 protected:
  // Starts the daemon once for the whole suite. A failed start does not stop the suite here; SetUp
  // finds it through running() and fails each test with a message.
  static void SetUpTestSuite() { daemon_ = std::make_unique<PrivateCups>(); }
  static void TearDownTestSuite() { daemon_.reset(); }
  // A fatal failure here makes GoogleTest skip the test body. use() is repeated for each test
  // because CUPS_SERVER belongs to the whole process, and other tests point it at their own
  // daemons.
  void SetUp() override {
    ASSERT_TRUE(daemon_->running()) << "the private cupsd did not start";
    daemon_->use();
  }

  static PrivateCups& daemon() { return *daemon_; }

  static std::vector<DaemonQueue> daemonQueues() { return daemon().described(); }

  // Takes the text between ": " and the end of the line. For "system default destination: alpha\n"
  // the colon is at 26 and the newline at 33, so it copies 33 - 26 - 2 = 5 characters from 28 on,
  // "alpha". An answer without ": " means that there is no default and gives "".
  static std::string defaultQueue() {
    const std::string line = daemon().tool("lpstat -d").output;
    const auto colon = line.find(": ");
    return colon == std::string::npos ? "" : line.substr(colon + 2, line.find('\n') - colon - 2);
  }

  static std::vector<std::string> requestsOf(const std::function<void()>& action) {
    return daemon().requestsOf(action);
  }

 private:
  static inline std::unique_ptr<PrivateCups> daemon_;
};

// The four filters are plain functions without state, so that they fit both the function pointer
// in the case table and the std::function that namesWhere takes.
bool anyQueue(const DaemonQueue&) { return true; }
bool localQueue(const DaemonQueue& q) { return !q.remote(); }
bool remoteQueue(const DaemonQueue& q) { return q.remote(); }
bool localSharedQueue(const DaemonQueue& q) { return !q.remote() && q.shared(); }

// Compares whole name lists, so a missing queue, an extra one and a different order all fail.
TEST_F(CupsSpoolerTest, EnumerationsListTheDaemonsQueuesInItsOrder) {
  struct Case {
    const char* what;
    DWORD flags;
    std::optional<std::u16string> name;
    DWORD level;
    bool (*wanted)(const DaemonQueue&);
  };
  // The raw flags are sums of the winspool ones: 0x6 is local (0x2) plus connections (0x4), and
  // 0x22 is local plus shared (0x20). With PRINTER_ENUM_NAME the name selects the provider, and a
  // null name at level 2 means the local queues.
  const Case cases[] = {
      {"local", PRINTER_ENUM_LOCAL, std::nullopt, 2, localQueue},
      {"connections", PRINTER_ENUM_CONNECTIONS, std::nullopt, 4, remoteQueue},
      {"local and connections, level 4", 0x6, std::nullopt, 4, anyQueue},
      {"local and connections, level 5", 0x6, std::nullopt, 5, anyQueue},
      {"local and connections, level 1", 0x6, std::nullopt, 1, anyQueue},
      {"local and shared", 0x22, std::nullopt, 4, localSharedQueue},
      {"by name, null name, level 2", PRINTER_ENUM_NAME, std::nullopt, 2, localQueue},
      {"local provider", PRINTER_ENUM_NAME, std::u16string(kLocalProvider), 1, localQueue},
      {"remote provider", PRINTER_ENUM_NAME, std::u16string(kRemoteProvider), 1, remoteQueue},
  };
  const std::vector<DaemonQueue> queues = daemonQueues();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> expected = namesWhere(queues, c.wanted);
    // An empty expectation would also match an enumeration that wrongly finds nothing, so each
    // case needs at least one queue in the fixture.
    ASSERT_FALSE(expected.empty()) << "the fixture has no such queue";
    const Enumeration found = enumerate(c.flags, c.name, c.level);
    ASSERT_TRUE(found.result) << "error " << found.error;
    EXPECT_EQ(namesOf(found, c.level), expected);
  }
}

// At level 1 a null name lists the providers instead of printers. Each returned name is then
// passed back as it came, which proves that a caller can walk from the provider list down to the
// queues.
TEST_F(CupsSpoolerTest, ProviderListStartsWithTheLocalProviderAndEachProviderLists) {
  const Enumeration found = enumerate(PRINTER_ENUM_NAME, std::nullopt, 1);
  ASSERT_TRUE(found.result) << "error " << found.error;
  const std::vector<std::string> providers = namesOf(found, 1);
  ASSERT_EQ(providers.size(), 2u);
  // "Providor" is the spelling Windows itself uses, and callers compare against it. The next test
  // shows that the spelling "Provider" is refused.
  EXPECT_EQ(providers[0], "Windows NT Local Print Providor");
  const std::vector<DaemonQueue> queues = daemonQueues();
  // In the order of the providers, local first and remote second. The size check above keeps the
  // index in the loop below within these two entries.
  const std::vector<std::string> listedBy[] = {namesWhere(queues, localQueue),
                                               namesWhere(queues, remoteQueue)};
  for (std::size_t i = 0; i < providers.size(); ++i) {
    SCOPED_TRACE(providers[i]);
    const Enumeration printers = enumerate(PRINTER_ENUM_NAME, utf16(providers[i]), 1);
    ASSERT_TRUE(printers.result) << "error " << printers.error;
    EXPECT_EQ(namesOf(printers, 1), listedBy[i]);
  }
}

// Provider names must match exactly: another spelling, another case, and even the name of an
// existing queue are refused. An empty name is an error too, unlike a null one, which lists.
// Nothing needed tells the caller that a larger buffer would not help.
TEST_F(CupsSpoolerTest, UnknownProviderNameFailsWithNothingNeeded) {
  for (const std::u16string name :
       {u"Windows NT Local Print Provider", u"windows nt local print providor",
        u"Windows NT Remote Printers", u"", u"alpha"}) {
    SCOPED_TRACE(utf8(name.c_str()));
    for (const DWORD level : {1u, 2u}) {
      const Enumeration found = enumerate(PRINTER_ENUM_NAME, name, level);
      EXPECT_FALSE(found.result);
      EXPECT_EQ(found.needed, 0u);
      EXPECT_EQ(found.error, ERROR_INVALID_NAME);
    }
  }
}

// The server part of a device URI: "ipp://host:port/..." gives "host".
std::string hostOf(const std::string& uri) {
  const auto start = uri.find("://") + 3;
  return uri.substr(start, uri.find_first_of(":/", start) - start);
}

// Checks one level 2 record against the daemon's attributes. The listing and the single read both
// go through here, so the two ways to a record are held to the same values. It uses EXPECT
// throughout, so that one run reports every wrong field. utf8() turns a null pointer into "", so
// fields that must be null are compared as pointers.
void expectDaemonValues(const PRINTER_INFO_2W& p, const DaemonQueue& q,
                        const std::string& byDefault, int jobs) {
  EXPECT_EQ(utf8(p.pPrinterName), q.name);
  if (q.remote()) {
    // A remote queue's server is written the Windows way, with two leading backslashes: the host
    // "host" gives \\host.
    EXPECT_EQ(utf8(p.pServerName), "\\\\" + hostOf(q["device-uri"]));
  } else {
    EXPECT_EQ(p.pServerName, nullptr);
  }
  if (q.shared()) {
    EXPECT_EQ(utf8(p.pShareName), q.name);
  } else {
    EXPECT_EQ(p.pShareName, nullptr);
  }
  EXPECT_EQ(utf8(p.pPortName), q["device-uri"]);
  EXPECT_EQ(utf8(p.pDriverName), q["printer-make-and-model"]);
  EXPECT_EQ(utf8(p.pComment), q["printer-info"]);
  EXPECT_EQ(utf8(p.pLocation), q["printer-location"]);
  EXPECT_EQ(p.pPrintProcessor, nullptr);
  EXPECT_EQ(p.pDatatype, nullptr);
  EXPECT_EQ(p.pParameters, nullptr);
  // libcups reports a queue's job-priority-default option under the name job-priority, as text, so
  // the number is converted before the comparison.
  EXPECT_EQ(std::to_string(p.DefaultPriority), q["job-priority"]);
  EXPECT_EQ(p.Priority, p.DefaultPriority);
  EXPECT_EQ(p.StartTime, 0u);
  EXPECT_EQ(p.UntilTime, 0u);
  EXPECT_EQ(p.cJobs, static_cast<DWORD>(jobs));

  // Builds the complete expected value and compares it whole, so a bit too many fails as well as a
  // missing one. A local, shared default queue must have exactly LOCAL, SHARED and DEFAULT.
  DWORD attributes = q.remote() ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL;
  if (q.shared()) attributes |= PRINTER_ATTRIBUTE_SHARED;
  if (q.name == byDefault) attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  if (q.temporary()) attributes |= PRINTER_ATTRIBUTE_HIDDEN;
  EXPECT_EQ(p.Attributes, attributes);

  EXPECT_EQ((p.Status & PRINTER_STATUS_PAUSED) != 0, q.paused());
  // In IPP, printer-state 5 is stopped and 4 is processing. A paused queue is stopped as well, so
  // it counts as an error only when it stopped without a pause. Each bit is tested by itself;
  // other status bits are not looked at.
  EXPECT_EQ((p.Status & PRINTER_STATUS_ERROR) != 0, q["printer-state"] == "5" && !q.paused());
  EXPECT_EQ((p.Status & PRINTER_STATUS_PRINTING) != 0, q["printer-state"] == "4");
}

TEST_F(CupsSpoolerTest, Level2FieldsAreTheDaemonsValues) {
  // A job waits in the paused queue, and one queue has a priority of its own.
  ASSERT_EQ(daemon().tool("lp -d gamma /etc/hostname").status, 0);
  // Gives one queue a priority that differs from the usual one; otherwise a constant in
  // DefaultPriority could pass.
  ASSERT_EQ(daemon().tool("lpadmin -p beta -o job-priority-default=70").status, 0);

  const std::vector<DaemonQueue> queues = daemonQueues();
  const std::string byDefault = defaultQueue();
  // Without a default queue no record would be expected to carry the DEFAULT bit, and that check
  // would prove nothing.
  ASSERT_FALSE(byDefault.empty());
  const Enumeration found = enumerate(0x6, std::nullopt, 2);
  ASSERT_TRUE(found.result) << "error " << found.error;
  const auto records = found.records<PRINTER_INFO_2W>();
  ASSERT_EQ(records.size(), queues.size());
  for (std::size_t i = 0; i < queues.size(); ++i) {
    SCOPED_TRACE(queues[i].name);
    // Asked once and used for both records of the queue. The job sent above stays in the paused
    // queue, so at least one count is not zero.
    const int jobs = daemon().jobCount(queues[i].name);
    expectDaemonValues(records[i], queues[i], byDefault, jobs);

    Printer printer(queues[i].name);
    ASSERT_TRUE(printer.opened()) << "error " << printer.error();
    DWORD error = 0;
    const auto* read = printer.read<PRINTER_INFO_2W>(2, error);
    ASSERT_NE(read, nullptr) << "error " << error;
    expectDaemonValues(*read, queues[i], byDefault, jobs);
  }
}

// The level 1 description joins name, driver and location with commas. The commas stay when a part
// is empty: a queue "alpha" without driver and location would give "alpha,,".
TEST_F(CupsSpoolerTest, Level1RecordsDescribeNameDriverAndLocation) {
  const std::vector<DaemonQueue> queues = daemonQueues();
  const Enumeration found = enumerate(0x6, std::nullopt, 1);
  ASSERT_TRUE(found.result) << "error " << found.error;
  const auto records = found.records<PRINTER_INFO_1W>();
  ASSERT_EQ(records.size(), queues.size());
  for (std::size_t i = 0; i < queues.size(); ++i) {
    const DaemonQueue& q = queues[i];
    SCOPED_TRACE(q.name);
    EXPECT_EQ(utf8(records[i].pName), q.name);
    EXPECT_EQ(utf8(records[i].pDescription),
              q.name + "," + q["printer-make-and-model"] + "," + q["printer-location"]);
    EXPECT_EQ(utf8(records[i].pComment), q["printer-info"]);
  }
}

// Each level asks for its own attributes only; what two levels share must still agree.
TEST_F(CupsSpoolerTest, EveryLevelAgreesWithLevel2) {
  // Four separate questions to the daemon, matched by index below, so the queues must not change
  // between them. The size checks come before any indexing.
  const Enumeration full = enumerate(0x6, std::nullopt, 2);
  const Enumeration one = enumerate(0x6, std::nullopt, 1);
  const Enumeration four = enumerate(0x6, std::nullopt, 4);
  const Enumeration five = enumerate(0x6, std::nullopt, 5);
  ASSERT_TRUE(full.result && one.result && four.result && five.result);
  const auto l2 = full.records<PRINTER_INFO_2W>();
  ASSERT_EQ(one.returned, l2.size());
  ASSERT_EQ(four.returned, l2.size());
  ASSERT_EQ(five.returned, l2.size());
  for (std::size_t i = 0; i < l2.size(); ++i) {
    const std::string name = utf8(l2[i].pPrinterName);
    SCOPED_TRACE(name);
    const PRINTER_INFO_1W& r1 = one.records<PRINTER_INFO_1W>()[i];
    EXPECT_EQ(utf8(r1.pName), name);
    EXPECT_EQ(utf8(r1.pComment), utf8(l2[i].pComment));
    const PRINTER_INFO_4W& r4 = four.records<PRINTER_INFO_4W>()[i];
    EXPECT_EQ(utf8(r4.pPrinterName), name);
    // utf8() gives "" for null and for an empty string alike, so whether the pointer is null is
    // compared separately.
    EXPECT_EQ(r4.pServerName == nullptr, l2[i].pServerName == nullptr);
    EXPECT_EQ(utf8(r4.pServerName), utf8(l2[i].pServerName));
    EXPECT_EQ(r4.Attributes, l2[i].Attributes);
    const PRINTER_INFO_5W& r5 = five.records<PRINTER_INFO_5W>()[i];
    EXPECT_EQ(utf8(r5.pPrinterName), name);
    EXPECT_EQ(utf8(r5.pPortName), utf8(l2[i].pPortName));
    EXPECT_EQ(r5.Attributes, l2[i].Attributes);

    Printer printer(name);
    ASSERT_TRUE(printer.opened()) << "error " << printer.error();
    DWORD error = 0;
    // Level 6 holds only the status and is read through an open printer here, so it is compared
    // with the Status of the same queue in the level 2 listing.
    const auto* status = printer.read<PRINTER_INFO_6>(6, error);
    ASSERT_NE(status, nullptr) << "error " << error;
    EXPECT_EQ(status->dwStatus, l2[i].Status);
    // read() replaces the printer's buffer, so `status` must not be used from here on.
    const auto* brief = printer.read<PRINTER_INFO_1W>(1, error);
    ASSERT_NE(brief, nullptr) << "error " << error;
    EXPECT_EQ(utf8(brief->pDescription), utf8(r1.pDescription));
  }
}

// Counts what a single call costs. The enumeration passes no buffer and only asks for the size;
// its result does not matter here, only that it sent one CUPS-Get-Printers. Opening a printer asks
// for that one queue instead of the whole list.
TEST_F(CupsSpoolerTest, EveryRequestOfACallIsOne) {
  for (const DWORD level : {1u, 2u, 4u, 5u}) {
    SCOPED_TRACE(level);
    DWORD needed = 0, returned = 0;
    const auto requests =
        requestsOf([&] { EnumPrintersW(0x6, nullptr, level, nullptr, 0, &needed, &returned); });
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("CUPS-Get-Printers"), std::string::npos) << requests[0];
  }
  const auto opening = requestsOf([] { Printer printer("alpha"); });
  ASSERT_EQ(opening.size(), 1u);
  EXPECT_NE(opening[0].find("Get-Printer-Attributes"), std::string::npos) << opening[0];
}

// Opening a printer and reading it with a sized query are several spooler calls, yet the daemon
// may see one request only. The read therefore has to be served from the answer that the open
// received.
TEST_F(CupsSpoolerTest, EachLookAtAPrinterCostsOneRequest) {
  const auto countOf = [](const std::vector<std::string>& requests, const std::string& what) {
    return std::count_if(requests.begin(), requests.end(), [&](const std::string& line) {
      return line.find(what) != std::string::npos;
    });
  };
  // A selection in the detail viewers, and the pause detection: the open and its sized query.
  for (const DWORD level : {1u, 2u, 6u}) {
    SCOPED_TRACE(level);
    const auto requests = requestsOf([&] {
      Printer printer("alpha");
      DWORD error = 0;
      // Only the success of the read matters, so BYTE stands in for the record type of whichever
      // level is being read.
      EXPECT_NE(printer.read<BYTE>(level, error), nullptr) << "error " << error;
    });
    EXPECT_EQ(requests.size(), 1u) << testing::PrintToString(requests);
    EXPECT_EQ(countOf(requests, "Get-Printer-Attributes"), 1);
  }
  // A pause: one lookup and the control request, with its authentication round.
  ASSERT_EQ(daemon().tool("lpadmin -p counted -E -v file:///dev/null").status, 0);
  // Uses a queue made for this purpose, so that no queue of the fixture stays paused for later
  // tests.
  const auto pausing = requestsOf([] {
    Printer printer("counted", PRINTER_ALL_ACCESS);
    EXPECT_TRUE(SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_PAUSE))
        << "error " << GetLastError();
  });
  EXPECT_EQ(countOf(pausing, "Get-Printer-Attributes"), 1) << testing::PrintToString(pausing);
  // The daemon may refuse the first attempt and ask for authentication, after which the client
  // sends it again. Both attempts are logged, so one or two lines are right.
  EXPECT_GE(countOf(pausing, "Pause-Printer"), 1);
  EXPECT_LE(countOf(pausing, "Pause-Printer"), 2);
  ASSERT_EQ(daemon().tool("lpadmin -x counted").status, 0);
}

// A sized query calls EnumPrintersW twice, first for the size and then for the data, and the
// second call must not ask the daemon again. A new query has to ask, however: the queue added
// below must appear even though another listing was made just before.
TEST_F(CupsSpoolerTest, SizedQueryCostsOneRequestAndTheNextSeesNewQueues) {
  for (const DWORD level : {2u, 4u, 5u}) {
    SCOPED_TRACE(level);
    Enumeration found;
    const auto requests = requestsOf([&] { found = enumerate(0x6, std::nullopt, level); });
    ASSERT_TRUE(found.result) << "error " << found.error;
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("CUPS-Get-Printers"), std::string::npos) << requests[0];
  }
  ASSERT_EQ(daemon().tool("lpadmin -p newcomer -E -v file:///dev/null").status, 0);
  const std::vector<std::string> names = namesOf(enumerate(0x6, std::nullopt, 4), 4);
  EXPECT_NE(std::find(names.begin(), names.end(), "newcomer"), names.end());
  ASSERT_EQ(daemon().tool("lpadmin -x newcomer").status, 0);
}

// Checks each change on both sides: in the daemon's own attributes and through the handle that
// made it. The handle's reads must show the new state, not the answer received when the printer
// was opened.
TEST_F(CupsSpoolerTest, PauseAndResumeReachTheDaemon) {
  ASSERT_EQ(daemon().tool("lpadmin -p pausable -E -v file:///dev/null").status, 0);
  Printer printer("pausable", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(printer.opened()) << "error " << printer.error();
  DWORD error = 0;

  ASSERT_TRUE(SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_PAUSE))
      << "error " << GetLastError();
  // The outer parentheses are needed because the preprocessor would take the comma inside the
  // braces as a separator of macro arguments.
  EXPECT_TRUE((DaemonQueue{"pausable", daemon().attributes("pausable")}.paused()));
  const auto* paused = printer.read<PRINTER_INFO_6>(6, error);
  ASSERT_NE(paused, nullptr) << "error " << error;
  // The whole status is compared, so a paused queue must not report an error as well.
  EXPECT_EQ(paused->dwStatus, PRINTER_STATUS_PAUSED);

  ASSERT_TRUE(SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_RESUME))
      << "error " << GetLastError();
  EXPECT_FALSE((DaemonQueue{"pausable", daemon().attributes("pausable")}.paused()));
  const auto* resumed = printer.read<PRINTER_INFO_6>(6, error);
  ASSERT_NE(resumed, nullptr) << "error " << error;
  EXPECT_EQ(resumed->dwStatus, 0u);
}

// A printer opened without asking for access rights may be read but not controlled. The refusal
// has to come from the access kept with the handle, before anything is sent.
TEST_F(CupsSpoolerTest, PauseWithoutAdministerAccessAsksNothing) {
  Printer printer("alpha");
  ASSERT_TRUE(printer.opened()) << "error " << printer.error();
  // Starts with the opposite of the expected result, so a call that never ran cannot pass.
  BOOL result = TRUE;
  DWORD error = 0;
  const auto requests = requestsOf([&] {
    result = SetPrinterW(printer.handle(), 0, nullptr, PRINTER_CONTROL_PAUSE);
    // Read inside the action, because requestsOf sends its closing marker request afterwards, and
    // that could change the last error.
    error = GetLastError();
  });
  EXPECT_FALSE(result);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE((DaemonQueue{"alpha", daemon().attributes("alpha")}.paused()));
}

TEST_F(CupsSpoolerTest, TemporaryQueueIsHiddenAndItsFailureIsNoPause) {
  // Stopped while the daemon waits for its printer, without a pause.
  const TemporaryQueue ephemeral(daemon(), "ephemeral");
  // The object must live until the end of the test: the queue exists only as long as its silent
  // printer does.
  ASSERT_TRUE(ephemeral.listed());
  DaemonQueue queue{"ephemeral", {}};
  // The state can change a little after the queue is listed, so this polls up to 100 times at 100
  // ms, about 10 s. The attributes start empty, so the first pass always fetches them.
  for (int i = 0; i < 100 && queue["printer-state"] != "5"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    queue.attributes = daemon().attributes("ephemeral");
  }
  // These three conditions make the case: a temporary queue that is stopped but not paused.
  // Without them the checks below would test something else.
  ASSERT_TRUE(queue.temporary());
  ASSERT_EQ(queue["printer-state"], "5");
  ASSERT_FALSE(queue.paused());

  const Enumeration found = enumerate(0x6, std::nullopt, 4);
  ASSERT_TRUE(found.result) << "error " << found.error;
  for (const PRINTER_INFO_4W& r : found.records<PRINTER_INFO_4W>()) {
    SCOPED_TRACE(utf8(r.pPrinterName));
    // An equality in both directions: the temporary queue must be hidden, and no other queue may
    // be.
    EXPECT_EQ((r.Attributes & PRINTER_ATTRIBUTE_HIDDEN) != 0, utf8(r.pPrinterName) == "ephemeral");
  }
  Printer printer("ephemeral");
  ASSERT_TRUE(printer.opened()) << "error " << printer.error();
  DWORD error = 0;
  const auto* status = printer.read<PRINTER_INFO_6>(6, error);
  ASSERT_NE(status, nullptr) << "error " << error;
  // The mask keeps the two bits in question, so ERROR must be set and PAUSED clear, whatever else
  // the status says.
  EXPECT_EQ(status->dwStatus & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR),
            PRINTER_STATUS_ERROR);
}

// The names must reach the daemon correctly escaped in the printer URI. If the percent sign of
// "p%41" were sent as it is, it would decode to "pA", which is another queue of the list; the
// comparison of the comments would then show the wrong queue.
TEST_F(CupsSpoolerTest, NamesWithReservedAndNonAsciiCharactersAddressTheirOwnQueue) {
  std::vector<std::string> names = {"a=b", "p%41", "pA", "プリンタ"};
  for (const std::string& listed : daemon().queues()) {
    // 127 bytes is the longest queue name CUPS accepts. The fixture must have exactly one of that
    // length to bring the list to five; the next test covers 128.
    if (listed.size() == 127) names.push_back(listed);
  }
  ASSERT_EQ(names.size(), 5u) << "the fixture has no queue of 127 bytes";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const DaemonQueue q{name, daemon().attributes(name)};
    ASSERT_FALSE(q["printer-info"].empty()) << "not a queue of the fixture";
    Printer printer(name);
    ASSERT_TRUE(printer.opened()) << "error " << printer.error();
    DWORD error = 0;
    const auto* record = printer.read<PRINTER_INFO_2W>(2, error);
    ASSERT_NE(record, nullptr) << "error " << error;
    EXPECT_EQ(utf8(record->pPrinterName), name);
    EXPECT_EQ(utf8(record->pComment), q["printer-info"]);
  }
}

// Such names must fail locally. Characters like '/', '?' and '#' have a meaning in a URI, so a
// name containing them could address some other resource of the daemon.
TEST_F(CupsSpoolerTest, NamesCupsCannotHaveAreRefusedBeforeAnyRequest) {
  // A surrogate without its partner has no valid UTF-8 form. It is written directly as UTF-16,
  // since utf16() starts from UTF-8 text.
  const std::u16string unpaired = u"alpha\xD800";
  std::vector<std::u16string> names = {unpaired, u"", std::u16string(128, u'x')};
  for (const char* name : {"alpha/../beta", "../admin", "alpha?x=1", "alpha#x", "al pha", "al\tpha",
                           "al\npha", "alpha\x7f", "al\\pha", "al'pha", "al\"pha"})
    names.push_back(utf16(name));
  for (const std::u16string& name : names) {
    SCOPED_TRACE(utf8(name.c_str()));
    // OpenPrinterW takes a pointer to writable text, so it gets a copy of the constant name.
    std::u16string argument = name;
    // Starts as a value that is not null, to show that the failing call itself clears the handle.
    HANDLE handle = reinterpret_cast<HANDLE>(1);
    BOOL result = TRUE;
    DWORD error = 0;
    const auto requests = requestsOf([&] {
      result = OpenPrinterW(argument.data(), &handle, nullptr);
      error = GetLastError();
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(error, ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(handle, nullptr);
    // The message is evaluated only when the check fails, and then there is a first request to
    // show.
    EXPECT_TRUE(requests.empty()) << requests.front();
  }
}

// Covers both moments at which a queue can vanish: "doomed" goes between the listing and the open,
// "held" while a handle to it is open. Both must end in the same error.
TEST_F(CupsSpoolerTest, QueueRemovedAfterListingCannotBeOpened) {
  ASSERT_EQ(daemon().tool("lpadmin -p doomed -E -v file:///dev/null").status, 0);
  ASSERT_EQ(daemon().tool("lpadmin -p held -E -v file:///dev/null").status, 0);
  const Enumeration found = enumerate(0x6, std::nullopt, 4);
  const std::vector<std::string> names = namesOf(found, 4);
  ASSERT_NE(std::find(names.begin(), names.end(), "doomed"), names.end());
  Printer held("held", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(held.opened()) << "error " << held.error();

  ASSERT_EQ(daemon().tool("lpadmin -x doomed").status, 0);
  ASSERT_EQ(daemon().tool("lpadmin -x held").status, 0);

  Printer doomed("doomed");
  EXPECT_FALSE(doomed.opened());
  EXPECT_EQ(doomed.error(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(doomed.handle(), nullptr);

  // Once the open's own answer has aged, a query asks the daemon again.
  std::this_thread::sleep_for(winspool::KeptAnswer::kMaxAge);
  // Starts at 1 to show that the failing call writes the zero. A missing queue must not look like
  // a buffer that is too small, or the caller would try again with a larger one.
  DWORD needed = 1;
  EXPECT_FALSE(GetPrinterW(held.handle(), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(needed, 0u);
  EXPECT_FALSE(SetPrinterW(held.handle(), 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

// The daemon's own answers, read by the layer's reader as they came, and kept in the build
// folder as the fuzz target's seeds.
TEST_F(CupsSpoolerTest, RecordedAnswersReadAsTheDaemonsQueues) {
  using namespace winspool::cups;
  // Creates missing parent folders too, and does nothing when the folder is already there from an
  // earlier run.
  std::filesystem::create_directories(RECORDED_ANSWERS);
  // Sends one request as raw IPP, stores the answer as it came, and then gives the same bytes to
  // the reader. It returns the queue names the reader found, for the caller to compare with the
  // daemon's own list.
  const auto record = [](const std::string& name, const std::string& resource,
                         std::uint16_t operation, const std::vector<const char*>& attributes,
                         const std::string& uri) {
    std::vector<ipp::RequestAttribute> request;
    // The listing concerns no single printer, so it passes an empty URI and the request then has
    // no printer-uri.
    if (!uri.empty()) request.push_back({ipp::kUri, "printer-uri", {uri}});
    request.push_back(
        {ipp::kKeyword, "requested-attributes", {attributes.begin(), attributes.end()}});
    const std::string answer =
        daemon().answerTo(resource, ipp::encodeRequest(operation, 1, request));
    // A seed of the fuzz target: a byte that chooses the block size, then the answer.
    std::ofstream(std::string(RECORDED_ANSWERS) + "/" + name, std::ios::binary) << '\x0A' << answer;
    QueueListing listing;
    ipp::ResponseReader reader(listing, kResponseLimits);
    // The answer is fed in one piece. Accepted bytes alone could still be a message cut short, so
    // complete() is checked as well.
    EXPECT_TRUE(reader.feed(answer));
    EXPECT_TRUE(reader.complete());
    std::vector<std::string> names;
    for (const auto& queue : listing.queues()) names.push_back(utf8(queue.printerName->data()));
    return names;
  };
  for (const DWORD level : {1u, 2u, 4u, 5u}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(record("get-printers-level-" + std::to_string(level), "/", ipp::kCupsGetPrinters,
                     attributesFor(level), ""),
              daemon().queues());
  }
  // A request for one printer is posted to that printer's own resource and names it again in
  // printer-uri.
  EXPECT_EQ(record("get-printer-attributes-alpha", "/printers/alpha", ipp::kGetPrinterAttributes,
                   everyAttribute(), "ipp://localhost/printers/alpha"),
            std::vector<std::string>{"alpha"});
}

// A daemon without queues answers not-found: that is an empty spooler.
TEST(CupsEmptyDaemon, ListsNoQueuesAndBothProviders) {
  PrivateCups daemon(0, false);
  ASSERT_TRUE(daemon.running());
  daemon.use();
  for (const DWORD level : {1u, 2u, 4u, 5u}) {
    SCOPED_TRACE(level);
    // Both start at 1, so the zeros below must have been written by the call.
    DWORD needed = 1, returned = 1;
    // With nothing to return, a buffer of size 0 is large enough, so the sizing call itself
    // succeeds.
    EXPECT_TRUE(EnumPrintersW(0x6, nullptr, level, nullptr, 0, &needed, &returned))
        << "error " << GetLastError();
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
  }
  // The providers do not depend on the queues, so both are listed even here.
  const Enumeration providers = enumerate(PRINTER_ENUM_NAME, std::nullopt, 1);
  ASSERT_TRUE(providers.result) << "error " << providers.error;
  EXPECT_EQ(providers.returned, 2u);
}

// With the user's setting "encryption required", a daemon over TCP is reached through TLS on
// its own self-signed certificate.
TEST(CupsEncryption, RequiredEncryptionListsTheQueuesOverTls) {
  const int port = freeLoopbackPort();
  ASSERT_NE(port, 0);
  // Set before the constructor, because the daemon takes its log level when it starts. The debug
  // level is needed for the line about encryption that is searched for at the end.
  setenv("PRIVATE_CUPS_LOG_LEVEL", "debug", 1);
  PrivateCups daemon(port);
  unsetenv("PRIVATE_CUPS_LOG_LEVEL");
  ASSERT_TRUE(daemon.running());
  setenv("CUPS_ENCRYPTION", "Required", 1);
  daemon.use(PrivateCups::Via::Tcp);
  const Enumeration found = enumerate(0x6, std::nullopt, 4);
  // Both settings are put back before the first assertion that could leave the test early;
  // otherwise later tests would run with required encryption or against this daemon's TCP port.
  unsetenv("CUPS_ENCRYPTION");
  daemon.use();
  ASSERT_TRUE(found.result) << "error " << found.error;
  EXPECT_EQ(namesOf(found, 4), daemon.queues());
  const std::vector<std::string> log = daemon.errorLog();
  // A correct listing does not show how it was transported. Only the daemon's log proves that the
  // connection was really encrypted.
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) {
                           return line.find("Connection now encrypted") != std::string::npos;
                         }),
            log.end());
}

}  // namespace
}  // namespace cupstest
