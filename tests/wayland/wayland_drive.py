#!/usr/bin/python3
"""Starts one tool on Wayland, checks that its window carries the desktop entry's name, answers
one press over the accessibility bus as the spooler says it should, and closes the window as a
compositor does; the program must then end with status 0.

    wayland_drive.py TOOL PROGRAM [--at-once]

Runs inside session.sh: a headless weston (WAYLAND_DISPLAY), a D-Bus session with the
accessibility bus and CUPS_SERVER pointing at a private spooler. The program talks to weston
through a relay in this process (WaylandRelay), which reads the window's title and app id from
its requests and can send the window the compositor's close event; weston's headless backend has
no input device that could press a close button."""
import os
import select
import socket
import struct
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # nothing of this run lands in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import drive  # noqa: E402
from drive import Failure, check, wait_for  # noqa: E402


# ---- The Wayland relay

def wayland_string(body, offset):
    """A string argument at offset: its text and the offset after it."""
    (length,) = struct.unpack_from("<I", body, offset)
    text = body[offset + 4:offset + 4 + max(length - 1, 0)].decode("utf-8", "replace")
    return text, offset + 4 + (length + 3) // 4 * 4


class Messages:
    """Splits a byte stream into Wayland messages: (object, opcode, body, raw bytes)."""

    def __init__(self):
        self.pending = b""

    def feed(self, data):
        self.pending += data
        while len(self.pending) >= 8:
            obj, word = struct.unpack_from("<II", self.pending)
            size = word >> 16
            if size < 8:
                raise Failure(f"malformed Wayland message of {size} bytes")
            if len(self.pending) < size:
                break
            raw, self.pending = self.pending[:size], self.pending[size:]
            yield obj, word & 0xFFFF, raw[8:], raw


class Connection:
    """One client connection relayed to the compositor. It follows the objects that lead to the
    client's top-level windows: wl_display.get_registry, wl_registry.bind of xdg_wm_base,
    xdg_wm_base.get_xdg_surface, xdg_surface.get_toplevel, and each top level's title and app id;
    and the surfaces' frame callbacks: wl_registry.bind of wl_compositor, create_surface and
    wl_surface.frame. wl_display.delete_id forgets an object. Once hold_frames() is asked, the
    compositor's events are held back from the first frame callback's done event on, until
    release()."""
    DISPLAY = 1
    XDG_TOPLEVEL_CLOSE = 1

    def __init__(self, client, server):
        self.client, self.server = client, server
        self.lock = threading.Lock()  # the client's stream is written whole messages at a time
        self.registries, self.wm_bases, self.xdg_surfaces = set(), set(), set()
        self.compositors, self.surfaces, self.callbacks = set(), set(), set()
        self.toplevels = {}  # object id -> {"title": ..., "app_id": ...}
        self.requests, self.events = Messages(), Messages()
        self.fds_to_client = []
        self.holding = False
        self.held, self.held_fds = b"", []

    def request(self, obj, opcode, body):
        if obj == self.DISPLAY and opcode == 1:
            self.registries.add(struct.unpack_from("<I", body)[0])
        elif obj in self.registries and opcode == 0:
            interface, offset = wayland_string(body, 4)
            bound = {"xdg_wm_base": self.wm_bases, "wl_compositor": self.compositors}
            if interface in bound:
                bound[interface].add(struct.unpack_from("<I", body, offset + 4)[0])
        elif obj in self.compositors and opcode == 0:
            self.surfaces.add(struct.unpack_from("<I", body)[0])
        elif obj in self.surfaces and opcode == 3:
            self.callbacks.add(struct.unpack_from("<I", body)[0])
        elif obj in self.wm_bases and opcode == 2:
            self.xdg_surfaces.add(struct.unpack_from("<I", body)[0])
        elif obj in self.xdg_surfaces and opcode == 1:
            self.toplevels[struct.unpack_from("<I", body)[0]] = {}
        elif obj in self.toplevels and opcode in (2, 3):
            self.toplevels[obj]["title" if opcode == 2 else "app_id"] = wayland_string(body, 0)[0]

    def forget(self, obj):
        for objects in (self.registries, self.wm_bases, self.xdg_surfaces, self.compositors,
                        self.surfaces, self.callbacks):
            objects.discard(obj)
        self.toplevels.pop(obj, None)

    def relay(self):
        try:
            while True:
                readable, _, _ = select.select([self.client, self.server], [], [])
                for source in readable:
                    data, fds, _, _ = socket.recv_fds(source, 65536, 32)
                    if not data:
                        return
                    if source is self.client:
                        self.send(self.server, data, fds)
                        for obj, opcode, body, _ in self.requests.feed(data):
                            self.request(obj, opcode, body)
                    else:
                        self.to_client(data, fds)
        except (OSError, struct.error, Failure):
            pass
        finally:
            self.client.close()
            self.server.close()

    def to_client(self, data, fds):
        """Passes the compositor's events on in whole messages, so that an event of our own can
        go between any two of them."""
        self.fds_to_client += fds
        whole = b""
        with self.lock:
            for obj, opcode, body, raw in self.events.feed(data):
                if self.holding and (self.held or (obj in self.callbacks and opcode == 0)):
                    self.held += raw
                    continue
                if obj == self.DISPLAY and opcode == 1:
                    self.forget(struct.unpack_from("<I", body)[0])
                whole += raw
            if whole:
                self.send(self.client, whole, [] if self.held else self.fds_to_client)
            if self.held:
                self.held_fds += self.fds_to_client
            if whole or self.held:
                self.fds_to_client = []

    def hold_frames(self):
        with self.lock:
            self.holding = True

    def release(self, then=b""):
        """Passes the events held back on, and `then` right behind them, and stops holding."""
        with self.lock:
            self.holding = False
            held, self.held = self.held, b""
            for obj, opcode, body, _ in Messages().feed(held):
                if obj == self.DISPLAY and opcode == 1:
                    self.forget(struct.unpack_from("<I", body)[0])
            if held or then:
                self.send(self.client, held + then, self.held_fds)
            self.held_fds = []

    def close_event(self, title):
        """xdg_toplevel.close for the top level of that title, or None if there is none."""
        for obj, window in list(self.toplevels.items()):
            if window.get("title") == title:
                return struct.pack("<II", obj, 8 << 16 | self.XDG_TOPLEVEL_CLOSE)
        return None

    @staticmethod
    def send(target, data, fds):
        if fds:
            socket.send_fds(target, [data], fds)
            for fd in fds:
                os.close(fd)
        else:
            target.sendall(data)

    def close_window(self, title):
        """Sends xdg_toplevel.close to the top level of that title; false if there is none."""
        close = self.close_event(title)
        if close is not None:
            with self.lock:
                self.client.sendall(close)
        return close is not None


