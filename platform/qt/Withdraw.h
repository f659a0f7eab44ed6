// Hiding a top-level window without racing the compositor's frame events (Qt's Wayland client
// before 6.4.3).
//
// Symptom: the program aborts in libwayland ("wl_proxy_unref: Assertion `proxy->refcount > 0'
// failed") or crashes when a window is hidden while its frame callback's done event is being
// handled on Qt's frame thread: both threads destroy the callback. Seen on Qt 6.4.2 (Debian 12),
// not on 6.8.2 (Debian 13). Fixed in qtwayland 6.4.3 and 6.5.0, "Fix frame sync related to
// unprotected multithread access" (KDE bug 450003). Shown by wayland.hide-as-a-frame-is-shown.
#pragma once

#include <QWidget>
#include <QtGlobal>

#define QTCOMPAT_FRAME_CALLBACK_RACE (QT_VERSION < QT_VERSION_CHECK(6, 4, 3))

#if QTCOMPAT_FRAME_CALLBACK_RACE
#include <functional>
#endif

namespace qtcompat {

#if QTCOMPAT_FRAME_CALLBACK_RACE
// Runs `hide`, which hides the top-level `window`, once no frame of the window is due. On
// Wayland that waits, up to a second, until the compositor has shown the last frame. Elsewhere
// `hide` runs at once.
void whenNoFrameIsDue(QWidget& window, const std::function<void()>& hide);
#endif

// A top-level window whose every hide waits until no frame of it is due, where the Qt needs it.
template <typename Base>
class Withdrawing : public Base {
 public:
  using Base::Base;

#if QTCOMPAT_FRAME_CALLBACK_RACE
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
#endif
};

}  // namespace qtcompat
