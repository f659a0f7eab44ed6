#include "platform/qt/Withdraw.h"

#if QTCOMPAT_FRAME_CALLBACK_RACE

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace qtcompat {

namespace {

// Qt delivers a window's update request once the frame that the compositor is showing is done;
// when it comes, the frame thread has let go of the frame callback. The window is hidden within
// that delivery, before a paint could ask for another one.
class UpdateCatcher final : public QObject {
 public:
  UpdateCatcher(const std::function<void()>& hide, QEventLoop& loop) : hide_(hide), loop_(loop) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest || done_) return false;
    done_ = true;
    hide_();
    loop_.quit();
    return true;
  }

  bool done() const { return done_; }

 private:
  const std::function<void()>& hide_;
  QEventLoop& loop_;
  bool done_ = false;
};

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

void whenNoFrameIsDue(QWidget& window, const std::function<void()>& hide) {
  QPointer<QWindow> handle = window.windowHandle();
  if (!onWayland() || handle == nullptr || !window.isVisible()) {
    hide();
    return;
  }
  QEventLoop loop;
  UpdateCatcher catcher(hide, loop);
  handle->installEventFilter(&catcher);
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  handle->requestUpdate();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (handle != nullptr) handle->removeEventFilter(&catcher);
  if (!catcher.done()) hide();
}

}  // namespace qtcompat

#endif
