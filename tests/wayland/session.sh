#!/usr/bin/env bash
# Runs a command in a Wayland session of its own: a headless weston, a private D-Bus session with
# the accessibility bus, and a private CUPS daemon with QUEUES; all three are stopped when the
# command ends, whatever way it ends. WAYLAND_DISPLAY names weston's socket in XDG_RUNTIME_DIR.
#   session.sh QUEUES COMMAND...
set -euo pipefail
queues=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
weston=
cupsd=
cleanup() {
  [ -z "$weston" ] || { kill "$weston" 2>/dev/null || true; wait "$weston" 2>/dev/null || true; }
  [ -z "$cupsd" ] || bash "$root/scripts/private-cups.sh" stop "$cupsd" >/dev/null 2>&1 || true
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

export WAYLAND_DISPLAY=wayland-test
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
  --log="$XDG_RUNTIME_DIR/weston.log" </dev/null >/dev/null 2>&1 &
weston=$!
deadline=$((SECONDS + 30))
until [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; do
  if ! kill -0 "$weston" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
    echo "session: weston did not start" >&2
    cat "$XDG_RUNTIME_DIR/weston.log" >&2 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done

eval "$(bash "$root/scripts/private-cups.sh" start --watch $$ "$queues")"
cupsd=$CUPSD_PID
export CUPS_SERVER

unset DISPLAY AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# A sanitizer build leaves Qt's own Wayland leaks out (the full stacks name them), quietly: the
# driver fails a run on any line on standard error.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0
dbus-run-session -- "$@"
