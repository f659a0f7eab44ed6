// A tool's window while the CUPS backend waits for a server that does not answer, trickles or
// cannot be reached: the window goes on serving its event loop with the busy cursor, and a close
// takes it away at once; and a tool's memory while it lists a big answer.
#include "detail_viewers/QuendralUnit.h"
#include "list_tools/EbbrithUnit.h"
#include "pause_control/HalveskUnit.h"
#include "platform/vcl/Printers.h"
#include "platform/winspool/cups/CupsSpooler.h"
#include "platform/winspool/cups/Bounds.h"
#include "tests/cups/CupsTestSupport.h"
#include "tests/cups/HostileServer.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace cupstest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using winspool::cups::kSilence;

void useServer(const std::string& server) {
  setenv("CUPS_SERVER", server.c_str(), 1);
  winspool::installSystemSpooler();
}

// Says nothing to a client until it goes.
void mute(Reply& r, int) {
  while (!r.stopping()) std::this_thread::sleep_for(50ms);
}

// A head at once, then one byte of an answer every 2 s.
void trickle(Reply& r, int) {
  const std::string ipp = IppBytes().printer("slow").end().bytes();
  if (!r.head(200, static_cast<long long>(ipp.size()))) return;
  for (const char c : ipp) {
    if (!r.send(std::string_view(&c, 1))) return;
    std::this_thread::sleep_for(2s);
  }
}

// A server for one test: started by `start`, which points the backend at it.
struct Server {
  const char* what;
  std::function<std::shared_ptr<void>()> start;
  std::chrono::seconds within;  // the longest the listing may wait
};

// The trace's lines among what standard error or a child's terminal showed.
std::vector<std::string> traceLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream read(output);
  for (std::string line; std::getline(read, line);) {
    if (line.find("printer-tools: exchange ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::shared_ptr<void> hostile(HostileServer::Behaviour behaviour) {
  auto server = std::make_shared<HostileServer>(std::move(behaviour));
  useServer(server->socket());
  return server;
}

std::vector<Server> servers() {
  return {
      {"a server that says nothing", [] { return hostile(mute); }, kSilence + 3s},
      {"a trickle", [] { return hostile(trickle); }, winspool::cups::kProgressWindow + 3s},
      {"an unreachable server (a full backlog)",
       [] {
         auto listener = std::make_shared<SilentListener>(SilentListener::Full);
         useServer("127.0.0.1:" + std::to_string(listener->port()));
         return listener;
       },
       kSilence + 3s},
  };
}

class WaitingOnCups : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::SetPrinter(nullptr);
    previousPresenter_ = winapi::setMessageBoxPresenter(testsupport::recordInto(boxes));
  }
  void TearDown() override {
    winapi::setMessageBoxPresenter(std::move(previousPresenter_));
    vcl::SetPrinter(nullptr);
  }

  std::vector<testsupport::Box> boxes;

 private:
  winapi::MessageBoxPresenter previousPresenter_;
};

TEST_F(WaitingOnCups, TheWindowAnswersAtEverySecondOfTheWaitWithTheBusyCursor) {
  for (const Server& s : servers()) {
    SCOPED_TRACE(s.what);
    boxes.clear();
    const std::shared_ptr<void> server = s.start();
    QuendralUnit::TForm1 form;
    form.Show();
    QWidget* window = form.widget();
    std::vector<Clock::duration> latencies;
    bool busyCursor = false;
    // An accessibility client's question, through the event loop as one from the bus comes.
    QTimer asking;
    QObject::connect(&asking, &QTimer::timeout, window, [&] {
      const auto asked = Clock::now();
      QMetaObject::invokeMethod(
          window,
          [&, asked] {
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window))
              face->text(QAccessible::Name);
            latencies.push_back(Clock::now() - asked);
          },
          Qt::QueuedConnection);
    });
    asking.start(1s);
    QTimer::singleShot(300ms, window, [&] {
      const QCursor* cursor = QApplication::overrideCursor();
      busyCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    });
    const auto start = Clock::now();
    testsupport::press(*form.Button1);
    const auto waited = Clock::now() - start;
    asking.stop();

    EXPECT_LE(waited, s.within);
    EXPECT_GE(latencies.size(), static_cast<std::size_t>(waited / 1s) - 1) << "an answer a second";
    for (const Clock::duration latency : latencies) EXPECT_LT(latency, 500ms);
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(boxes.size(), 1u) << "the error box, once the call has ended";
  }
}