class WaylandRelay:
    """A Wayland socket of its own in XDG_RUNTIME_DIR whose clients reach the compositor."""

    def __init__(self):
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.compositor = os.path.join(runtime, os.environ["WAYLAND_DISPLAY"])
        self.name = "wayland-relay"
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(os.path.join(runtime, self.name))
        self.listener.listen()
        self.connections = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.compositor)
            connection = Connection(client, server)
            self.connections.append(connection)
            threading.Thread(target=connection.relay, daemon=True).start()

    def windows(self):
        return [window for c in self.connections for window in list(c.toplevels.values())]

    def close_window(self, title):
        return any(c.close_window(title) for c in self.connections)

    def hold_frames(self):
        for connection in self.connections:
            connection.hold_frames()

    def holds_a_frame(self):
        return any(connection.held for connection in self.connections)

    def release_and_close(self, title):
        """Passes the events held back on with the close of the window of that title right behind
        them, in one write; false if there is no such window."""
        closed = False
        for connection in self.connections:
            close = connection.close_event(title)
            connection.release(close or b"")
            closed = closed or close is not None
        return closed


# ---- The tool on Wayland

class WaylandTool(drive.Tool):
    def __init__(self, program, relay):
        self.relay = relay
        os.environ["WAYLAND_DISPLAY"] = relay.name
        super().__init__(program)

    def ask_close(self):
        """Asks the window to close as the compositor does; false once the window is gone."""
        return self.relay.close_window("Form1")


# ---- One press per tool

def listed_printers(tool):
    listing = tool.control("list", "プリンタのリスト")
    tool.press("プリンタのリスト")
    drive.wait_until_equal("list entries", lambda: sorted(drive.entries(listing)), drive.printers())


def printer_names(tool):
    drive.name_list(tool, "Button1", "プリンタ名のリスト")


def local_provider(tool):
    memo = tool.control("text", "指定プリントプロバイダのプリンタ")
    tool.press("指定プリントプロバイダのプリンタ")
    drive.wait_until_equal("printers of the local provider", lambda: sorted(drive.memo_lines(memo)),
                           drive.printers())


def pause_detection(tool):
    listing = tool.control("list", "プリンタのリスト")
    first = wait_for("a selected printer", lambda: drive.selected(listing))[0]
    tool.press("一時停止検出")
    tool.dismiss("情報", "一時停止中です" if drive.paused(first) else "一時停止中ではありません")


def enumerated_count(tool):
    tool.press("EnumPrinters")
    tool.dismiss("情報", str(len(drive.printers())))


PRESSES = {
    "quendral": listed_printers,
    "tavisk": listed_printers,
    "morvane": printer_names,
    "sildrec": printer_names,
    "ebbrith": local_provider,
    "halvesk": pause_detection,
    "zantoly": enumerated_count,
}


def on_wayland(tool, name, press=True):
    """The window carries the desktop entry's name, and answers one press unless told."""
    window = wait_for("the window on the compositor", lambda: [
        w for w in tool.relay.windows() if w.get("title") == "Form1" and "app_id" in w])[0]
    check(window["app_id"] == name,
          f"window's app id {window['app_id']!r}, not the desktop entry's {name!r}")
    if press:
        PRESSES[name](tool)


def closed_as_its_frame_is_shown(tool, name):
    """The compositor shows the window's last frame and asks the window to close in one go, so
    that the frame's event and the close are handled at once: the program ends by itself with
    status 0 (Qt's Wayland client 6.4.2 could abort there: platform/qt/Withdraw.h)."""
    on_wayland(tool, name)
    tool.relay.hold_frames()
    PRESSES[name](tool)  # the window paints anew
    wait_for("a frame that the compositor holds back", tool.relay.holds_a_frame)
    check(tool.relay.release_and_close("Form1"), "no window to close")
    try:
        code = tool.process.wait(timeout=drive.TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{tool.name} did not end after the close") from None
    check(code == 0, f"{tool.name} ended with {code}")


def main():
    """wayland_drive.py TOOL PROGRAM [--at-once | --frame-due]: with --at-once the window is
    closed as soon as it carries its name, while the compositor's first events are still
    arriving; with --frame-due as the compositor shows the window's last frame."""
    name, program = sys.argv[1:3]
    mode = sys.argv[3] if len(sys.argv) > 3 else None
    tool = WaylandTool(program, WaylandRelay())
    if mode == "--frame-due":
        scenario = lambda tool: closed_as_its_frame_is_shown(tool, name)  # noqa: E731
        scenario.ends_program = True
        return drive.run(tool, scenario, " on Wayland")
    return drive.run(tool, lambda tool: on_wayland(tool, name, mode != "--at-once"), " on Wayland")


if __name__ == "__main__":
    sys.exit(main())
