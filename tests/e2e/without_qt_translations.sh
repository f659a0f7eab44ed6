#!/usr/bin/env bash
# Runs a command on a copy of a program that finds none of Qt's own translations: the copy stands
# beside a qt6.conf (CONF) that points Qt at a translations folder that is not there. The copy's
# path is the command's last argument.
#   without_qt_translations.sh CONF PROGRAM COMMAND...
set -euo pipefail
conf=$1
program=$2
shift 2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/"
cp "$conf" "$folder/qt6.conf"
"$@" "$folder/$(basename "$program")"
