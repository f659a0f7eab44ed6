// Halvesk on a private daemon: pause, resume and detection through its widgets, compared with
// what lpstat reports; and a user whom the daemon does not allow to pause.
#include "pause_control/HalveskUnit.h"
#include "platform/vcl/Printers.h"
#include "tests/cups/ToolOnCups.h"

#include <QDialog>
#include <QListWidget>
#include <unistd.h>

namespace cupstest {
namespace {

const QString kPaused = QStringLiteral("一時停止しました");
const QString kResumed = QStringLiteral("一時停止を解除しました");
const QString kIsPaused = QStringLiteral("一時停止中です");
const QString kNotPaused = QStringLiteral("一時停止中ではありません");

class HalveskOnCups : public ToolOnCups {
 protected:
  static void SetUpTestSuite() {
    tcpPort_ = freeLoopbackPort();
    startDaemon(tcpPort_);
  }

  // Creates and shows the window, as at the start of the tool.
  void start() {
    form = std::make_unique<HalveskUnit::TForm1>();
    form->Show();
  }
  void TearDown() override {
    form.reset();
    ToolOnCups::TearDown();
  }

  // What detection has to say of a queue, by lpstat.
  QString detectionOf(const std::string& name) const {
    const std::optional<bool> disabled = daemon().disabled(name);
    EXPECT_TRUE(disabled.has_value()) << "lpstat does not report " << name;
    return disabled.value_or(false) ? kIsPaused : kNotPaused;
  }

  // Runs the tool in a child process as a user whom the daemon does not allow to pause.
  void expectRefusedInTheTool(bool asNobody, PrivateCups::Via via, std::optional<int> dialogs);

  std::unique_ptr<HalveskUnit::TForm1> form;
  static inline int tcpPort_ = 0;
};

TEST_F(HalveskOnCups, FirstShowListsTheDaemonsQueuesAndSelectsTheFirst) {
  ASSERT_FALSE(namesWhere(daemon().described(), &DaemonQueue::remote).empty())
      << "the fixture has no connection";
  start();
  EXPECT_EQ(entries(*form->ListBox1), toQt(daemon().queues()));
  EXPECT_EQ(form->ListBox1->ItemIndex(), 0);
  EXPECT_TRUE(form->ListBox1->list()->item(0)->isSelected());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HalveskOnCups, PauseResumeAndDetectionAgreeWithLpstat) {
  const std::vector<std::string> queues = daemon().queues();
  ASSERT_FALSE(queues.empty());
  ASSERT_EQ(daemon().disabled("gamma"), true) << "the fixture's paused queue";
  start();
  // The first entry as selected at the first show, then others by a click: a connection, a name
  // with a percent sign, and gamma, paused before the tool started, which a pause leaves paused.
  for (const std::string& name :
       {queues.front(), std::string("faraway"), std::string("p%41"), std::string("gamma")}) {
    SCOPED_TRACE(name);
    if (name != queues.front()) {
      ASSERT_TRUE(select(*form->ListBox1, QString::fromStdString(name)));
    }
    press(*form->Button3);
    EXPECT_EQ(shown(), QStringList{detectionOf(name)});

    press(*form->Button1);
    EXPECT_EQ(shown(), QStringList{kPaused});
    EXPECT_EQ(daemon().disabled(name), true);
    press(*form->Button3);
    EXPECT_EQ(shown(), QStringList{kIsPaused});

    press(*form->Button2);
    EXPECT_EQ(shown(), QStringList{kResumed});
    EXPECT_EQ(daemon().disabled(name), false);
    press(*form->Button3);
    EXPECT_EQ(shown(), QStringList{kNotPaused});
  }
}

// In a child process: the tool pauses `running` and resumes `paused`, detecting after each,
// with every password dialog cancelled; the answer is the boxes' texts, one a line, and a last
// line with the number of dialogs.
std::string pauseAndResumeInTheTool(const std::string& running, const std::string& paused,
                                    std::vector<testsupport::Box>& boxes) {
  vcl::SetPrinter(nullptr);
  PasswordDialogs dialogs([](QDialog& dialog, int) { PasswordDialogs::cancel(dialog); });
  HalveskUnit::TForm1 form;
  form.Show();
  const std::pair<std::string, vcl::TButton*> steps[] = {{running, form.Button1},
                                                         {paused, form.Button2}};
  for (const auto& [name, button] : steps) {
    if (!select(*form.ListBox1, QString::fromStdString(name))) return "no entry " + name;
    press(*button);
    press(*form.Button3);
  }
  QStringList texts;
  for (const testsupport::Box& box : boxes) texts << box.text;
  texts << QString::number(dialogs.texts.size());
  return texts.join('\n').toStdString();
}

// The daemon lets only the user who started it pause. A refused user's tool shows no message
// from pause and resume, the queues stay as they were, and detection still answers; where the
// daemon asks for a password, `dialogs` dialogs are shown (nullopt: any number) and cancelled.
void HalveskOnCups::expectRefusedInTheTool(bool asNobody, PrivateCups::Via via,
                                           std::optional<int> dialogs) {
  const std::string running = "beta";
  const std::string paused = "gamma";
  ASSERT_EQ(daemon().disabled(running), false);
  ASSERT_EQ(daemon().disabled(paused), true);
  const QStringList detections = {detectionOf(running), detectionOf(paused)};
  const ChildAnswer child = runInChild([&] {
    if (asNobody && !becomeNobody()) return std::string("could not become nobody");
    daemon().use(via);
    return pauseAndResumeInTheTool(running, paused, boxes);
  });
  EXPECT_TRUE(child.answered) << "its terminal showed: " << child.terminal;
  QStringList answer = QString::fromStdString(child.answer).split('\n');
  const QString shownDialogs = answer.isEmpty() ? QString() : answer.takeLast();
  EXPECT_EQ(answer, detections);
  if (dialogs) {
    EXPECT_EQ(shownDialogs, QString::number(*dialogs));
  }
  // Qt's offscreen platform says this of every dialog it shows; anything else is a prompt.
  std::string terminal = child.terminal;
  for (const std::string offscreen = "This plugin does not support propagateSizeHints()\r\n";
       terminal.find(offscreen) != std::string::npos;)
    terminal.erase(terminal.find(offscreen), offscreen.size());
  EXPECT_EQ(terminal, "") << "a prompt on the terminal";
  EXPECT_EQ(daemon().disabled(running), false);
  EXPECT_EQ(daemon().disabled(paused), true);
}

TEST_F(HalveskOnCups, NobodyOnTheLocalSocketIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as the user nobody needs root";
  expectRefusedInTheTool(true, PrivateCups::Via::Socket, std::nullopt);
}

// Over TCP the daemon knows no user and asks for a password: loopback may carry one, so the
// dialog asks, once for the pause and once for the resume, and is cancelled; nothing is asked
// on the terminal.
TEST_F(HalveskOnCups, AskedForAPasswordOverTcpTheDialogAsksAndCancelShowsNothing) {
  ASSERT_GT(tcpPort_, 0);
  expectRefusedInTheTool(false, PrivateCups::Via::Tcp, 2);
}

}  // namespace
}  // namespace cupstest
