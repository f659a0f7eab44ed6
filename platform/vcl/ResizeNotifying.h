// Widgets that tell their control when they change size.
#pragma once

#include <QWidget>

#include <functional>

namespace vcl {

template <class Widget>
class ResizeNotifying : public Widget {
 public:
  explicit ResizeNotifying(QWidget* parent) : Widget(parent) {}
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    Widget::resizeEvent(event);
    if (onResize) onResize();
  }
};

// The widget of a control that carries others and docks them.
using DockSurface = ResizeNotifying<QWidget>;

}  // namespace vcl
