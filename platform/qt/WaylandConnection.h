// The end of a program's Wayland connection (Qt's Wayland client 6.4).
//
// Symptom: now and then the program hangs for ever in Qt's teardown when that follows the last
// dispatch of its events at once: Qt's reader thread, stopped before it woke, leaves a read
// prepared, and the frame queue's thread then waits on it. Seen on Qt 6.4.2 (Debian 12):
// wayland.quendral.closed-at-once hung without the round trip below, in round 5 of a repeated
// run (rare: none in 210 rounds since); not on 6.8.2 (Debian 13) in 300 rounds.
#pragma once

#include <QtGlobal>

#define QTCOMPAT_WAYLAND_TEARDOWN_HANG (QT_VERSION < QT_VERSION_CHECK(6, 8, 0))

namespace qtcompat {

// On Wayland, where the Qt needs it, a round trip with the compositor, which wakes Qt's reader
// thread; to be called once the event loop has ended, before the application object goes.
void settleWaylandConnection();

}  // namespace qtcompat
