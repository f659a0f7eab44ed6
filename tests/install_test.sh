#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop needs of every tool: the
# program in bin/, a valid desktop entry naming that program and an icon of the hicolor theme.
#   install_test.sh BUILD_DIR DESKTOP_ENTRY...
set -euo pipefail
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*" >&2
  status=1
}
status=0
for source in "$@"; do
  tool=$(basename "$source" .desktop)
  entry=$prefix/share/applications/$tool.desktop
  [ -x "$prefix/bin/$tool" ] || fail "$tool: no program in bin/"
  [ -f "$entry" ] || { fail "$tool: no desktop entry"; continue; }
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "$tool: desktop entry does not validate"
  fi
  value() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(value Exec)" = "$tool" ] || fail "$tool: Exec is '$(value Exec)'"
  for key in 'Name' 'Name\[ja\]' 'Comment' 'Comment\[ja\]'; do
    [ -n "$(value "$key")" ] || fail "$tool: no $key"
  done
  [[ ";$(value Categories)" == *";Settings;"*";Printing;"* ]] ||
    fail "$tool: categories '$(value Categories)'"
  icon=$(value Icon)
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$tool: no scalable $icon"
  for size in 16 32 48; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
      fail "$tool: no ${size}x${size} $icon"
  done
done
exit $status
