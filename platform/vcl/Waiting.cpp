// How the calling thread spends a spooler call that waits for its server, and the user's input
// that arrives meanwhile.
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <deque>
#include <memory>
#include <utility>

namespace vcl {
namespace {

// The busy cursor shows once a wait has lasted this long, so that a quick call does not flicker.
constexpr std::chrono::milliseconds kBusyCursorAfter{200};

// Whether the window that `target` belongs to is still there to take input.
bool onShownWindow(QObject* target) {
  if (auto* window = qobject_cast<QWindow*>(target)) return window->isVisible();
  if (auto* widget = qobject_cast<QWidget*>(target)) return widget->window()->isVisible();
  return true;
}

}  // namespace

// The user's input (keys, clicks, wheel, touch) held while a call waits, as a message queue holds
// it: it is delivered in the order given once no wait and no handler is in progress, one event
// per turn of the event loop, each to its end before the next. While any is held, later input
// queues behind it, except within a handler (a message box's own loop), whose input is the box's.
class HeldInput final : public QObject {
 public:
  explicit HeldInput(TApplication& application) : application_(application) {}
  ~HeldInput() override { stopFiltering(); }
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

  // Called as a wait begins.
  void startFiltering() {
    if (filtering_) return;
    QCoreApplication::instance()->installEventFilter(this);
    filtering_ = true;
  }

  // Delivers the next held event in a later turn of the event loop, if there is one.
  void schedule() {
    if (events_.empty()) {
      if (application_.waiting_ == nullptr) stopFiltering();
      return;
    }
    if (posted_) return;
    posted_ = true;
    QTimer::singleShot(0, this, [this] {
      posted_ = false;
      deliverNext();
    });
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!event->isInputEvent() || event->type() == QEvent::ShortcutOverride) return false;
    const bool hold = application_.waiting_ != nullptr ||
                      (!events_.empty() && !delivering_ && !application_.dispatching_);
    if (!hold) return false;
    events_.push_back({target, std::unique_ptr<QEvent>(event->clone())});
    return true;
  }

 private:
  struct Held {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
  };

  bool busy() const {
    return application_.waiting_ != nullptr || application_.dispatching_ || delivering_;
  }

  void deliverNext() {
    // A wait or a handler in progress delivers the rest when it ends.
    if (busy()) return;
    if (application_.terminated_) events_.clear();
    while (!events_.empty()) {
      Held next = std::move(events_.front());
      events_.pop_front();
      if (next.target.isNull() || !onShownWindow(next.target)) continue;  // its window is gone
      delivering_ = true;
      const auto done = qScopeGuard([this] { delivering_ = false; });
      QCoreApplication::sendEvent(next.target, next.event.get());
      break;
    }
    schedule();
  }

  void stopFiltering() {
    if (!filtering_) return;
    if (QCoreApplication* application = QCoreApplication::instance())
      application->removeEventFilter(this);
    filtering_ = false;
  }

  TApplication& application_;
  std::deque<Held> events_;
  bool filtering_ = false;
  bool posted_ = false;
  bool delivering_ = false;  // within the delivery of a held event
};

void HeldInputDeleter::operator()(HeldInput* held) const { delete held; }

void TApplication::wait(winspool::PendingCall& call) {
  QEventLoop loop;
  QTimer busy;
  bool busyShown = false;
  busy.setSingleShot(true);
  QObject::connect(&busy, &QTimer::timeout, &loop, [&busyShown] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyShown = true;
  });
  busy.start(kBusyCursorAfter);
  if (heldInput_ == nullptr) heldInput_.reset(new HeldInput(*this));
  heldInput_->startFiltering();
  QEventLoop* const outer = std::exchange(waiting_, &loop);
  call.onFinish(
      [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
  const auto restore = qScopeGuard([&] {
    call.onFinish({});  // the loop is about to go
    waiting_ = outer;
    if (busyShown) QApplication::restoreOverrideCursor();
    heldInput_->schedule();
  });
  // Only a handler can be unwound; a call made outside one is waited for to its end. A call
  // abandoned ends at once, a command that has been sent within kCommandGrace.
  const auto leaving = [this] { return terminated_ && dispatching_; };
  bool abandoned = false;
  while (!call.finished()) {
    if (leaving() && !abandoned) {
      abandoned = true;
      call.abandon();
      continue;
    }
    loop.exec();
  }
  if (leaving()) throw EAbort();
}

void TApplication::deliverHeldInput() {
  if (heldInput_ != nullptr) heldInput_->schedule();
}

bool TApplication::closeDuringWait(TForm& form) {
  if (waiting_ == nullptr || &form != mainForm_) return false;
  form.widget()->hide();
  terminated_ = true;
  waiting_->quit();
  return true;
}

}  // namespace vcl
