// The end of a program's Wayland connection (Qt's Wayland client, every version seen).
//
// Symptom: now and then the program hangs for ever in Qt's teardown when that follows the last
// dispatch of its events at once: Qt's reader thread, stopped before it woke, leaves a read
// prepared, and the frame queue's thread waits in wl_display_read_events for it while
// ~QWaylandDisplay waits for that thread. Seen on Qt 6.4.2 (Debian 12) and 6.8.2 (Debian 13),
// whose event threads are the same: a loop of Qt set-ups and teardowns hung about once in 1,500
// without the round trip below (and wayland.quendral.closed-at-once once on 6.4.2). No Qt is
// known to be rid of it, so it has no gate.
#pragma once

namespace qtcompat {

// On Wayland, a round trip with the compositor, which wakes Qt's reader thread; to be called once
// the event loop has ended, before the application object goes.
void settleWaylandConnection();

}  // namespace qtcompat
