// Ends the event loop once a widget has been painted for the first time.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace bench {

class QuitAfterFirstPaint final : public QObject {
 public:
  explicit QuitAfterFirstPaint(QWidget* window) : QObject(window) { window->installEventFilter(this); }

  // Runs once the window's first paint, its children's included, is done.
  std::function<void()> then = [] { QCoreApplication::quit(); };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] { then(); });
    }
    return false;
  }
};

}  // namespace bench
