#!/usr/bin/env bash
# Each program started without a display and without a platform named: one line in the user's
# language on standard error, nothing on standard output, exit status 1 (no abort, no core).
#   no_display_test.sh PROGRAM...
set -uo pipefail
failed=0
for program in "$@"; do
  name=$(basename "$program")
  # language variables | expected line
  while IFS='|' read -r language expected; do
    out=$(mktemp) err=$(mktemp)
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES -u LANG \
      $language "$program" >"$out" 2>"$err"
    status=$?
    if [ "$status" != 1 ] || [ -s "$out" ] || [ "$(cat "$err")" != "$name: $expected" ]; then
      echo "FAIL $name ($language): status $status, stdout '$(cat "$out")', stderr '$(cat "$err")'"
      failed=1
    fi
    rm -f "$out" "$err"
  done <<'CASES'
LANG=C.UTF-8|no display: set DISPLAY or WAYLAND_DISPLAY
LANG=ja_JP.UTF-8|ディスプレイがありません: DISPLAY または WAYLAND_DISPLAY を設定してください
LC_ALL=C.UTF-8 LANG=ja_JP.UTF-8|no display: set DISPLAY or WAYLAND_DISPLAY
LC_MESSAGES=ja_JP.UTF-8 LANG=C.UTF-8|ディスプレイがありません: DISPLAY または WAYLAND_DISPLAY を設定してください
CASES
  # An empty variable names no display either.
  status=0
  env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= LANG=C.UTF-8 "$program" >/dev/null 2>&1 || status=$?
  [ "$status" = 1 ] || { echo "FAIL $name: empty variables gave status $status"; failed=1; }
done
[ "$failed" = 0 ] && echo "ok: $# programs"
exit "$failed"
