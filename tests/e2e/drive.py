#!/usr/bin/python3
"""Drives one tool through the accessibility bus as a person would and checks what its window
shows against what the spooler (lpstat) reports.

    drive.py SCENARIO PROGRAM [ARGUMENTS...]  (the scenario is most often the tool's name)
    drive.py --screenshot PNG TOOL PROGRAM   shows the tool filled from the spooler, saves its
                                             window as PNG

Runs inside session.sh: a display, a D-Bus session with the accessibility bus and CUPS_SERVER
pointing at a private spooler."""
import base64
import functools
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import pyatspi
from Xlib import X, display as xdisplay, protocol
from Xlib.ext import xtest

TIMEOUT = 20  # seconds any one thing may take to appear on the bus
XK_DOWN, XK_RETURN, XK_TAB = 0xFF54, 0xFF0D, 0xFF09


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes under the probe
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise Failure(f"no {what} within {TIMEOUT} s")


def wait_until_equal(what, shown, expected):
    """Waits until the window shows what the spooler reports, e.g. a text box still filling."""
    last = []
    def same():
        last[:] = [shown()]
        return last[0] == expected
    try:
        wait_for(what, same)
    except Failure:
        raise Failure(f"{what}: window shows {last[0] if last else None}, spooler {expected}")


# ---- The spooler's side

# The CUPS tools speak the user's language; their output is read in the C locale, in UTF-8 for
# the queues' own texts.
C_LOCALE = {**{k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANGUAGE"},
            "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


def lp(*args):
    return subprocess.run([args[0], "-h", os.environ["CUPS_SERVER"], *args[1:]], check=True,
                          capture_output=True, text=True, env=C_LOCALE).stdout


def printers():
    return sorted(lp("lpstat", "-e").split())


def printer_field(name, field):
    for line in lp("lpstat", "-l", "-p", name).splitlines():
        if line.strip().startswith(field + ":"):
            return line.split(":", 1)[1].strip()
    return ""


def paused(name):
    return " disabled " in lp("lpstat", "-p", name)


def shared_printers():
    return [name for name in printers() if "printer-is-shared=true" in lp("lpoptions", "-p", name)]


# ---- The window's side

def nodes(root):
    yield root
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


# The roles looked for, by their names in AT-SPI 2.46. They are compared by number: the names
# change between versions (2.56 names a push button "button").
ROLES = {name: getattr(pyatspi, "ROLE_" + name.upper().replace(" ", "_")) for name in (
    "alert", "dialog", "frame", "icon", "image", "label", "list", "password text", "push button",
    "table", "table column header", "text")}


def has_role(node, *roles):
    return node.getRole() in [ROLES[role] for role in roles]


def find(root, role, name=None):
    for node in nodes(root):
        if has_role(node, role) and (name is None or node.name == name):
            return node
    return None


def showing(node):
    """Whether the node is on the screen; a window that has gone may stay on the bus a while."""
    try:
        states = node.getState()
    except Exception:
        return False
    return states.contains(pyatspi.STATE_SHOWING) and not states.contains(pyatspi.STATE_DEFUNCT)


def find_all(root, role):
    return [node for node in nodes(root) if has_role(node, role)]


class Tool:
    def __init__(self, program, arguments=()):
        self.name = os.path.basename(program)
        pyatspi.Registry.getDesktop(0)  # the accessibility bus and its registry are up first
        self.started = time.monotonic()
        self.process = subprocess.Popen([program, *arguments], stderr=subprocess.PIPE, text=True)
        # What the program writes on standard error, passed on to the driver's as it comes.
        self.errors = []
        self._errors_read = threading.Thread(target=self._read_errors, daemon=True)
        self._errors_read.start()
        self.app = wait_for(f"{self.name} on the bus", self._application)
        self.window = wait_for("window Form1", lambda: find(self.app, "frame", "Form1"))
        self.appeared = time.monotonic()

    def _read_errors(self):
        for line in self.process.stderr:
            self.errors.append(line.rstrip("\n"))
            sys.stderr.write(line)

    def traced(self, operation):
        """The resources of the exchanges of that operation so far, in order, from the trace
        (PRINTER_TOOLS_TRACE=1)."""
        resources = []
        for line in list(self.errors):
            fields = dict(field.split("=", 1) for field in line.split()[2:] if "=" in field)
            if line.startswith("printer-tools: exchange ") and fields.get("operation") == operation:
                resources.append(urllib.parse.unquote(fields["resource"]))
        return resources

    def _application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == self.name and app.childCount > 0:
                return app
        return None

    def close(self):
        """Closes the window (ask_close) and returns the program's exit code; a
        program that does not end by itself is killed (None)."""
        if self.process.poll() is not None:
            return self.process.returncode
        # Asked once: a close that is lost or refused is a fault to see, not to hide by asking again.
        self.ask_close()
        try:
            return self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
        print(f"{self.name} did not end after the close; its threads:\n{stacks(self.process.pid)}",
              file=sys.stderr)
        self.process.kill()
        self.process.wait()
        return None

    def ask_close(self):
        """Asks the window to close as a window manager does; false once the window is gone."""
        return delete_window(self.process.pid, "Form1")

    def check_placement(self):
        """The whole window, frame included, is centred in the work area, or stands at its top
        left corner when it is larger."""
        last = []
        def placed():
            last[:] = [placement(self.process.pid)]
            return last[0] is not None and last[0][0][:2] == centred(*last[0])
        try:
            wait_for("the window in its place", placed)
        except Failure:
            found = last[0] if last else None
            raise Failure(f"frame and work area {found}, frame belongs at "
                          f"{centred(*found) if found else None}")

    def alive(self):
        check(self.process.poll() is None, f"{self.name} ended with {self.process.returncode}")

    def control(self, role, name=None):
        return wait_for(f"{role} {name or ''}", lambda: find(self.window, role, name))

    def press(self, caption):
        button = self.control("push button", caption)
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))

    def box_window(self):
        """The message box that is up."""
        def up():
            for i in range(self.app.childCount):
                window = self.app.getChildAtIndex(i)
                if window is not None and has_role(window, "alert", "dialog") and showing(window):
                    return window
            return None
        return wait_for("message box", up)

    def box(self):
        """The message box that is up: its caption, its text, and its OK button."""
        window = self.box_window()
        labels = [node.name for node in find_all(window, "label") if node.name]
        return window.name.strip(), labels, find(window, "push button", "OK")

    def dismiss(self, expected_caption, expected_text):
        caption, labels, ok = self.box()
        check(caption == expected_caption, f"box caption {caption!r}, not {expected_caption!r}")
        check(expected_text in labels, f"box shows {labels}, not {expected_text!r}")
        ok.queryAction().doAction(0)
        wait_for("the box to close", lambda: self.box_gone())

    def box_gone(self):
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and has_role(window, "alert", "dialog") and showing(window):
                return False
        return True

    def click(self, node):
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")

    @staticmethod
    def key(keysym):
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)

    def focus_on(self, node, what):
        wait_for(f"the focus on {what}", lambda: node.getState().contains(pyatspi.STATE_FOCUSED))


