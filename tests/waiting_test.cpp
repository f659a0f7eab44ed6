// A tool's window while a spooler call waits, on the memory spooler with a call held: the window
// goes on serving its event loop, shows the busy cursor, takes no input and runs no handler
// twice; a close request takes it away at once and ends the program when the call ends.
#include "detail_viewers/QuendralUnit.h"
#include "pause_control/HalveskUnit.h"
#include "platform/vcl/Printers.h"
#include "platform/winapi/winbase.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using winspool::MemorySpooler;
using winspool::printerNamed;
using Op = MemorySpooler::Op;

// Runs `step` `after` from now, in whichever event loop runs then, while `context` lives.
void at(std::chrono::milliseconds after, QObject* context, std::function<void()> step) {
  QTimer::singleShot(after, context, std::move(step));
}

// What the event loop answered while the call waited.
struct Served {
  std::vector<Clock::duration> latencies;  // of a request made at every second of the wait
  bool busyCursor = false;                 // 0.3 s into the wait
  std::size_t callsDuringWait = 0;         // the spooler's calls, seen at its end
};

// Counts the paints of the widget it is installed on.
class PaintCounter final : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

class WaitingTest : public testsupport::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    vcl::SetPrinter(nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(spooler->openHandles(), 0);
    vcl::SetPrinter(nullptr);
    SpoolerTest::TearDown();
  }

  // Asks the window what an accessibility client asks (its name) through the event loop, as a
  // request from the bus arrives, and records how long the answer took.
  static void askName(QWidget* window, Served& served) {
    const auto asked = Clock::now();
    QMetaObject::invokeMethod(
        window,
        [window, asked, &served] {
          if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window))
            face->text(QAccessible::Name);
          served.latencies.push_back(Clock::now() - asked);
        },
        Qt::QueuedConnection);
  }
};

TEST_F(WaitingTest, TheWindowLivesWhileACallWaitsAndTakesNoInput) {
  spooler->printers = {printerNamed(u"a"), printerNamed(u"b")};
  QuendralUnit::TForm1 form;
  form.Show();
  spooler->holdNext(Op::Enumerate);
  QWidget* window = form.widget();
  Served served;
  constexpr int kSeconds = 3;
  for (int second = 1; second <= kSeconds; ++second)
    at(second * 1000ms, window, [&] { askName(window, served); });
  at(300ms, window, [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    served.busyCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
  });
  // An accessibility press, a click and a key, each reaching the window during the wait.
  at(1500ms, window, [&] {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form.Button1->widget());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  });
  at(1700ms, window, [&] {
    testsupport::press(*form.Button1);
    QTest::keyClick(form.Button1->widget(), Qt::Key_Space);
  });
  at(kSeconds * 1000ms + 500ms, window, [&] {
    served.callsDuringWait = spooler->calls().size();
    spooler->release();
  });
  const auto start = Clock::now();
  testsupport::press(*form.Button1);
  EXPECT_GE(Clock::now() - start, kSeconds * 1000ms) << "the call returned before its release";

  EXPECT_TRUE(served.busyCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
  ASSERT_EQ(served.latencies.size(), static_cast<std::size_t>(kSeconds));
  for (const Clock::duration latency : served.latencies) EXPECT_LT(latency, 500ms);
  EXPECT_EQ(served.callsDuringWait, 1u) << "only the held call";
  EXPECT_EQ(testsupport::entries(*form.ListBox1), QStringList({"a", "b"}));
  // Nothing that reached the window during the wait runs after it.
  QTest::qWait(300);
  EXPECT_EQ(spooler->calls().size(), 2u) << "the sized query's two calls, once";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WaitingTest, ACloseDuringAListingTakesTheWindowAwayAndEndsTheProgramAtOnce) {
  spooler->printers = {printerNamed(u"a")};
  vcl::TApplication application;
  HalveskUnit::TForm1* form = nullptr;
  application.CreateForm(form);
  // Halvesk lists at its first show: the window is on the screen during the wait.
  spooler->holdNext(Op::Enumerate);
  PaintCounter paints;
  form->widget()->installEventFilter(&paints);
  bool shownDuringWait = false;
  bool hiddenAtOnce = false;
  Clock::time_point closed;
  at(300ms, form->widget(), [&] {
    shownDuringWait = form->widget()->isVisible() && spooler->holding() && paints.count > 0;
    form->widget()->close();
    closed = Clock::now();
    hiddenAtOnce = !form->widget()->isVisible();
  });
  // Only if the listing were not abandoned: the test ends either way.
  at(5000ms, form->widget(), [spooler = spooler] { spooler->release(); });
  application.Run();
  const auto ended = Clock::now();

  EXPECT_TRUE(shownDuringWait) << "the window on the screen and painted during the wait";
  EXPECT_TRUE(hiddenAtOnce);
  EXPECT_LT(ended - closed, 500ms) << "the listing is abandoned at once";
  EXPECT_TRUE(application.Terminated());
  EXPECT_TRUE(form->ListBox1->Items->Count() == 0) << "the handler was unwound";
  EXPECT_TRUE(boxes.empty());
  // An ending program runs no handler any more.
  spooler->clearCalls();
  testsupport::press(*form->Button3);
  EXPECT_TRUE(spooler->calls().empty());
}