TEST_F(WaitingOnCups, ACloseDuringTheWaitEndsTheProgramAtOnceWithoutABox) {
  for (const Server& s : servers()) {
    SCOPED_TRACE(s.what);
    boxes.clear();
    const std::shared_ptr<void> server = s.start();
    vcl::TApplication application;
    QuendralUnit::TForm1* form = nullptr;
    application.CreateForm(form);
    QWidget* window = form->widget();
    bool hiddenAtOnce = false;
    Clock::time_point closed;
    QTimer::singleShot(100ms, window, [&] { testsupport::press(*form->Button1); });
    QTimer::singleShot(1500ms, window, [&] {
      window->close();
      closed = Clock::now();
      hiddenAtOnce = !window->isVisible();
    });
    QTimer::singleShot(s.within + 5s, window, [] { QCoreApplication::exit(1); });
    setenv("PRINTER_TOOLS_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    application.Run();
    const auto ended = Clock::now();
    const std::vector<std::string> lines = traceLines(::testing::internal::GetCapturedStderr());
    unsetenv("PRINTER_TOOLS_TRACE");
    EXPECT_LT(ended - closed, 500ms) << "the listing is abandoned at once";
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_TRUE(application.Terminated());
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(lines.size(), 1u) << "the exchange's line, written by the end of the program";
    EXPECT_NE(lines[0].find(" bound=abandoned error=1722"), std::string::npos) << lines[0];
  }
}

// The program ends within 2 s of a close whatever the server does; the tests allow a second
// more for a loaded machine, which a pause waited for to its own bound (10 s of silence, or the
// 5-minute backstop for an answer paced above the progress floor) cannot meet.
constexpr auto kCloseEndsWithin = 2s + 1s;

struct PauseCase {
  const char* what;
  // The answer to Pause-Printer; `closed` is set when the window has been closed.
  std::function<void(Reply&, const std::atomic<bool>& closed)> pause;
  const char* traced;  // the end of the pause's trace line
};

std::vector<PauseCase> pauseCases() {
  return {
      {"silent to the pause", [](Reply& r, const std::atomic<bool>&) { mute(r, 0); },
       " bound=grace error=1722"},
      {"20 KiB of answer every 5 s, above the progress floor",
       [](Reply& r, const std::atomic<bool>&) {
         if (!r.head(200, -1) || !r.send(IppBytes().group(0x05).bytes())) return;
         const std::string value =
             IppBytes().value(0x44, "x-slow", std::string(1000, 's')).bytes().substr(8);
         std::string piece;
         while (piece.size() < std::size_t{20} * 1024) piece += value;
         while (r.send(piece)) {
           for (int i = 0; i < 100 && !r.stopping(); ++i) std::this_thread::sleep_for(50ms);
         }
       },
       " bound=grace error=1722"},
      {"answered just after the close",
       [](Reply& r, const std::atomic<bool>& closed) {
         while (!closed && !r.stopping()) std::this_thread::sleep_for(10ms);
         std::this_thread::sleep_for(300ms);
         r.ipp(IppBytes().end().bytes());
       },
       " http=200 ipp=0x0000 "},
  };
}

TEST_F(WaitingOnCups, ACloseDuringAPauseEndsTheProgramWithinTheCommandsGrace) {
  for (const PauseCase& c : pauseCases()) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    std::atomic<bool> closed{false};
    HostileServer server([&](Reply& r, int) {
      if (r.operation() == 0x0010) return c.pause(r, closed);
      r.ipp(IppBytes().printer("p0").end().bytes());  // the listing and the open
    });
    useServer(server.socket());
    vcl::TApplication application;
    HalveskUnit::TForm1* form = nullptr;
    application.CreateForm(form);
    QWidget* window = form->widget();
    Clock::time_point closedAt;
    QTimer::singleShot(100ms, window, [&] { testsupport::press(*form->Button1); });
    QTimer::singleShot(1000ms, window, [&] {
      window->close();
      closedAt = Clock::now();
      closed = true;
    });
    QTimer::singleShot(15s, window, [] { QCoreApplication::exit(1); });
    setenv("PRINTER_TOOLS_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    application.Run();
    const auto ended = Clock::now();
    const std::vector<std::string> lines = traceLines(::testing::internal::GetCapturedStderr());
    unsetenv("PRINTER_TOOLS_TRACE");
    EXPECT_TRUE(application.Terminated());
    EXPECT_LE(ended - closedAt, kCloseEndsWithin);
    EXPECT_TRUE(boxes.empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("operation=Pause-Printer "), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(c.traced), std::string::npos) << lines.back();
  }
}

// In a child with a name server that never answers (PrivateResolver): a close during the lookup,
// and during a connect that is never accepted, ends the listing at once and writes its line.
TEST_F(WaitingOnCups, ACloseDuringALookupOrAConnectStillWritesTheTraceLine) {
  const ChildAnswer child = runInChild([] {
    PrivateResolver resolver("timeout:20 attempts:3");
    if (!resolver.failure().empty()) return "skip " + resolver.failure();
    SilentListener full(SilentListener::Full);
    setenv("PRINTER_TOOLS_TRACE", "1", 1);
    std::ostringstream out;
    for (const std::string& name :
         {std::string("printers.never-answers.test"), "127.0.0.1:" + std::to_string(full.port())}) {
      useServer(name);
      vcl::TApplication application;
      QuendralUnit::TForm1* form = nullptr;
      application.CreateForm(form);
      QWidget* window = form->widget();
      Clock::time_point closed;
      QTimer::singleShot(100ms, window, [&] { testsupport::press(*form->Button1); });
      QTimer::singleShot(1500ms, window, [&] {
        window->close();
        closed = Clock::now();
      });
      QTimer::singleShot(15s, window, [] { QCoreApplication::exit(1); });
      application.Run();
      out << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count()
          << ' ';
    }
    return out.str();
  });
  if (child.answer.starts_with("skip ")) GTEST_SKIP() << child.answer;
  ASSERT_TRUE(child.answered) << child.terminal;
  std::istringstream read(child.answer);
  long long lookupMs = -1, connectMs = -1;
  read >> lookupMs >> connectMs;
  EXPECT_LE(std::chrono::milliseconds(lookupMs), kCloseEndsWithin);
  EXPECT_LE(std::chrono::milliseconds(connectMs), kCloseEndsWithin);
  const std::vector<std::string> lines = traceLines(child.terminal);
  ASSERT_EQ(lines.size(), 2u) << child.terminal;
  EXPECT_NE(lines[0].find("server=printers.never-answers.test "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("server=127.0.0.1 "), std::string::npos) << lines[1];
  for (const std::string& line : lines)
    EXPECT_NE(line.find(" bound=abandoned error=1722"), std::string::npos) << line;
}

// What /proc tells of this process, in KiB: VmRSS, VmHWM.
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// 64 MiB of texts: 16,384 printers with four texts of 1,023 bytes each (the longest their
// syntax allows), which level 2 shows; one of the printers is remote.
constexpr std::size_t kBigPrinters = 16384;
constexpr std::size_t kBigText = 1023;

TEST_F(WaitingOnCups, ListingABigAnswerTakesLittleMoreThanTwiceItsSize) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's own memory would be measured";
  IppBytes ipp;
  const std::string text(kBigText, 't');
  for (std::size_t i = 0; i < kBigPrinters; ++i) {
    ipp.group(0x04).value(0x42, "printer-name", "p" + std::to_string(i));
    ipp.integer(0x23, "printer-type", i == kBigPrinters / 2 ? CUPS_PRINTER_REMOTE : 0);
    ipp.value(0x41, "printer-info", text).value(0x41, "printer-location", text);
    ipp.value(0x41, "printer-make-and-model", text);
    ipp.value(0x45, "device-uri", "file:///" + text.substr(8));
  }
  const std::string answer = ipp.end().bytes();
  HostileServer server([&](Reply& r, int) { r.ipp(answer); });
  useServer(server.socket());

  const ChildAnswer child = runInChild([] {
    QuendralUnit::TForm1 form;
    form.Show();
    QCoreApplication::processEvents();
    // The peak from here on: the window's own memory is what it holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS");
    testsupport::press(*form.Button1);
    std::ostringstream out;
    out << form.ListBox1->Items->Count() << ' ' << statusKiB("VmHWM") - before;
    return out.str();
  });
  ASSERT_TRUE(child.answered) << child.terminal;
  std::istringstream read(child.answer);
  long listed = 0, peakKiB = 0;
  read >> listed >> peakKiB;
  EXPECT_EQ(listed, static_cast<long>(kBigPrinters) - 1) << "the local printers: " << child.answer;
  const long answerKiB = static_cast<long>(answer.size() / 1024);
  EXPECT_LE(peakKiB, answerKiB * 5 / 2)
      << "peak " << peakKiB << " KiB for an answer of " << answerKiB << " KiB";
  RecordProperty("peak_kib", static_cast<int>(peakKiB));
  RecordProperty("answer_kib", static_cast<int>(answerKiB));
}

// The peak that a tool's press costs in its own child, in KiB, and what the press listed.
template <class Form>
std::pair<long, long> pressCost(vcl::TButton* Form::*button, long (*listed)(Form&)) {
  const ChildAnswer child = runInChild([&] {
    Form form;
    form.Show();
    QCoreApplication::processEvents();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS");
    testsupport::press(*(form.*button));
    std::ostringstream out;
    out << listed(form) << ' ' << statusKiB("VmHWM") - before;
    return out.str();
  });
  EXPECT_TRUE(child.answered) << child.terminal;
  std::istringstream read(child.answer);
  long count = -1, peakKiB = -1;
  read >> count >> peakKiB;
  return {peakKiB, count};
}

// 16,384 printers with a 1,023-byte device URI each, two of them local: the tools that list the
// local ones make no texts for the others, which cost what the answer costs twice over as
// UTF-16. A peak is within 1.25 times the answer.
TEST_F(WaitingOnCups, PrintersThatAreNotListedCostNoTexts) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's own memory would be measured";
  IppBytes ipp;
  for (std::size_t i = 0; i < kBigPrinters; ++i) {
    const std::string name = "p" + std::to_string(i);
    ipp.group(0x04).value(0x42, "printer-name", name);
    ipp.integer(0x23, "printer-type", i == 7 || i == 9000 ? 0 : CUPS_PRINTER_REMOTE);
    ipp.value(0x45, "device-uri",
              "ipp://" + name + "/" + std::string(kBigText - 7 - name.size(), 'u'));
  }
  const std::string answer = ipp.end().bytes();
  HostileServer server([&](Reply& r, int) { r.ipp(answer); });
  useServer(server.socket());
  const long answerKiB = static_cast<long>(answer.size() / 1024);
  const struct {
    const char* tool;
    std::pair<long, long> cost;
  } tools[] = {
      {"Quendral, level 2",
       pressCost<QuendralUnit::TForm1>(
           &QuendralUnit::TForm1::Button1,
           [](QuendralUnit::TForm1& f) { return static_cast<long>(f.ListBox1->Items->Count()); })},
      {"Ebbrith's local printers, level 1",
       pressCost<EbbrithUnit::TForm1>(
           &EbbrithUnit::TForm1::Button2,
           [](EbbrithUnit::TForm1& f) { return static_cast<long>(f.Memo2->Lines->Count()); })},
  };
  for (const auto& t : tools) {
    SCOPED_TRACE(t.tool);
    EXPECT_EQ(t.cost.second, 2) << "the local printers";
    EXPECT_LE(t.cost.first, answerKiB * 5 / 4)
        << "peak " << t.cost.first << " KiB for an answer of " << answerKiB << " KiB";
  }
}

}  // namespace
}  // namespace cupstest