def stacks(pid):
    """The threads' call stacks of a running process, where gdb is installed."""
    if shutil.which("gdb") is None:
        return "(no gdb to show them)"
    try:
        return subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                              capture_output=True, text=True, timeout=TIMEOUT).stdout
    except subprocess.TimeoutExpired:
        return "(gdb did not answer)"


def client_windows(screen):
    """The top-level windows of the programs: those the window manager lists, or the root's
    children where no window manager runs."""
    root = screen.screen().root
    listed = root.get_full_property(screen.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
    if listed is None:
        return root.query_tree().children
    return [screen.create_resource_object("window", wid) for wid in listed.value]


def form_window(screen, pid, title="Form1"):
    """The process's top-level window of that title, or None."""
    pid_atom = screen.intern_atom("_NET_WM_PID")
    for window in client_windows(screen):
        owner = window.get_full_property(pid_atom, X.AnyPropertyType)
        if owner is not None and owner.value[0] == pid and window.get_wm_name() == title:
            return window
    return None


def placement(pid):
    """The outer frame of the process's window Form1 (left, top, width, height) and the work
    area it is placed in, as the window manager reports them; None while it reports no frame."""
    screen = xdisplay.Display()
    try:
        window = form_window(screen, pid)
        root = screen.screen().root
        extents = window and window.get_full_property(screen.intern_atom("_NET_FRAME_EXTENTS"),
                                                      X.AnyPropertyType)
        if extents is None:
            return None
        left, right, top, bottom = extents.value
        origin = root.translate_coords(window, 0, 0)
        size = window.get_geometry()
        area = root.get_full_property(screen.intern_atom("_NET_WORKAREA"), X.AnyPropertyType)
        return ((origin.x - left, origin.y - top, size.width + left + right,
                 size.height + top + bottom), tuple(area.value[:4]))
    finally:
        screen.close()


def centred(frame, area):
    """Where the frame belongs: centred in the area, never above or left of it."""
    x, y, width, height = area
    return (max(x + (width - frame[2]) // 2, x), max(y + (height - frame[3]) // 2, y))


def delete_window(pid, title):
    """Sends WM_DELETE_WINDOW to the process's top-level window of that title, the message a
    window manager sends when the user presses the close button."""
    screen = xdisplay.Display()
    try:
        protocols = screen.intern_atom("WM_PROTOCOLS")
        delete = screen.intern_atom("WM_DELETE_WINDOW")
        window = form_window(screen, pid, title)
        if window is None:
            return False
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        # A round trip: the server drops what it has not read of a client that hangs up.
        screen.sync()
        return True
    finally:
        screen.close()


def entries(list_node):
    return [list_node.getChildAtIndex(i).name for i in range(list_node.childCount)]


def selected(list_node):
    return [child.name for child in (list_node.getChildAtIndex(i) for i in range(list_node.childCount))
            if child.getState().contains(pyatspi.STATE_SELECTED)]


def grid(table_node):
    """The grid's key/value rows and its column titles."""
    table = table_node.queryTable()
    rows = {table.getAccessibleAt(r, 0).name: table.getAccessibleAt(r, 1).name
            for r in range(table.nRows)}
    titles = [node.name for node in find_all(table_node, "table column header")]
    return rows, titles


def memo_lines(memo):
    text = memo.queryText()
    return [line for line in text.getText(0, text.characterCount).split("\n") if line]


# ---- A message box's title bar, as the window manager draws it

WIDENING = 300  # pixels by which the title-bar check widens a box


def managed_box(screen, pid):
    """The process's message box once the window manager has framed it: its client window, the
    manager's frame window around it and the frame extents; None before."""
    pid_atom = screen.intern_atom("_NET_WM_PID")
    types = screen.intern_atom("_NET_WM_WINDOW_TYPE")
    dialog = screen.intern_atom("_NET_WM_WINDOW_TYPE_DIALOG")
    root = screen.screen().root
    for window in client_windows(screen):
        owner = window.get_full_property(pid_atom, X.AnyPropertyType)
        kinds = window.get_full_property(types, X.AnyPropertyType)
        if owner is None or owner.value[0] != pid or kinds is None or dialog not in kinds.value:
            continue
        extents = window.get_full_property(screen.intern_atom("_NET_FRAME_EXTENTS"),
                                           X.AnyPropertyType)
        frame = window
        while frame.query_tree().parent != root:
            frame = frame.query_tree().parent
        if extents is None or frame.get_attributes().map_state != X.IsViewable:
            return None
        return window, frame, tuple(extents.value)
    return None


def title_bar_at(screen, box, width):
    """Makes the box's client area WIDTH pixels wide and returns its title bar's rows of pixels
    once the window manager has framed it at that width."""
    window, frame, (left, right, top, _) = box
    hints = window.get_wm_normal_hints()
    hints.min_width = hints.max_width = width
    window.set_wm_normal_hints(hints)
    window.configure(width=width)
    screen.flush()
    wait_for(f"the box {width} px wide", lambda: window.get_geometry().width == width and
             frame.get_geometry().width == width + left + right)
    image = frame.get_image(0, 0, width + left + right, top, X.ZPixmap, 0xFFFFFFFF)
    stride = len(image.data) // top
    return [[image.data[row * stride + col * 4:row * stride + col * 4 + 3]
             for col in range(width + left + right)] for row in range(top)]


def ink(rows, backgrounds):
    """The pixels that differ from their row's background, and the longest run of columns
    without any."""
    marked = [[pixel != background for pixel in row] for row, background in zip(rows, backgrounds)]
    longest = run = 0
    for col in range(len(rows[0])):
        run = 0 if any(row[col] for row in marked) else run + 1
        longest = max(longest, run)
    return sum(map(sum, marked)), longest


def title_bar_verdict(narrow, wide, blank):
    """What is wrong with the caption that the two title bars show, None if nothing. The rows'
    backgrounds are their most common colours in the wide bar."""
    backgrounds = [max(set(row), key=row.count) for row in wide]
    narrow_ink, narrow_run = ink(narrow, backgrounds)
    wide_ink, wide_run = ink(wide, backgrounds)
    if narrow_ink != wide_ink:
        return (f"{narrow_ink} ink pixels in the title bar, {wide_ink} when {WIDENING} px wider: "
                f"the caption is cut")
    grown = wide_run - narrow_run
    if blank and abs(grown - WIDENING) > 1:
        return f"the caption is not blank: the label's free stretch grew {grown} of {WIDENING} px"
    if not blank and abs(grown - WIDENING) <= 1:
        return "the title bar shows no caption"
    return None


def check_title_bar(pid, blank):
    """The title bar of the process's message box shows its whole caption, or nothing when BLANK.
    The check sees the bar as the window manager drew it: its ink, the pixels of each row that
    differ from the row's background. The box is widened by WIDENING pixels and narrowed back:
    a whole caption gives the same ink at both widths, a cut one ("…") less at the box's own.
    The caption is centred in the label, so a caption's free stretches beside it grow by half
    the widening; a blank label's one stretch grows by all of it. A pair of readings that
    disagree is taken again until the deadline, as the manager may draw late."""
    screen = xdisplay.Display()
    try:
        box = wait_for("the box framed", lambda: managed_box(screen, pid))
        window, frame, _ = box
        width = window.get_geometry().width
        hints = window.get_wm_normal_hints()
        placed = frame.get_geometry()  # a child of the root
        room = screen.screen().width_in_pixels - placed.x - placed.width
        check(room >= WIDENING, f"no room to widen the box: {room} px right of its frame")
        deadline = time.monotonic() + TIMEOUT
        try:
            while True:
                verdict = title_bar_verdict(title_bar_at(screen, box, width),
                                            title_bar_at(screen, box, width + WIDENING), blank)
                if verdict is None:
                    return
                check(time.monotonic() < deadline, f"box title bar: {verdict}")
        finally:
            window.set_wm_normal_hints(hints)
            window.configure(width=width)
            screen.flush()
    finally:
        screen.close()


# ---- One scenario per tool

def framed(scenario):
    """The scenario, after the check that the tool's framed window stands in its place."""
    def placed_first(tool):
        tool.check_placement()
        scenario(tool)
    return placed_first


def detail_viewer(tool, name_key, checks):
    """Lists the printers with the keyboard (Enter on the focused button, Tab into the list),
    selects the first two entries by arrow key and the last by click; the grid shows what lpstat
    reports for each."""
    listing = tool.control("list", "プリンタのリスト")
    tool.focus_on(tool.control("push button", "プリンタのリスト"), "the list button")
    tool.key(XK_RETURN)
    wait_until_equal("list entries", lambda: sorted(entries(listing)), printers())
    names = entries(listing)
    table = tool.control("table", "プリンタの詳細")
    _, titles = grid(table)
    check(titles == ["メンバー", "値"], f"grid titles {titles}")
    check(selected(listing) == [], f"selected after the press: {selected(listing)}")
    tool.key(XK_TAB)
    tool.focus_on(listing, "the list")
    for index in (0, 1, len(names) - 1):
        if index == len(names) - 1:
            tool.click(listing.getChildAtIndex(index))
        else:
            tool.key(XK_DOWN)
        wait_for(f"selection of {names[index]}", lambda: selected(listing) == [names[index]])
        rows = wait_for("details", lambda: (lambda r: r if r[name_key] == names[index] else None)(
            grid(table)[0]))
        for key, expected in checks(names[index]).items():
            check(rows[key] == expected, f"{names[index]}: {key} shows {rows[key]!r}, not {expected!r}")


@framed
def quendral(tool):
    detail_viewer(tool, "pPrinterName", lambda name: {
        "pComment": printer_field(name, "Description"),
        "pLocation": printer_field(name, "Location"),
        "pShareName": name if name in shared_printers() else ""})


@framed
def tavisk(tool):
    detail_viewer(tool, "pName", lambda name: {"pComment": printer_field(name, "Description")})


def name_list(tool, button, memo_name):
    memo = tool.control("text", memo_name)
    tool.press(button)
    wait_until_equal("printer names", lambda: sorted(memo_lines(memo)), printers())


@framed
def morvane(tool):
    name_list(tool, "Button1", "プリンタ名のリスト")


sildrec = morvane


@framed
def ebbrith(tool):
    providers = tool.control("text", "プリントプロバイダのリスト")
    tool.press("プリントプロバイダのリスト")
    wait_for("providers", lambda: memo_lines(providers) not in ([], ["Memo1"]))
    local = tool.control("text", "指定プリントプロバイダのプリンタ")
    tool.press("指定プリントプロバイダのプリンタ")
    wait_until_equal("printers of the local provider", lambda: sorted(memo_lines(local)), printers())


def dismiss_information(tool, text):
    """Dismisses the information box that shows TEXT, after the check that its title bar shows
    the caption whole."""
    check_title_bar(tool.process.pid, blank=False)
    tool.dismiss("情報", text)


@framed
def halvesk(tool):
    listing = tool.control("list", "プリンタのリスト")
    wait_until_equal("list entries", lambda: sorted(entries(listing)), printers())
    names = entries(listing)
    check(selected(listing) == [names[0]], f"selected at start: {selected(listing)}")
    target = "office-laser"
    tool.click(listing.getChildAtIndex(names.index(target)))
    wait_for(f"selection of {target}", lambda: selected(listing) == [target])
    for command, done, state, text in (("一時停止", "一時停止しました", True, "一時停止中です"),
                                       ("一時停止解除", "一時停止を解除しました", False,
                                        "一時停止中ではありません")):
        tool.press(command)
        dismiss_information(tool, done)
        check(paused(target) == state, f"lpstat: {target} paused is {paused(target)}")
        tool.press("一時停止検出")
        dismiss_information(tool, text)


@framed
def zantoly(tool):
    first = True
    for caption, expected in (("Printers.Count", len(printers())), ("EnumPrinters", len(printers())),
                              ("共有プリンタ数", len(shared_printers()))):
        if first:  # the focused first button, pressed with Enter
            tool.focus_on(tool.control("push button", caption), caption)
            tool.key(XK_RETURN)
            first = False
        else:
            tool.press(caption)
        dismiss_information(tool, str(expected))


# ---- A box keeps the keyboard

XK_ESCAPE, XK_SPACE = 0xFF1B, 0x20


def click_beside_box(tool):
    """A click on the main window where the box does not cover it: the window manager activates
    the window clicked."""
    box = tool.box_window().queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y, width, height = tool.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for px, py in ((x + 4, y + 4), (x + width - 4, y + height - 4), (x + 4, y + height - 4)):
        if not (box.x <= px < box.x + box.width and box.y <= py < box.y + box.height):
            pyatspi.Registry.generateMouseEvent(px, py, "b1c")
            return
    raise Failure(f"the box {tuple(box)} covers the window {(x, y, width, height)}")


class ActiveWindow:
    """The window manager's active window (_NET_ACTIVE_WINDOW), and whether it has changed since
    this began to watch."""

    def __init__(self):
        self.screen = xdisplay.Display()
        self.root = self.screen.screen().root
        self.atom = self.screen.intern_atom("_NET_ACTIVE_WINDOW")
        self.root.change_attributes(event_mask=X.PropertyChangeMask)
        self.screen.sync()
        self.changes = 0

    def now(self):
        while self.screen.pending_events():
            event = self.screen.next_event()
            if event.type == X.PropertyNotify and event.atom == self.atom:
                self.changes += 1
        found = self.root.get_full_property(self.atom, X.AnyPropertyType)
        return found.value[0] if found is not None and len(found.value) else None

    def close(self):
        self.screen.close()


def box_keeps_keyboard(tool, show, keys=(XK_RETURN, XK_ESCAPE, XK_SPACE)):
    """For each key: SHOW brings up a box, a click lands on the main window, which the window
    manager activates; the box is then the active window again, and the key closes it."""
    names = {XK_RETURN: "Enter", XK_ESCAPE: "Escape", XK_SPACE: "Space"}
    for key in keys:
        show()
        screen = xdisplay.Display()
        try:
            box = wait_for("the box framed", lambda: managed_box(screen, tool.process.pid))[0].id
        finally:
            screen.close()
        active = ActiveWindow()
        try:
            wait_for("the box active", lambda: active.now() == box)
            active.changes = 0
            click_beside_box(tool)
            wait_for("the window manager's answer to the click", lambda: (
                active.now(), active.changes)[1] > 0)
            last = []
            def box_active_again():
                last[:] = [active.now()]
                return last[0] == box
            try:
                wait_for("the box active again", box_active_again)
            except Failure:
                raise Failure(f"after a click on the main window the active window is "
                              f"{last[0]:#x}, not the box {box:#x}") from None
        finally:
            active.close()
        tool.key(key)
        try:
            wait_for(f"the box to close on {names[key]}", tool.box_gone)
        except Failure:
            raise Failure(f"{names[key]} after a click on the main window did not reach the box")


@framed
def halvesk_box_keyboard(tool):
    listing = tool.control("list", "プリンタのリスト")
    wait_until_equal("list entries", lambda: sorted(entries(listing)), printers())
    box_keeps_keyboard(tool, lambda: (tool.press("一時停止検出"), tool.box_window()))


@framed
def quendral_box_keyboard(tool):
    box_keeps_keyboard(tool, lambda: (tool.press("プリンタのリスト"), tool.box_window()))


# ---- The error box: a spooler that is not there

# The text of the error box for a spooler that cannot be reached, in the user's language as the
# tools choose it.
UNAVAILABLE = {"en": "The print spooler is not available", "ja": "印刷スプーラを利用できません。"}
# ... and for one that was reached and did not answer in time.
NOT_ANSWERED = {"en": "The print spooler did not answer in time",
                "ja": "印刷スプーラが時間内に応答しませんでした。"}

def user_language():
    for name in ("LC_ALL", "LC_MESSAGES", "LANG"):
        if os.environ.get(name):
            return "ja" if os.environ[name].startswith("ja") else "en"
    return "en"


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def error_boxes(tool, presses):
    """With a spooler that is not there (session.sh without queues), each (button, role, name)
    shows the error box alone: blank title, no icon, OK only, the text for an unavailable spooler
    in the user's language; the list ("list") or text box ("text") of that name, if any, stays
    empty."""
    expected = UNAVAILABLE[user_language()]
    for caption, role, filled in presses:
        tool.press(caption)
        window = tool.box_window()
        check(window.name.strip() == "", f"{caption}: box title {window.name!r}")
        labels = [node.name for node in find_all(window, "label") if node.name and showing(node)]
        check(labels == [expected], f"{caption}: box shows {labels}, not {[expected]}")
        icons = [node for node in find_all(window, "image") + find_all(window, "icon")
                 if showing(node)]
        check(not icons, f"{caption}: box shows {len(icons)} icon(s)")
        buttons = [node.name for node in find_all(window, "push button") if showing(node)]
        check(buttons == ["OK"], f"{caption}: box buttons {buttons}")
        check_title_bar(tool.process.pid, blank=True)
        find(window, "push button", "OK").queryAction().doAction(0)
        wait_for("the box to close", tool.box_gone)
        # The program answers on its one thread: a box that the handler shows next is up before
        # the answer to the question after the one that saw this box gone.
        check(tool.box_gone(), f"{caption}: another box after the error box")
        if role is not None:
            node = tool.control(role, filled)
            shown = entries(node) if role == "list" else memo_lines(node)
            check(shown == [], f"{caption}: {filled} shows {shown}")


@framed
def quendral_error_box(tool):
    error_boxes(tool, [("プリンタのリスト", "list", "プリンタのリスト")])


@framed
def morvane_error_box(tool):
    error_boxes(tool, [("Button1", "text", "プリンタ名のリスト")])


sildrec_error_box = morvane_error_box


@framed
def ebbrith_error_box(tool):
    error_boxes(tool, [("指定プリントプロバイダのプリンタ", "text", "指定プリントプロバイダのプリンタ")])


@framed
def ebbrith_providers_error_box(tool):
    error_boxes(tool, [("プリントプロバイダのリスト", "text", "プリントプロバイダのリスト")])


@framed
def zantoly_error_box(tool):
    error_boxes(tool, [("EnumPrinters", None, None), ("共有プリンタ数", None, None)])


@framed
def placed(tool):
    """Only the placement that every scenario checks first, e.g. on a screen smaller than the
    window."""


# ---- A fixed left-to-right layout, whatever the language and the command line

def ink_columns(x, y, width, height):
    """The columns of the screen's rectangle that show anything but its background, the colour
    of its top right pixel."""
    screen = xdisplay.Display()
    try:
        image = screen.screen().root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    finally:
        screen.close()
    stride = len(image.data) // height
    pixel = lambda col, row: image.data[row * stride + col * 4:row * stride + col * 4 + 3]
    background = pixel(width - 1, 0)
    return [col for col in range(width)
            if any(pixel(col, row) != background for row in range(height))]


@framed
def fixed_layout(tool):
    """Run under a right-to-left language with Qt's -reverse option: the grid's key column is on
    the left, and the list's entries start at its left edge, as under C."""
    tool.press("プリンタのリスト")
    listing = tool.control("list", "プリンタのリスト")
    wait_until_equal("list entries", lambda: sorted(entries(listing)), printers())
    check(listing.childCount >= 2, "the fixture has two queues")
    entry = listing.getChildAtIndex(1)  # not the current entry, which the focus frames
    x, y, width, height = entry.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    ink = ink_columns(x, y, width, height)
    check(ink, f"entry {entry.name!r} shows nothing")
    check(ink[0] < width - 1 - ink[-1] and ink[0] < 8,
          f"entry {entry.name!r} drawn from column {ink[0]} to {ink[-1]} of {width}")
    table = tool.control("table")
    headers = find_all(table, "table column header")
    lefts = [node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0] for node in headers]
    check(len(lefts) == 2 and lefts[0] < lefts[1],
          f"column headers {[node.name for node in headers]} at {lefts}")
    cells = table.queryTable()
    key, value = (cells.getAccessibleAt(0, col).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0]
                  for col in (0, 1))
    check(key < value, f"key cell at {key}, value cell at {value}")


# ---- While a call waits: a server that says nothing, or trickles

def private_socket(name):
    """A domain socket named NAME that listens in a new folder of its own: its path and its
    listener."""
    path = os.path.join(tempfile.mkdtemp(), name)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(8)
    return path, listener


def relay(source, sink, before_each=None):
    """Passes what SOURCE sends on to SINK until either end closes, calling BEFORE_EACH before
    every block it passes on; then shuts both down."""
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if before_each:
                before_each()
            sink.sendall(data)
    except OSError:
        pass
    for end in (source, sink):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class QuietServer:
    """A CUPS server on a domain socket that accepts and says nothing ("mute"), or sends the head
    of an answer and then one byte every 2 s ("trickle"), for as long as the client stays."""

    def __init__(self, kind):
        self.kind = kind
        self.path, self.listener = private_socket("quiet.sock")
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            connection, _ = self.listener.accept()
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        with connection:
            try:
                connection.recv(65536)
                if self.kind == "trickle":
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n"
                                       b"Content-Type: application/ipp\r\n\r\n")
                connection.settimeout(2)
                while True:
                    try:
                        if connection.recv(1) == b"":  # the client has gone
                            return
                    except socket.timeout:
                        if self.kind == "trickle":
                            connection.sendall(b"\x02")
            except OSError:
                return


