#!/usr/bin/env python3
"""Fails when an include crosses a forbidden direction between the layers that
docs/architecture.md draws. Tests (any tests/ folder) and benchmarks are outside the layers."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
TOOLS = ["detail_viewers", "list_tools", "pause_control", "counter"]
SPOOLER_PUBLIC = {"platform/winspool/winspool.h", "platform/winspool/SizedQuery.h",
                  "platform/winspool/Waiting.h", "platform/winspool/Password.h"}


# The Qt part of winapi: the message boxes.
MESSAGEBOX = {"platform/winapi/MessageBox.cpp"}
# Qt's platform headers, past its public interface: platform/qt alone includes them.
QT_PRIVATE = re.compile(r"(qpa/|(Qt[A-Za-z]*/)?private/|.*_p\.h$)")


def layer(path: str) -> str:
    if path in MESSAGEBOX:
        return "messagebox"
    for prefix, name in [
        ("platform/winspool/cups/", "cups"),
        ("platform/winspool/memory/", "memory"),
        ("platform/winspool/", "spooler"),
        ("platform/winapi/", "winapi"),
        ("platform/vcl/", "vcl"),
        ("platform/qt/", "qt"),
        ("frame/", "frame"),
    ]:
        if path.startswith(prefix):
            return name
    return "tool:" + path.split("/")[0]


# Which layers each layer may include; "spooler-api" is the spooler's public headers.
ALLOWED = {
    "winapi": {"winapi"},
    "qt": {"qt"},
    "messagebox": {"messagebox", "winapi", "qt"},
    "spooler": {"spooler", "spooler-api", "winapi"},
    "cups": {"cups", "spooler", "spooler-api", "winapi"},
    "memory": {"memory", "spooler", "spooler-api", "winapi"},
    "vcl": {"vcl", "spooler-api", "winapi", "messagebox", "qt"},
    "frame": {"frame", "vcl", "spooler-api", "winapi"},
}
# Layers that compile without Qt.
WITHOUT_QT = {"winapi", "spooler", "cups", "memory"}
# A tool program's start-up is the one place that picks the real backend.
COMPOSITION_ROOT = {"frame/ToolMain.cpp"}

include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
faults = []
for folder in ["platform", "frame", *TOOLS]:
    for source in sorted((root / folder).rglob("*")):
        if source.suffix not in {".h", ".cpp"}:
            continue
        path = source.relative_to(root).as_posix()
        if "/tests/" in path:
            continue
        own = layer(path)
        for kind, target in include.findall(source.read_text(encoding="utf-8")):
            if kind == "<":
                if own in WITHOUT_QT and re.match(r"Q[A-Za-z]*($|/)", target):
                    faults.append(f"{path}: <{target}>: this layer builds without Qt")
                if own != "qt" and QT_PRIVATE.match(target):
                    faults.append(f"{path}: <{target}>: Qt's platform headers belong in platform/qt")
                continue
            if not (root / target).exists():
                continue
            other = "spooler-api" if target in SPOOLER_PUBLIC else layer(target)
            if own.startswith("tool:"):
                # A tool sees its own folder, the frame and the platform's public faces.
                ok = other in {own, "frame", "vcl", "spooler-api", "winapi"}
            else:
                ok = other in ALLOWED[own]
            if other in {"cups", "memory"} and own not in {other}:
                ok = ok or path in COMPOSITION_ROOT and other == "cups"
            if not ok:
                faults.append(f"{path}: \"{target}\": {own} may not include {other}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
