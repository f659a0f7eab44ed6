// The widget of a control that carries others: it tells its control when it changes size.
#pragma once

#include <QWidget>

#include <functional>

namespace vcl {

class DockSurface : public QWidget {
 public:
  explicit DockSurface(QWidget* parent) : QWidget(parent) {}
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (onResize) onResize();
  }
};

}  // namespace vcl