def answers_ping(pid, stamp, within=0.5):
    """Whether the process's window answers the window manager's ping (_NET_WM_PING) in time."""
    screen = xdisplay.Display()
    try:
        window = form_window(screen, pid)
        check(window is not None, "no window to ping")
        root = screen.screen().root
        # The answer comes to the root window, as Qt sends it.
        root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        protocols = screen.intern_atom("WM_PROTOCOLS")
        ping = screen.intern_atom("_NET_WM_PING")
        window.send_event(protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [ping, stamp, window.id, 0, 0])),
            event_mask=X.NoEventMask)
        screen.flush()
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            while screen.pending_events():
                event = screen.next_event()
                if (event.type == X.ClientMessage and event.client_type == protocols
                        and list(event.data[1][:2]) == [ping, stamp]):
                    return True
            time.sleep(0.01)
        return False
    finally:
        screen.close()


def answers_every_second(tool, seconds):
    """At every second of the wait the window answers an accessibility request and the window
    manager's ping, each within 0.5 s."""
    for second in range(seconds):
        began = time.monotonic()
        tool.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        took = time.monotonic() - began
        check(took < 0.5, f"second {second} of the wait: the window answered after {took:.2f} s")
        check(answers_ping(tool.process.pid, second + 1),
              f"second {second} of the wait: no answer to the window manager's ping")
        time.sleep(max(0.0, 1 - (time.monotonic() - began)))


