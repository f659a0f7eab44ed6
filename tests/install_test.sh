#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop needs of every tool: the
# program in bin/, a valid desktop entry naming that program, an icon of the hicolor theme, valid
# AppStream metainfo that launches that entry, and a manual page that man renders cleanly.
#   install_test.sh BUILD_DIR DESKTOP_ENTRY...
set -euo pipefail
build=$1
shift
scripts=$(cd "$(dirname "$0")/../scripts" && pwd)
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
  for key in Name GenericName Comment Keywords; do
    [ -n "$(value "$key")" ] || fail "$tool: no $key"
    [ -n "$(value "$key\\[ja\\]")" ] || fail "$tool: no $key[ja]"
    [ "$(value "$key")" != "$(value "$key\\[ja\\]")" ] || fail "$tool: $key[ja] is the English $key"
  done
  [ "$(value StartupNotify)" = true ] || fail "$tool: StartupNotify is '$(value StartupNotify)'"
  [[ ";$(value Categories)" == *";Settings;"*";Printing;"* ]] ||
    fail "$tool: categories '$(value Categories)'"
  icon=$(value Icon)
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$tool: no scalable $icon"
  for size in 16 32 48; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
      fail "$tool: no ${size}x${size} $icon"
  done

  metainfo=$prefix/share/metainfo/org.printer_tools.$tool.metainfo.xml
  if [ -f "$metainfo" ]; then
    bash "$scripts/validate-metainfo" "$metainfo" || fail "$tool: metainfo does not validate"
    # The program's licence, and a licence for the metadata itself that lets catalogues copy it.
    grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "$tool: metainfo names no MIT licence"
    grep -Eq "<metadata_license>(FSFAP|CC0-1\.0|MIT)</metadata_license>" "$metainfo" ||
      fail "$tool: metainfo's metadata licence is not FSFAP, CC0-1.0 or MIT"
    grep -q "<launchable type=\"desktop-id\">$tool.desktop</launchable>" "$metainfo" ||
      fail "$tool: metainfo does not launch $tool.desktop"
    for lang in '' ' xml:lang="ja"'; do
      grep -q "<summary$lang>" "$metainfo" || fail "$tool: metainfo has no summary$lang"
      grep -q "<p$lang>" "$metainfo" || fail "$tool: metainfo has no description$lang"
    done
  else
    fail "$tool: no metainfo"
  fi

  page=$prefix/share/man/man1/$tool.1.gz
  if [ -f "$page" ]; then
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$tool: man warns: $warnings"
    # mandoc's checks, the style ones too (scripts/install-deps installs it).
    if command -v mandoc >/dev/null; then
      lint=$(mandoc -Tlint -W style "$page" 2>&1)
      [ -z "$lint" ] || fail "$tool: mandoc -Tlint finds: $lint"
    else
      fail "mandoc is not installed (scripts/install-deps installs it)"
    fi
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --no-justification --no-hyphenation -E UTF-8 -l "$page" 2>/dev/null)
    for part in "$tool - " SYNOPSIS DESCRIPTION ENVIRONMENT CUPS_SERVER PRINTER_TOOLS_TRACE \
      LC_MESSAGES client.conf "EXIT STATUS" "REPORTING BUGS"; do
      [[ "$text" == *"$part"* ]] || fail "$tool: manual page lacks '$part'"
    done
  else
    fail "$tool: no manual page"
  fi
done
exit $status
