// How the calling thread spends a spooler call that waits for its server.
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <utility>

namespace vcl {
namespace {

// The busy cursor shows once a wait has lasted this long, so that a quick call does not flicker.
constexpr std::chrono::milliseconds kBusyCursorAfter{200};

// Drops user input (keys, clicks, wheel, touch) while installed on the application.
class InputDropper final : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override { return event->isInputEvent(); }
};

}  // namespace

void TApplication::wait(winspool::PendingCall& call) {
  QEventLoop loop;
  InputDropper dropper;
  QTimer busy;
  bool busyShown = false;
  busy.setSingleShot(true);
  QObject::connect(&busy, &QTimer::timeout, &loop, [&busyShown] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyShown = true;
  });
  busy.start(kBusyCursorAfter);
  QCoreApplication::instance()->installEventFilter(&dropper);
  QEventLoop* const outer = std::exchange(waiting_, &loop);
  call.onFinish(
      [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
  const auto restore = qScopeGuard([&] {
    call.onFinish({});  // the loop is about to go
    waiting_ = outer;
    QCoreApplication::instance()->removeEventFilter(&dropper);
    if (busyShown) QApplication::restoreOverrideCursor();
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

bool TApplication::closeDuringWait(TForm& form) {
  if (waiting_ == nullptr || &form != mainForm_) return false;
  form.widget()->hide();
  terminated_ = true;
  waiting_->quit();
  return true;
}

}  // namespace vcl