def cursor_image():
    screen = xdisplay.Display()
    try:
        screen.xfixes_query_version()  # the version the client speaks, before any request
        return list(screen.xfixes_get_cursor_image(screen.screen().root).cursor_image)
    finally:
        screen.close()


def pointer_position():
    screen = xdisplay.Display()
    try:
        pointer = screen.screen().root.query_pointer()
        return pointer.root_x, pointer.root_y
    finally:
        screen.close()


def pointer_over(node):
    """Moves the pointer over the node and returns once the X server has it there, when the
    cursor shown is the one of the window under it."""
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    target = (x + width // 2, y + height // 2)
    pyatspi.Registry.generateMouseEvent(*target, "abs")
    wait_for("the pointer over the control", lambda: pointer_position() == target)


def window_gone(pid):
    screen = xdisplay.Display()
    try:
        return form_window(screen, pid) is None
    finally:
        screen.close()


def ends_at_once(tool, within):
    """After a close request the window is gone at once and the program ends with status 0."""
    wait_for("the window to go", lambda: window_gone(tool.process.pid))
    try:
        code = tool.process.wait(timeout=within)
    except subprocess.TimeoutExpired:
        raise Failure(f"{tool.name} still runs {within} s after the close")
    check(code == 0, f"{tool.name} ended with {code} after a close during the wait")


def alt_f4():
    screen = xdisplay.Display()
    try:
        alt = screen.keysym_to_keycode(0xFFE9)
        f4 = screen.keysym_to_keycode(0xFFC1)
        for kind, code in ((X.KeyPress, alt), (X.KeyPress, f4), (X.KeyRelease, f4),
                           (X.KeyRelease, alt)):
            xtest.fake_input(screen, kind, code)
        screen.sync()
    finally:
        screen.close()


def halvesk_waits(tool):
    """Halvesk asks a server that says nothing at its start: its window is there at once and
    answers at every second of the wait; a close request then ends it at once."""
    took = tool.appeared - tool.started
    check(took < 8, f"the window appeared {took:.1f} s after the start, not at once")
    tool.control("list", "プリンタのリスト")
    answers_every_second(tool, 4)
    check(tool.ask_close(), "no window to close")
    ends_at_once(tool, 2)


halvesk_waits.server = "mute"
halvesk_waits.ends_program = True


def quendral_waits(tool):
    """Quendral lists against a server that trickles: the window answers at every second with
    the busy cursor, which goes when the exchange is cut and the error box shows; a second
    listing is then ended by Alt+F4 at once."""
    tool.check_placement()
    button = tool.control("push button", "プリンタのリスト")
    pointer_over(button)
    idle = cursor_image()
    tool.focus_on(button, "the list button")
    tool.key(XK_RETURN)
    wait_for("the busy cursor", lambda: cursor_image() != idle)
    answers_every_second(tool, 3)
    window = tool.box_window()  # the trickle is cut within its bound: the error box
    check(cursor_image() == idle, "the busy cursor stays after the wait")
    labels = [node.name for node in find_all(window, "label") if node.name and showing(node)]
    expected = NOT_ANSWERED[user_language()]
    check(labels == [expected], f"the box after the trickle shows {labels}, not {[expected]}")
    find(window, "push button", "OK").queryAction().doAction(0)
    wait_for("the box to close", tool.box_gone)
    tool.focus_on(button, "the list button")
    tool.key(XK_RETURN)
    wait_for("the busy cursor", lambda: cursor_image() != idle)
    alt_f4()
    ends_at_once(tool, 2)


quendral_waits.server = "trickle"
quendral_waits.ends_program = True


# ---- The window's icon

def icon_images(pid):
    """The images of the process's window Form1 in its _NET_WM_ICON property: (width, height,
    ARGB values) each; None before the window is there."""
    screen = xdisplay.Display()
    try:
        window = form_window(screen, pid)
        if window is None:
            return None
        found = window.get_full_property(screen.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        values = list(found.value) if found is not None else []
        images, at = [], 0
        while at + 2 <= len(values):
            width, height = values[at], values[at + 1]
            images.append((width, height, values[at + 2:at + 2 + width * height]))
            at += 2 + width * height
        return images
    finally:
        screen.close()


def png_argb(path):
    """The pixels of a PNG file as ARGB values, as the property holds them."""
    data = subprocess.run(["convert", path, "-depth", "8", "RGBA:-"], check=True,
                          capture_output=True).stdout
    return [data[i + 3] << 24 | data[i] << 16 | data[i + 1] << 8 | data[i + 2]
            for i in range(0, len(data), 4)]


def window_icon(tool):
    """At the scale factor of the run (QT_SCALE_FACTOR), the window's icon property holds the
    program's icon images as they are, each of its sizes once (E2E_ICONS: their folder)."""
    folder = os.environ["E2E_ICONS"]
    expected = {int(name[:-4]): os.path.join(folder, name) for name in os.listdir(folder)
                if name.endswith(".png")}
    images = wait_for("the window's icon", lambda: icon_images(tool.process.pid))
    factor = os.environ.get("QT_SCALE_FACTOR", "1")
    sizes = sorted((width, height) for width, height, _ in images)
    check(sizes == [(side, side) for side in sorted(expected)],
          f"at scale factor {factor} the icon holds {sizes}, not the sizes {sorted(expected)}")
    for width, _, pixels in images:
        wanted = png_argb(expected[width])
        differ = sum(1 for got, want in zip(pixels, wanted)
                     if got >> 24 != want >> 24 or (want >> 24 and got != want))
        check(differ == 0, f"at scale factor {factor} the {width} px image differs from "
                           f"{width}.png in {differ} pixels")


# ---- Input given while the answers are slow

class SlowRelay:
    """A domain socket in front of the spooler's that delays the start of every answer by DELAY
    seconds, as a slow server does."""

    def __init__(self, upstream, delay):
        self.upstream = upstream
        self.delay = delay
        self.path, self.listener = private_socket("slow.sock")
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.upstream)
            asked = threading.Event()  # a request has gone up since the last answer began
            threading.Thread(target=relay, args=(client, server, asked.set), daemon=True).start()
            delay = functools.partial(self._delay, asked)
            threading.Thread(target=relay, args=(server, client, delay), daemon=True).start()

    def _delay(self, asked):
        """Before a block of an answer: the first block after a request waits."""
        if asked.is_set():
            asked.clear()
            time.sleep(self.delay)


# ---- A server that asks for a password

class PasswordRelay:
    """A domain socket in front of the spooler's that asks for Basic authentication as USER with
    PASSWORD before it passes on a request of one of the OPERATIONS (IPP operation ids); every
    other request, and one with the right Authorization field, goes to the spooler as it came.
    It notes the Authorization field of each request of those operations."""

    def __init__(self, upstream, user, password, operations):
        self.upstream = upstream
        self.expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
        self.operations = operations
        self.asked = []  # (operation, Authorization field or "")
        self.path, self.listener = private_socket("password.sock")
        threading.Thread(target=self._serve, daemon=True).start()

    def authorised(self, operation):
        return [field for asked, field in self.asked if asked == operation and
                field == self.expected]

    def _serve(self):
        while True:
            client, _ = self.listener.accept()
            threading.Thread(target=self._answer, args=(client,), daemon=True).start()

    @staticmethod
    def _request(client):
        """The first request's bytes: its head and its body of Content-Length bytes."""
        data = b""
        while b"\r\n\r\n" not in data:
            got = client.recv(65536)
            if not got:
                return None, None
            data += got
        head, body = data.split(b"\r\n\r\n", 1)
        fields = {}
        for line in head.decode("latin-1").split("\r\n")[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        length = int(fields.get("content-length", "0"))
        while len(body) < length:
            got = client.recv(65536)
            if not got:
                return None, None
            body += got
        return head + b"\r\n\r\n" + body, (fields, body)

    def _answer(self, client):
        with client:
            request, parsed = self._request(client)
            if request is None:
                return
            fields, body = parsed
            operation = int.from_bytes(body[2:4], "big") if len(body) >= 4 else 0
            if operation in self.operations:
                field = fields.get("authorization", "")
                self.asked.append((operation, field))
                if field != self.expected:
                    client.sendall(b"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n"
                                   b"WWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                                   b"Connection: close\r\n\r\n")
                    return
            # The spooler would check the password itself: the request passes with the relay's
            # own credentials instead, those of its socket's peer, as libcups gives them.
            head, body = request.split(b"\r\n\r\n", 1)
            lines = [line for line in head.split(b"\r\n")
                     if not line.lower().startswith(b"authorization:")]
            if operation in self.operations:
                me = pwd.getpwuid(os.getuid()).pw_name
                lines.append(b"Authorization: PeerCred " + me.encode())
            head = b"\r\n".join(lines)
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.upstream)
            server.sendall(head + b"\r\n\r\n" + body)
            threading.Thread(target=relay, args=(client, server), daemon=True).start()
            relay(server, client)


PAUSE_PRINTER = 0x0010


def password_dialog(tool):
    """The password dialog that is up: the window, its labels' texts, its password field."""
    def up():
        for i in range(tool.app.childCount):
            window = tool.app.getChildAtIndex(i)
            if window is not None and has_role(window, "dialog") and showing(window):
                field = find(window, "password text")
                if field is not None:
                    return window, field
        return None
    window, field = wait_for("the password dialog", up)
    return window, [node.name for node in find_all(window, "label") if node.name], field


def answer_password(tool, password):
    """Writes PASSWORD into the dialog that is up and presses OK; None: presses Cancel. The
    dialog's texts."""
    window, labels, field = password_dialog(tool)
    buttons = {node.name: node for node in find_all(window, "push button")}
    if password is None:
        button = buttons.get("Cancel") or buttons.get("キャンセル")
    else:
        field.queryEditableText().setTextContents(password)
        wait_for("the password written", lambda: field.queryText().characterCount == len(password))
        button = buttons.get("OK")
    check(button is not None, f"the dialog's buttons are {sorted(buttons)}")
    button.queryAction().doAction(0)
    wait_for("the password dialog to close", lambda: not showing(window))
    return labels


@framed
def halvesk_password(tool):
    """Pausing asks for a password in a dialog on the bus: Cancel shows nothing and pauses
    nothing; a wrong password asks again; the right one pauses with one authorised request."""
    relay = halvesk_password.relay_object
    listing = tool.control("list", "プリンタのリスト")
    wait_until_equal("list entries", lambda: sorted(entries(listing)), printers())
    target = "office-laser"
    names = entries(listing)
    tool.click(listing.getChildAtIndex(names.index(target)))
    wait_for(f"selection of {target}", lambda: selected(listing) == [target])

    tool.press("一時停止")
    labels = answer_password(tool, None)
    check(any(target in label for label in labels), f"the dialog says {labels}, not {target}")
    tool.press("一時停止検出")  # its box is the next one: the cancelled pause showed none
    dismiss_information(tool, "一時停止中ではありません")
    check(not paused(target), f"lpstat: {target} paused after Cancel")

    tool.press("一時停止")
    answer_password(tool, "wrong")
    labels = answer_password(tool, "secret")
    check(len(labels) > 1, f"the second question does not say the first was refused: {labels}")
    dismiss_information(tool, "一時停止しました")
    check(paused(target), f"lpstat: {target} not paused")
    check(len(relay.authorised(PAUSE_PRINTER)) == 1,
          f"{len(relay.authorised(PAUSE_PRINTER))} authorised pause requests, not one")


# As the login name, which the dialog offers.
halvesk_password.trace = True
halvesk_password.password = (pwd.getpwuid(os.getuid()).pw_name, "secret", {PAUSE_PRINTER})


DETAILS = "Get-Printer-Attributes"


def details_asked(tool, since):
    """The printers whose details the window asked for after the first SINCE requests."""
    return [resource.rsplit("/", 1)[-1] for resource in tool.traced(DETAILS)[since:]
            if resource.startswith("/printers/")]


def quendral_slow(tool):
    """Against a spooler whose every answer comes 0.3 s late, Down pressed five times 60 ms apart
    moves the selection five entries, and a click on one entry and 100 ms later on another
    selects the second; each selection asks for its printer's details in turn."""
    listing = tool.control("list", "プリンタのリスト")
    table = tool.control("table", "プリンタの詳細")
    tool.press("プリンタのリスト")
    wait_until_equal("list entries", lambda: sorted(entries(listing)), printers())
    names = entries(listing)
    check(len(names) >= 7, f"the fixture has seven queues: {names}")
    def shows(index):
        wait_for(f"selection of {names[index]}", lambda: selected(listing) == [names[index]])
        wait_for(f"details of {names[index]}",
                 lambda: grid(table)[0]["pPrinterName"] == names[index])
    tool.click(listing.getChildAtIndex(0))
    shows(0)
    tool.focus_on(listing, "the list")
    for steps in [[1, 2, 3, 4, 5], [3, 6]]:
        before = len(tool.traced(DETAILS))
        for index in steps:
            if steps[0] == 1:
                tool.key(XK_DOWN)
                time.sleep(0.06)
            else:
                tool.click(listing.getChildAtIndex(index))
                time.sleep(0.1)
        shows(steps[-1])
        wait_for("the last details asked", lambda: len(details_asked(tool, before)) >= len(steps))
        asked = details_asked(tool, before)
        check(asked == [names[index] for index in steps],
              f"details asked for {asked}, not {[names[index] for index in steps]}")


quendral_slow.relay = 0.3
quendral_slow.trace = True


# ---- Screenshots: each window as a first look shows it

POSES = {
    "quendral": ["プリンタのリスト"], "tavisk": ["プリンタのリスト"], "morvane": ["Button1"],
    "sildrec": ["Button1"], "ebbrith": ["プリントプロバイダのリスト", "指定プリントプロバイダのプリンタ"],
    "halvesk": [], "zantoly": [],
}


def screenshot(tool, png):
    """The poses' buttons pressed, every text box filled by them and a list entry selected; the
    window is saved once two pictures of it in a row are the same, its last paint done."""
    memos = [(memo, memo_lines(memo)) for memo in find_all(tool.window, "text")]
    for caption in POSES[tool.name]:
        tool.press(caption)
    wait_for("the text boxes filled", lambda: all(memo_lines(m) != lines for m, lines in memos))
    listing = find(tool.window, "list")
    if listing is not None:
        first = wait_for("list entries", lambda: listing.getChildAtIndex(0))
        if not selected(listing):
            tool.click(first)
        wait_for("a selection", lambda: selected(listing))
    info = subprocess.run(["xwininfo", "-name", "Form1"], check=True, capture_output=True,
                          text=True).stdout
    window = info.split("Window id: ")[1].split()[0]
    def picture():
        return subprocess.run(["import", "-window", window, "rgb:-"], check=True,
                              capture_output=True).stdout
    last = [picture()]
    def settled():
        previous, last[0] = last[0], picture()
        return last[0] == previous
    wait_for("the window's last paint", settled)
    subprocess.run(["import", "-window", window, png], check=True)


def main():
    arguments = sys.argv[1:]
    png = None
    if arguments[0] == "--screenshot":
        png, arguments = arguments[1], arguments[2:]
    program = arguments[1]
    scenario = (lambda tool: screenshot(tool, png)) if png else globals()[arguments[0]]
    if hasattr(scenario, "server"):
        os.environ["CUPS_SERVER"] = QuietServer(scenario.server).path
    if hasattr(scenario, "relay"):
        os.environ["CUPS_SERVER"] = SlowRelay(os.environ["CUPS_SERVER"], scenario.relay).path
    if hasattr(scenario, "password"):
        scenario.relay_object = PasswordRelay(os.environ["CUPS_SERVER"], *scenario.password)
        os.environ["CUPS_SERVER"] = scenario.relay_object.path
    if getattr(scenario, "trace", False):
        os.environ["PRINTER_TOOLS_TRACE"] = "1"
    return run(Tool(program, arguments[2:]), scenario)


def explore(root):
    """Asks every node under ROOT what a screen reader asks as it reads a window: its name,
    role, states, attributes and extents, a table's cells and headers (the first cell even of an
    empty table), a text's characters and an action's names. The answers are not checked; what
    the program writes meanwhile is."""
    def ask(question):
        try:
            question()
        except Exception:  # a refused question is an answer too
            pass
    for node in list(nodes(root)):
        for question in (lambda: node.name, lambda: node.description, node.getRole,
                         lambda: node.getState().getStates(), node.getAttributes,
                         lambda: node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)):
            ask(question)
        try:
            table = node.queryTable()
        except NotImplementedError:
            table = None
        if table is not None:
            for row in range(max(table.nRows, 1)):
                for col in range(max(table.nColumns, 1)):
                    ask(lambda: table.getAccessibleAt(row, col))
            for col in range(max(table.nColumns, 1)):
                ask(lambda: table.getColumnHeader(col))
                ask(lambda: table.getColumnDescription(col))
            ask(lambda: table.caption)
            ask(lambda: table.nSelectedRows)
        try:
            text = node.queryText()
            ask(lambda: text.getText(0, text.characterCount))
        except NotImplementedError:
            pass
        try:
            action = node.queryAction()
            ask(lambda: [action.getName(i) for i in range(action.nActions)])
        except NotImplementedError:
            pass


def qt_version():
    """The (major, minor) version of the Qt installed, or None when qtpaths6 cannot tell."""
    try:
        said = subprocess.run(["qtpaths6", "--qt-version"], capture_output=True, text=True,
                              timeout=TIMEOUT).stdout
        return tuple(int(part) for part in said.strip().split(".")[:2])
    except (OSError, ValueError, subprocess.SubprocessError):
        return None


# Qt 6.4's Wayland client can write these while it is torn down, its event thread racing the
# display's destructor (about one run in 150 under load, the project's own code unchanged); they
# are Qt's, not the program's (docs/architecture.md, Qt's version specifics).
QT_6_4_WAYLAND_TEARDOWN = ("QMutex: destroying locked mutex",
                           "QWaitCondition::wakeAll(): mutex lock failure")


def warnings_of(tool):
    """What the program wrote on standard error, its exchange trace aside, once it has ended."""
    tool._errors_read.join(TIMEOUT)
    accepted = ()
    if os.environ.get("QT_QPA_PLATFORM", "").startswith("wayland") and qt_version() == (6, 4):
        accepted = QT_6_4_WAYLAND_TEARDOWN
    return [line for line in tool.errors if not line.startswith("printer-tools: exchange ")
            and line.strip() not in accepted]


def run(tool, scenario, where=""):
    """Runs the scenario on the started tool, asks the window what a screen reader asks, and
    closes it; 0 when all went well, the program then ended with status 0 and wrote nothing on
    standard error."""
    try:
        scenario(tool)
        if not getattr(scenario, "ends_program", False):
            tool.alive()
            explore(tool.app)
            tool.alive()
    except Failure as failure:
        tool.close()
        print(f"FAIL {tool.name}{where}: {failure}", file=sys.stderr)
        return 1
    code = tool.close()
    if code != 0:
        print(f"FAIL {tool.name}{where}: closing the window ended it with {code}", file=sys.stderr)
        return 1
    warnings = warnings_of(tool)
    if warnings:
        print(f"FAIL {tool.name}{where}: {len(warnings)} line(s) on standard error, the first: "
              f"{warnings[0]!r}", file=sys.stderr)
        return 1
    print(f"ok {tool.name}{where}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
