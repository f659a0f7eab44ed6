// Hiding a top-level window without racing the compositor's frame events.
#pragma once

#include <QWidget>

#include <functional>

namespace winapi {

// Runs `hide`, which hides the top-level `window`, once no frame of the window is due. On
// Wayland that waits, up to a second, until the compositor has shown the last frame: Qt 6.4's
// Wayland client frees a frame callback twice, and aborts, when the window goes while the
// callback's event is being handled on its frame thread. Elsewhere `hide` runs at once.
void whenNoFrameIsDue(QWidget& window, const std::function<void()>& hide);

// A top-level window whose every hide goes through whenNoFrameIsDue.
template <typename Base>
class Withdrawing : public Base {
 public:
  using Base::Base;

  void setVisible(bool visible) override {
    if (visible || withdrawing_ || !Base::isVisible()) {
      Base::setVisible(visible);
      return;
    }
    withdrawing_ = true;
    whenNoFrameIsDue(*this, [this] { Base::setVisible(false); });
    withdrawing_ = false;
  }

 private:
  bool withdrawing_ = false;
};

}  // namespace winapi