// The application told to quit (QCoreApplication::quit, as a session's end does) while a click's
// listing waits: Qt closes the windows first, so the listing is abandoned as for a close and the
// program ends at once.
TEST_F(WaitingTest, AQuitDuringAWaitEndsTheProgramAtOnce) {
  spooler->printers = {printerNamed(u"a")};
  vcl::TApplication application;
  QuendralUnit::TForm1* form = nullptr;
  application.CreateForm(form);
  Clock::time_point quit;
  at(100ms, form->widget(), [&] {
    spooler->holdNext(Op::Enumerate);
    testsupport::press(*form->Button1);
  });
  at(400ms, form->widget(), [&] {
    quit = Clock::now();
    QCoreApplication::quit();
  });
  // Only if the quit were not taken: ends the held call, which ends the test in any case.
  bool rescued = false;
  at(5000ms, form->widget(), [&, spooler = spooler] {
    rescued = true;
    spooler->release();
  });
  application.Run();

  EXPECT_FALSE(rescued) << "the wait went on after the quit";
  EXPECT_LT(Clock::now() - quit, 500ms);
  EXPECT_TRUE(application.Terminated());
  EXPECT_EQ(form->ListBox1->Items->Count(), 0) << "the handler was unwound";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WaitingTest, ACloseDuringAPauseWaitsForItThenEndsWithoutItsBox) {
  spooler->printers = {printerNamed(u"a")};
  vcl::TApplication application;
  HalveskUnit::TForm1* form = nullptr;
  application.CreateForm(form);
  bool hiddenAtOnce = false;
  bool releasedBeforeTheEnd = false;
  at(100ms, form->widget(), [&] {
    spooler->holdNext(Op::Control);
    testsupport::press(*form->Button1);  // pause, in the message loop of Run()
  });
  at(400ms, form->widget(), [&] {
    form->widget()->close();
    hiddenAtOnce = !form->widget()->isVisible();
  });
  at(900ms, form->widget(), [&] {
    releasedBeforeTheEnd = spooler->holding();
    spooler->release();
  });
  at(8000ms, form->widget(), [] { QCoreApplication::exit(1); });  // a failed test still ends
  application.Run();

  EXPECT_TRUE(hiddenAtOnce);
  EXPECT_TRUE(releasedBeforeTheEnd) << "the pause sent was waited for";
  EXPECT_TRUE(application.Terminated());
  EXPECT_NE(spooler->find(u"a")->status & PRINTER_STATUS_PAUSED, 0u) << "the pause was carried out";
  EXPECT_TRUE(boxes.empty()) << "no box of the call that the close ended";
}

// The program ends within 2 s of a close whatever the server does; the test allows a second
// more for a loaded machine, far below the never of a pause that is never answered.
TEST_F(WaitingTest, ACloseDuringAPauseNeverAnsweredEndsWithinTheCommandsGrace) {
  spooler->printers = {printerNamed(u"a")};
  vcl::TApplication application;
  HalveskUnit::TForm1* form = nullptr;
  application.CreateForm(form);
  Clock::time_point closed;
  at(100ms, form->widget(), [&] {
    spooler->holdNext(Op::Control);
    testsupport::press(*form->Button1);
  });
  at(400ms, form->widget(), [&] {
    form->widget()->close();
    closed = Clock::now();
  });
  at(8000ms, form->widget(), [] { QCoreApplication::exit(1); });
  application.Run();
  const auto took = Clock::now() - closed;

  EXPECT_TRUE(application.Terminated());
  EXPECT_GE(took, winspool::kCommandGrace) << "the pause sent was waited for";
  EXPECT_LE(took, 3s);
  EXPECT_NE(spooler->find(u"a")->status & PRINTER_STATUS_PAUSED, 0u) << "the pause was carried out";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WaitingTest, WithoutAWaiterTheCallingThreadBlocks) {
  spooler->printers = {printerNamed(u"a")};
  const winspool::Waiter installed = winspool::setWaiter({});
  spooler->holdNext(Op::Enumerate);
  std::thread releaser([spooler = spooler] {
    const auto deadline = Clock::now() + 5s;
    while (!spooler->holding() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    spooler->release();
  });
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
  releaser.join();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, 0u);
  winspool::setWaiter(installed);
}

}  // namespace
