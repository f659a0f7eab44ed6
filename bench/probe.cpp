// A library preloaded into a shipped program (LD_PRELOAD) that drives its main window the way a
// person would and ends it, so that the program can be measured as a whole process without a hook
// of its own. It starts with the application object and watches every event.
//
//   PROBE_STEPS   steps run one after the other once the main window (the first window to paint)
//                 has been painted; each waits for the window's next paint, then the program quits:
//                   press:N   clicks the window's N-th push button (1 = the first created); a
//                             message box that the click opens is closed once it is painted,
//                             and then the step is done
//                   down      presses the arrow-down key in the window's list box
//                   listed    waits for a paint in which the window shows entries (a program
//                             that lists at start paints while it waits for the answer)
//                 STEP*K repeats a step K times. No steps: quit after the first paint.
//   PROBE_REPORT  a file that gets a line "start - SHOWN" at the end of the first paint, then one
//                 line per step: the step, the microseconds from its action to the end of the
//                 paint it waited for, and what the window shows then; SHOWN is the entries of
//                 the window's fullest list box or memo, or the text of the step's message box
//   PROBE_TIMEOUT seconds after which the program ends with exit status 3 (default 120)
#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Step {
  enum Kind { Press, Down, Listed } kind;
  int button = 0;  // 1-based, for Press
  QString text;
};

std::vector<Step> parseSteps(const QString& text) {
  std::vector<Step> steps;
  for (const QString& word :
       text.split(QRegularExpression(QStringLiteral("[ ,]")), Qt::SkipEmptyParts)) {
    const QStringList repeated = word.split(QLatin1Char('*'));
    const int times = repeated.size() > 1 ? repeated[1].toInt() : 1;
    Step step{Step::Down, 0, repeated[0]};
    if (repeated[0].startsWith(QLatin1String("press:"))) {
      step.kind = Step::Press;
      step.button = repeated[0].mid(6).toInt();
    } else if (repeated[0] == QLatin1String("listed")) {
      step.kind = Step::Listed;
    } else if (repeated[0] != QLatin1String("down")) {
      std::fprintf(stderr, "probe: unknown step %s\n", qPrintable(word));
      std::_Exit(2);
    }
    for (int i = 0; i < times; ++i) steps.push_back(step);
  }
  return steps;
}

class Probe final : public QObject {
 public:
  Probe() : QObject(qApp), steps_(parseSteps(qEnvironmentVariable("PROBE_STEPS"))) {
    const QByteArray report = qgetenv("PROBE_REPORT");
    if (!report.isEmpty()) report_ = std::fopen(report.constData(), "w");
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!timing_) startTimeout();
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box != window_) {
      if (stepping_) {
        boxText_ = box->text();
        boxShown_ = true;
        QTimer::singleShot(0, box, [box] { box->done(0); });
      }
      return false;
    }
    if (window_ == nullptr) window_ = window;
    if (window == window_ && awaitingPaint_) {
      awaitingPaint_ = false;
      QTimer::singleShot(0, this, [this] { painted(); });
    }
    return false;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Started with the first event, once the application has its event dispatcher.
  void startTimeout() {
    timing_ = true;
    const int seconds = qEnvironmentVariableIsSet("PROBE_TIMEOUT")
                            ? qEnvironmentVariableIntValue("PROBE_TIMEOUT")
                            : 120;
    QTimer::singleShot(seconds * 1000, this, [this] {
      write(QStringLiteral("timeout"));
      std::_Exit(3);
    });
  }

  // The end of the paint that the last step (or the start) waited for.
  void painted() {
    if (next_ > 0 && steps_[next_ - 1].kind == Step::Listed && shown() == QLatin1String("0")) {
      awaitingPaint_ = true;
      return;
    }
    if (next_ == 0) {
      write(QStringLiteral("start - %1").arg(shown()));
    } else {
      const std::chrono::duration<double, std::micro> took = Clock::now() - started_;
      write(QStringLiteral("%1 %2 %3")
                .arg(steps_[next_ - 1].text)
                .arg(took.count(), 0, 'f', 0)
                .arg(shown()));
    }
    if (next_ == steps_.size()) {
      if (report_ != nullptr) std::fclose(report_);
      report_ = nullptr;
      quitOnceLooping();
      return;
    }
    run(steps_[next_++]);
  }

  // Qt takes a quit only while the main loop runs; a window painted before it (Halvesk paints
  // while its start-up listing waits) is asked again until it does.
  void quitOnceLooping() {
    auto* again = new QTimer(this);
    connect(again, &QTimer::timeout, this, [] { QCoreApplication::quit(); });
    again->start(1);
    QCoreApplication::quit();
  }

  void run(const Step& step) {
    boxShown_ = false;
    started_ = Clock::now();
    stepping_ = true;
    if (step.kind == Step::Press) {
      const QList<QPushButton*> buttons = window_->findChildren<QPushButton*>();
      if (step.button < 1 || step.button > buttons.size()) fail("no such button");
      buttons[step.button - 1]->click();
    } else if (step.kind == Step::Listed) {
      stepping_ = false;
      QTimer::singleShot(0, this, [this] { painted(); });
      return;
    } else {
      auto* list = window_->findChild<QListWidget*>();
      if (list == nullptr) fail("no list box");
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
      QCoreApplication::sendEvent(list, &press);
      QCoreApplication::sendEvent(list, &release);
    }
    stepping_ = false;
    // A step that only showed a box has nothing more to paint in the window.
    if (boxShown_)
      QTimer::singleShot(0, this, [this] { painted(); });
    else
      awaitingPaint_ = true;
  }

  // The entries of the window's fullest list box or memo, or the last box's text.
  QString shown() const {
    if (boxShown_) return boxText_;
    int most = 0;
    for (const QListWidget* list : window_->findChildren<QListWidget*>())
      most = std::max(most, list->count());
    for (const QPlainTextEdit* memo : window_->findChildren<QPlainTextEdit*>())
      most = std::max(most, memo->document()->blockCount());
    return QString::number(most);
  }

  void write(const QString& line) {
    if (report_ == nullptr) return;
    std::fprintf(report_, "%s\n", qPrintable(line));
    std::fflush(report_);
  }

  [[noreturn]] void fail(const char* why) {
    write(QStringLiteral("failed: %1").arg(QLatin1String(why)));
    std::fprintf(stderr, "probe: %s\n", why);
    std::_Exit(3);
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::FILE* report_ = nullptr;
  QPointer<QWidget> window_;
  bool awaitingPaint_ = true;  // the first paint
  bool stepping_ = false;
  bool timing_ = false;
  bool boxShown_ = false;
  QString boxText_;
  Clock::time_point started_;
};

void startProbe() { new Probe; }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
