// A tool's window while a spooler call waits, on the memory spooler with a call held: the window
// goes on serving its event loop and shows the busy cursor; the user's input is held and acted on
// in its order after the call, never inside a handler; a close request takes the window away at
// once and ends the program when the call ends.
#include "detail_viewers/QuendralUnit.h"
#include "pause_control/HalveskUnit.h"
#include "platform/vcl/Printers.h"
#include "platform/winapi/winerror.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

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

TEST_F(WaitingTest, TheWindowLivesWhileACallWaitsAndRefusesAccessibilityActions) {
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
  // An accessibility press reaching the window during the wait.
  at(1500ms, window, [&] {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form.Button1->widget());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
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
  // The press was refused: it runs neither during the wait nor after it (the button's own
  // animation of the press ends within 100 ms).
  QTest::qWait(300);
  EXPECT_EQ(spooler->calls().size(), 2u) << "the sized query's two calls, once";
  EXPECT_TRUE(boxes.empty());
}

// Answers every describe call late, as a slow server does: each is held until the next turn of
// a timer in the wait's event loop, which records the list's selection at each selection's first
// call and, at the very first, runs `duringFirstWait`.
class SlowDescriptions {
 public:
  SlowDescriptions(MemorySpooler& spooler, const vcl::TListBox& list,
                   std::function<void()> duringFirstWait)
      : spooler_(spooler) {
    spooler_.holdNext(Op::Describe);
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this, &list, first = std::move(duringFirstWait)] {
      if (!spooler_.holding()) return;
      if (!spooler_.calls().back().hasBuffer) {  // a selection's size query
        selectedAtEachWait.push_back(list.ItemIndex());
        if (selectedAtEachWait.size() == 1) first();
      }
      spooler_.holdNext(Op::Describe);
      spooler_.release();
    });
    timer_.start();
  }

  std::vector<int> selectedAtEachWait;

 private:
  MemorySpooler& spooler_;
  QTimer timer_;
};

// The printers whose details the calls asked for, in order, and whether every printer opened
// was closed before the next was opened: a handler run inside another would open its printer
// while the first is open.
struct Described {
  QStringList names;
  bool oneAtATime = true;
};

Described describedIn(const std::vector<MemorySpooler::Call>& calls) {
  Described described;
  int open = 0;
  for (const MemorySpooler::Call& call : calls) {
    if (call.op == Op::Open && ++open > 1) described.oneAtATime = false;
    if (call.op == Op::Close) --open;
    if (call.op == Op::Describe && call.hasBuffer)
      described.names << QString::fromStdU16String(call.name.value_or(u""));
  }
  return described;
}

// Keys and clicks given to the window while a selection's details wait are held and acted on in
// their order after the call, each selection making its own call in turn.
TEST_F(WaitingTest, InputDuringAWaitIsActedOnInItsOrderAfterTheCall) {
  spooler->printers = {printerNamed(u"a"), printerNamed(u"b"), printerNamed(u"c"),
                       printerNamed(u"d"), printerNamed(u"e"), printerNamed(u"f")};
  QuendralUnit::TForm1 form;
  form.Show();
  QWindow* window = form.widget()->windowHandle();
  form.widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  testsupport::press(*form.Button1);
  ASSERT_EQ(form.ListBox1->Items->Count(), 6);
  QListWidget* list = form.ListBox1->list();
  list->setFocus();
  spooler->clearCalls();

  const auto onWindow = [&](int row) {
    return list->viewport()->mapTo(form.widget(), list->visualItemRect(list->item(row)).center());
  };
  SlowDescriptions slow(*spooler, *form.ListBox1, [&] {
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::mouseClick(window, Qt::LeftButton, {}, onWindow(4));
    QTest::keyClick(window, Qt::Key_Down);
  });
  testsupport::clickEntry(*form.ListBox1, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return slow.selectedAtEachWait.size() == 5; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !spooler->holding(); }, 5000));

  EXPECT_EQ(slow.selectedAtEachWait, std::vector<int>({0, 1, 2, 4, 5}));
  const Described described = describedIn(spooler->calls());
  EXPECT_EQ(described.names, QStringList({"a", "b", "c", "e", "f"}));
  EXPECT_TRUE(described.oneAtATime) << "no handler ran inside another";
  EXPECT_EQ(form.ListBox1->ItemIndex(), 5);
  EXPECT_EQ(testsupport::gridColumn(*form.ValueListEditor1, 1).value(1), "f");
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
    // A click held for the window, which then goes.
    QWidget* button = form->Button3->widget();
    QTest::mouseClick(form->widget()->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(form->widget(), button->rect().center()));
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
  QCoreApplication::processEvents();
  EXPECT_EQ(spooler->calls().size(), 1u) << "the held click was dropped with its window";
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
