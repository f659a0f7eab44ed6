#!/usr/bin/env bash
# Runs a command on a display of its own: a virtual X server with a window manager, a private
# D-Bus session with the accessibility bus, and a private CUPS daemon with QUEUES; all of them
# are stopped when the command ends, whatever way it ends.
#   [E2E_SCREEN=WIDTHxHEIGHT] session.sh QUEUES COMMAND...   (the screen is 1024x768 unless told)
# QUEUES "-" starts no daemon: CUPS_SERVER then names a socket that nobody listens on.
set -euo pipefail
queues=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

log=
xvfb=
wm=
cupsd=
nowhere=
cleanup() {
  [ -z "$wm" ] || { kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; }
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  [ -z "$cupsd" ] || bash "$root/scripts/private-cups.sh" stop "$cupsd" >/dev/null 2>&1 || true
  [ -z "$nowhere" ] || rm -rf "$nowhere"
  [ -z "$log" ] || rm -rf "$log"
}
trap cleanup EXIT

log=$(mktemp -d)
# The X server picks a free display and writes its number to the descriptor. It never resets:
# a reset, when its last client leaves, closes the connections still being set up, such as the
# window manager's while the check below comes and goes.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "${E2E_SCREEN:-1024x768}x24" -nolisten tcp -noreset \
  >"$log/xvfb" 2>&1 &
xvfb=$!
read -r -t 20 -u "$displayfd" display ||
  { echo "session: Xvfb did not start" >&2; cat "$log/xvfb" >&2; exit 1; }
export DISPLAY=:$display

# A window manager frames, places and activates the windows as on a desktop.
openbox --sm-disable >"$log/openbox" 2>&1 &
wm=$!
deadline=$((SECONDS + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if ! kill -0 "$wm" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    echo "session: the window manager did not start" >&2
    cat "$log/openbox" >&2
    exit 1
  fi
  sleep 0.1
done

if [ "$queues" = - ]; then
  nowhere=$(mktemp -d)
  export CUPS_SERVER=$nowhere/cups.sock
else
  eval "$(bash "$root/scripts/private-cups.sh" start --watch $$ "$queues")"
  cupsd=$CUPSD_PID
  export CUPS_SERVER
fi

unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'cleanup; rm -rf "$XDG_RUNTIME_DIR"' EXIT
dbus-run-session -- "$@"
