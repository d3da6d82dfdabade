#!/usr/bin/python3
"""The window as a technician uses it, end to end, on a real X server.

Starts its own Xvfb, D-Bus session and accessibility bus, runs the `telk-nonvol` binary on a
fresh bench file and drives it from outside the process: real pointer clicks and key presses
(xdotool) at the places where the widgets are, and every box and message read back through the
accessibility bus (pyatspi), where each box is known by its caption as a screen reader would
announce it. Three starts of the window:

- A station file with a bad value: the window refuses to start, naming the file, the line and
  the key, and ends with exit status 2.
- The journey, on a station file that names the carrier's address, the slot, the journal and
  the station, with a bench file deep enough that the status line must cut the driver's path in
  its middle: Init offers the file's address and slot, the status line naming carrier, slot and
  bench file, Change Board Number there and back, the wheel over the closed model list (which
  must start nothing), Read Non-Vol Data, choose LX520A, answer serial and revision, Yes to the
  load, Enter at the erase question (No is its default), the PASS box, Save To File. The saved
  report must equal, byte for byte, the one the command line writes for the same board, and the
  journal the station file names holds the write under the station's name. Then a board that
  changes its hardware revision after the download: the FAIL box, the marked box and the
  verdict on the status line.
- A driver library that hangs in its read: the busy box with the step and the seconds, Cancel,
  which stops the driver host at once, and every command after it saying that Init starts the
  driver again.

    window_journey.py --app build/app/telk-nonvol --cli build/cli/telk-nonvol-cli
                      --standin build/tests/libtelk_standin_driver.so
                      [--screenshots docs [--window-manager openbox]]

--screenshots writes window-after-read.png, busy-box.png and fail-marked.png into the folder,
and with a window manager (whose frames show the titles) simulated-carrier-title.png.

Needs Debian's xvfb, xdotool, dbus-daemon, at-spi2-core, python3-pyatspi and python3-pil, and
runs under Debian's /usr/bin/python3; --window-manager also needs x11-utils.
"""

import argparse
import ctypes
import fcntl
import hashlib
import json
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

APP_TITLE = "TELK Non-Vol Programmer"
DRIVER_WINDOW_TITLE = "TELK Non-Vol Program Rev.1.49.01"
# The built-in simulated carrier is named in the title; a driver library is not.
SIMULATED_WINDOW_TITLE = DRIVER_WINDOW_TITLE + " - SIMULATED CARRIER"
# What the station file gives, each unlike the built-in default (address 17, slot 1).
SLOT = 2
STATION_ADDRESS = "23"
STATION_NAME = "line-3-station-7"
BOARD_SERIAL = "1234"  # what the board holds before the window touches it
BOARD_ODOMETERS = [12, 0, 7]
NEW_SERIAL = "4242"
NEW_REVISION = "2"
FAIL_SERIAL = "4243"
LOCKED_SERIAL = "4244"  # loaded while another program holds the board
FAIL_REVISION = "9"  # what the board makes of any hardware revision it is given
SCAN_SERIAL = "4245"  # typed by a "scanner": keys 5 ms apart, each scan ended by Enter
SCALED_SCREEN = (1280, 1024)  # where the window runs at QT_SCALE_FACTOR=2
SCREEN = (1024, 768)
ELLIPSIS = "\u2026"
WAIT_SECONDS = 30  # for one step; a sanitizer build starts and paints slowly
CLICK_SETTLE_SECONDS = 3  # how long a click may take to show its effect before it is repeated
# A box takes no key in its first 300 ms (a scanner's extra Enter is no answer): a person reads
# it first. Seen on the accessibility bus, a box has been open at least this long once waited.
READ_SECONDS = 0.4

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36

# The boxes, by the captions a screen reader announces: the one-value lines of the report and
# the box that shows the same value.
SERIAL_BOX = "Serial Number (Long Integer)"
REPORT_BOXES = {
    "MODEL:": "Model Number (Integer)",
    "MAX RELAYS:": "Max Relays (Integer)",
    "OPERATE:": "Operate (Integer)",
    "BOARD TYPE:": "Board Type (Byte)",
    "RELAY TYPE:": "Relay Type (Byte)",
    "SERIAL NO.:": SERIAL_BOX,
    "MAX CURRENT:": "Max Current (Integer)",
    "MAX VOLTS:": "Max Volts (Integer)",
    "MAX POWER DIG:": "Max Power Digit (Byte)",
    "MAX POWER EXP:": "Max Power Exponent (Byte)",
    "HW REV.": "Hardware Revision (Byte)",
    "ID LEN:": "ID Length (Byte)",
    "ID:": "ID (String * ID Length)",
    "MFG DATE:": "Mfg Date (Integer)",
    "MAINT DATE:": "Maintenance Date (Integer)",
    "BOARD ODOM:": "Board Odometer (Long)",
    "BOARD ODOM MAX:": "Odometer Max (Long)",
    "NV ODOM:": "Non Vol Odometer (Long)",
    "CTL FLAG:": "Control Flag (Byte)",
    "CHECK SUM:": "Check Sum",
}
MODEL_BOX = REPORT_BOXES["MODEL:"]
REVISION_BOX = REPORT_BOXES["HW REV."]
# The list lines of the report ("a,b,c,") and the caption of the array whose elements show
# them, each announced as "<caption>, element <n>".
REPORT_BOX_LISTS = {
    "MAP SIZE:": "Relay Map (Byte Array 0 to 19)",
    "USER SIZE:": "User Data Area",
    "MIRCO STATUS:": "Micro Status (Byte Array 0 to 1)",
    "EXPAND SIZE:": "Expand Info (Byte Array 0 to 5)",
    "EXP SIZE:": "Expand (Byte Array 0 to 3)",
}
ODOMETER_BOX = "Relay Odometer"


class JourneyFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise JourneyFailed(message)


def check_equal(actual, expected, what):
    check(actual == expected, f"{what}: expected {expected!r}, got {actual!r}")


def wait_for(probe, what, seconds=WAIT_SECONDS):
    """Polls `probe` until it returns something truthy. The accessibility tree changes under
    us, so a probe that trips over an object that has just gone simply tries again."""
    deadline = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < deadline:
        try:
            result = probe()
            if result:
                return result
        except Exception as error:  # noqa: BLE001 - objects come and go while we look
            last_error = error
        time.sleep(0.05)
    detail = f" (last error: {last_error})" if last_error else ""
    raise JourneyFailed(f"timed out after {seconds} s waiting for {what}{detail}")


# ---------------------------------------------------------------------------------------------
# Processes. Each one started here leads its own process group, dies with this script, and is
# ended, with its group, when the journey is over.

# Outlives this script only if it is killed outright (a SIGKILL): then it ends the process
# groups still listed (a child of a child, such as the accessibility bus's own dbus-daemon, does
# not die with this script) and removes the work folder. Told "+group", "-group" and "done".
WATCHDOG = r"""
import os, shutil, signal, sys
groups = set()
for line in sys.stdin:
    word = line.strip()
    if word == "done":
        sys.exit(0)
    (groups.add if word[0] == "+" else groups.discard)(int(word[1:]))
for group in groups:
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass
shutil.rmtree(sys.argv[1], ignore_errors=True)
"""


def _child_setup():
    # Should this script be killed outright, its children go with it.
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


class Processes:
    def __init__(self, work, log_folder):
        self.log_folder = log_folder
        self.started = []  # (name, Popen), in the order started
        self.watchdog = subprocess.Popen([sys.executable, "-c", WATCHDOG, str(work)],
                                         stdin=subprocess.PIPE, text=True,
                                         start_new_session=True)

    def _tell_watchdog(self, word):
        self.watchdog.stdin.write(word + "\n")
        self.watchdog.stdin.flush()

    def start(self, name, argv, env, **options):
        with open(self.log_folder / f"{name}.log", "wb") as log:
            process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True,
                                       preexec_fn=_child_setup, **options)
        self.started.append((name, process))
        self._tell_watchdog(f"+{process.pid}")
        return process

    def log(self, name):
        path = self.log_folder / f"{name}.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def stop_all(self):
        # The program first, then the buses, then the X server. A group holds what its leader
        # started: the accessibility bus its own dbus-daemon and the registry.
        for _, process in reversed(self.started):
            self._signal_group(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._signal_group(process.pid, signal.SIGKILL)
                process.wait()
            self._signal_group(process.pid, signal.SIGKILL)
            self._tell_watchdog(f"-{process.pid}")
        self._end_adopted()
        self._tell_watchdog("done")
        self.watchdog.stdin.close()
        self.watchdog.wait()

    @staticmethod
    def _signal_group(group, sig):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            pass

    def _end_adopted(self):
        """Daemons that detached from the processes started here were handed to this script,
        their subreaper: collect them, and end any that outlived its group."""
        deadline = time.monotonic() + 5
        while True:
            adopted = [pid for pid in _children_of(os.getpid()) if pid != self.watchdog.pid]
            if not adopted:
                return
            for pid in adopted:
                if time.monotonic() > deadline:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
            time.sleep(0.05)


def _children_of(parent):
    children = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                # The parent is the fourth field, after the command name in parentheses.
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == parent:
                children.append(int(entry.name))
    return children


def start_x_server(processes, env):
    read_end, write_end = os.pipe()
    # Screen 0 is the station's small monitor; screen 1 a larger one, for the window at scale 2.
    processes.start("Xvfb", ["Xvfb", "-displayfd", str(write_end),
                             "-screen", "0", "{}x{}x24".format(*SCREEN),
                             "-screen", "1", "{}x{}x24".format(*SCALED_SCREEN),
                             "-nolisten", "tcp"], env, pass_fds=[write_end])
    os.close(write_end)
    # Xvfb picks a free display and writes its number once it accepts clients.
    number = b""
    deadline = time.monotonic() + WAIT_SECONDS
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            check(chunk, "Xvfb did not start:\n" + processes.log("Xvfb"))
            number += chunk
    finally:
        os.close(read_end)
    return ":" + number.decode().strip()


def start_session_bus(processes, env, runtime):
    socket = runtime / "bus"
    processes.start("dbus-session", ["dbus-daemon", "--session", "--nofork",
                                     f"--address=unix:path={socket}"], env)
    wait_for(socket.exists, "the D-Bus session bus")
    return f"unix:path={socket}"


def bus_name_has_owner(name):
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (name,)),
                          None, Gio.DBusCallFlags.NONE, 2000, None)
    return reply.unpack()[0]


# ---------------------------------------------------------------------------------------------
# The person at the keyboard and the mouse.


def xdotool(*arguments, check_status=True):
    return subprocess.run(["xdotool", *map(str, arguments)], check=check_status,
                          capture_output=True, text=True)


def centre(accessible):
    import pyatspi

    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(extents.width > 0 and extents.height > 0,
          f"{describe(accessible)} has no place on the screen")
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def click(accessible):
    x, y = centre(accessible)
    # No --sync: it waits for a movement that never comes when the pointer is already there.
    xdotool("mousemove", x, y, "click", "1")


def click_until(accessible, done, what):
    """Clicks, and clicks again while `done` does not come true. Only for clicks that are
    harmless to repeat."""
    for _ in range(WAIT_SECONDS // CLICK_SETTLE_SECONDS):
        click(accessible)
        try:
            return wait_for(done, what, CLICK_SETTLE_SECONDS)
        except JourneyFailed:
            continue
    raise JourneyFailed(f"timed out after {WAIT_SECONDS} s waiting for {what}")


def press(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--delay", "30", text)


# ---------------------------------------------------------------------------------------------
# What the screen shows, read through the accessibility bus.


def describe(accessible):
    return f"{accessible.getRoleName()} {accessible.name!r}"


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


def has_state(accessible, state):
    return accessible.getState().contains(state)


class Screen:
    def __init__(self, app_pid, window_title):
        import pyatspi

        self.atspi = pyatspi
        self.app_pid = app_pid
        self.window_title = window_title
        self.app = None
        self.widgets = None
        self.boxes_seen = set()  # X windows of boxes already dealt with

    def x_windows(self, title=None):
        """The program's X windows that are on the screen (mapped), with that exact title.
        A window is known to the accessibility bus a moment before it is mapped, and a click
        on it then would be lost."""
        arguments = ["search", "--all", "--onlyvisible", "--pid", self.app_pid]
        if title is not None:
            arguments += ["--name", f"^{re.escape(title)}$"]
        return set(xdotool(*arguments, check_status=False).stdout.split())

    def showing(self, accessible):
        return has_state(accessible, self.atspi.STATE_SHOWING)

    def application(self):
        if self.app is None:
            desktop = self.atspi.Registry.getDesktop(0)
            self.app = wait_for(
                lambda: next((app for app in desktop
                              if app is not None and app.get_process_id() == self.app_pid), None),
                "the program on the accessibility bus")
        return self.app

    def main_window(self):
        return wait_for(
            lambda: next((window for window in self.application()
                          if window.getRole() == self.atspi.ROLE_FRAME
                          and window.name == self.window_title and self.showing(window)),
                         None),
            f"the window {self.window_title!r}")

    def widget(self, name, role):
        """A widget of the main window by its accessible name and role (a caption names both
        its label and its box). The window's widgets live as long as the window, so they are
        looked up once; a name that changes with what the widget shows (the model list's, the
        status line's) is no key: find those by role."""
        if self.widgets is None:
            self.widgets = {}
            for accessible in descendants(self.main_window()):
                self.widgets.setdefault((accessible.name, accessible.getRole()), accessible)
        accessible = self.widgets.get((name, role))
        check(accessible is not None, f"no widget named {name!r} of role {role} in the window")
        return accessible

    def only(self, role):
        """The one widget of the main window of that role."""
        found = [accessible for accessible in descendants(self.main_window())
                 if accessible.getRole() == role]
        check(len(found) == 1, f"the window has {len(found)} widgets of role {role}, not one")
        return found[0]

    def box_text(self, name):
        return text_of(self.widget(name, self.atspi.ROLE_TEXT))

    def model_list(self):
        return self.only(self.atspi.ROLE_COMBO_BOX)

    def status_labels(self):
        """The status line's two labels: the last result, and where the next command goes."""
        bar = self.only(self.atspi.ROLE_STATUS_BAR)
        labels = [accessible for accessible in descendants(bar)
                  if accessible.getRole() == self.atspi.ROLE_LABEL]
        check_equal(len(labels), 2, "labels in the status line")
        return labels

    def status_line(self):
        """Where the status line under the field rows says the next command goes, whole (the
        label shows a long driver path cut in its middle; its description is whole)."""
        label = self.status_labels()[1]
        return label.description or label.name

    def verdict(self):
        """What the verdict panel says ("FAIL Slot 2 ..."), or "" while it shows none."""
        panel = next((accessible for accessible in descendants(self.main_window())
                      if accessible.name == "Verdict"), None)
        check(panel is not None, "the window has no verdict panel")
        return panel.description if self.showing(panel) else ""

    def result_line(self):
        """The last result the status line keeps, or "" while it shows none."""
        label = self.status_labels()[0]
        return label.name if self.showing(label) else ""

    def dialogs(self):
        return [window for window in self.application()
                if window is not None
                and window.getRole() in (self.atspi.ROLE_DIALOG, self.atspi.ROLE_ALERT)
                and self.showing(window)]

    def wait_dialog(self, what):
        """The one box that is up, once it is on the screen."""
        def only_dialog():
            found = self.dialogs()
            return found[0] if len(found) == 1 else None

        dialog = wait_for(only_dialog, what)
        # Every box is a window of its own; the one before, of the same title, may not be
        # unmapped yet.
        window = wait_for(lambda: next(iter(self.x_windows(dialog.name) - self.boxes_seen), None),
                          f"{what} to be mapped")
        self.boxes_seen.add(window)
        return dialog

    def open_popup(self, opener, find_entry, what):
        """Clicks `opener` and returns the entry of the popup it opens, once the popup is
        mapped, and the popup's X windows."""
        before = self.x_windows()
        click(opener)
        popup = wait_for(lambda: self.x_windows() - before, f"{what} to be mapped")
        return wait_for(find_entry, what), popup

    def choose_in_popup(self, entry, popup, what):
        click(entry)
        wait_for(lambda: not popup & self.x_windows(), f"{what} to close")

    def wait_closed(self, dialog, what):
        """Waits until `dialog` has gone; the next box may already be up by then."""
        before = self.labels(dialog)

        def gone():
            try:
                return dialog not in self.dialogs() or self.labels(dialog) != before
            except Exception:  # noqa: BLE001 - a box destroyed while we look has gone
                return True

        wait_for(gone, f"{what} to close")

    def labels(self, dialog):
        return [accessible.name for accessible in descendants(dialog)
                if accessible.getRole() == self.atspi.ROLE_LABEL and accessible.name]

    def find(self, within, role, name=None):
        """The one showing descendant of that role (and name)."""
        found = [accessible for accessible in descendants(within)
                 if accessible.getRole() == role and self.showing(accessible)
                 and (name is None or accessible.name.replace("&", "") == name)]
        if len(found) != 1:
            named = f" named {name!r}" if name else ""
            raise JourneyFailed(f"{describe(within)} shows {len(found)} of role {role}{named}, "
                                "not one")
        return found[0]

    def focus_into(self, edit):
        """Clicks into a text box and waits until it has the keyboard."""
        click_until(edit, lambda: has_state(edit, self.atspi.STATE_FOCUSED),
                    f"{describe(edit)} to take the keyboard")

    def dump(self):
        """The program's windows and what they show, for the log of a failure."""
        lines = []
        for window in self.application():
            if window is None or not self.showing(window):
                continue
            lines.append(describe(window))
            for accessible in descendants(window):
                if self.showing(accessible) and accessible.getRole() in (
                        self.atspi.ROLE_LABEL, self.atspi.ROLE_TEXT,
                        self.atspi.ROLE_PUSH_BUTTON, self.atspi.ROLE_MENU_ITEM):
                    try:
                        text = f" = {text_of(accessible)!r}"
                    except NotImplementedError:
                        text = ""
                    lines.append(f"  {describe(accessible)}{text}")
        return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# The boxes of the program and what the technician does with them.


def expect_message(screen, text, title=APP_TITLE, answer="OK", enter=False):
    """A message box (OK, or Yes and No): checks its title and its whole text, clicks
    `answer`, or with `enter` checks that `answer` is the default button and presses Enter,
    and waits for the box to close."""
    dialog = screen.wait_dialog(f"the box {text!r}")
    check_equal(dialog.name, title, f"title of the box {text!r}")
    check_equal(screen.labels(dialog), [text], "text of the box")
    button = screen.find(dialog, screen.atspi.ROLE_PUSH_BUTTON, answer)
    time.sleep(READ_SECONDS)
    if enter:
        check(has_state(button, screen.atspi.STATE_IS_DEFAULT),
              f"{answer!r} is not the default button of the box {text!r}")
        press("Return")
    else:
        click(button)
    screen.wait_closed(dialog, f"the box {text!r}")
    print(f"  box {title!r}: {text!r} -> {'Enter: ' if enter else ''}{answer}")


def answer_input(screen, prompt, title, default, answer=None):
    """An input box: checks its title, its prompt and the answer it offers, types `answer`
    over that unless it is None, and presses Enter."""
    dialog = screen.wait_dialog(f"the input box {prompt!r}")
    check_equal(dialog.name, title, f"title of the input box {prompt!r}")
    check_equal(screen.labels(dialog), [prompt], "prompt of the input box")
    edit = screen.find(dialog, screen.atspi.ROLE_TEXT)
    check_equal(text_of(edit), default, f"answer offered by {prompt!r}")
    time.sleep(READ_SECONDS)
    screen.focus_into(edit)
    if answer is not None:
        press("ctrl+a")
        type_text(answer)
        wait_for(lambda: text_of(edit) == answer, f"{answer!r} typed into {prompt!r}")
    press("Return")
    screen.wait_closed(dialog, f"the input box {prompt!r}")
    print(f"  input {prompt!r}: {answer if answer is not None else default!r}")


def open_menu_item(screen, menu, item):
    # A click, not an accessibility action: the action would wait for the modal box it opens.
    menu_item = screen.widget(menu, screen.atspi.ROLE_MENU_ITEM)

    def shown_entry():
        return next((accessible for accessible in descendants(menu_item)
                     if accessible.name == item and screen.showing(accessible)), None)

    entry, popup = screen.open_popup(menu_item, shown_entry, f"the menu item {item!r}")
    screen.choose_in_popup(entry, popup, f"the menu {menu!r}")


def choose_model(screen, name):
    combo = screen.model_list()
    check(screen.showing(combo), "the model list is not shown")

    def shown_item():
        return next((accessible for accessible in descendants(combo)
                     if accessible.getRole() == screen.atspi.ROLE_LIST_ITEM
                     and accessible.name == name and screen.showing(accessible)), None)

    item, popup = screen.open_popup(combo, shown_item, f"{name!r} in the open model list")
    screen.choose_in_popup(item, popup, "the open model list")


def board_lock_file(resource, slot):
    """The lock file every program of the machine (here: of the journey's own lock folder,
    TELK_LOCK_FOLDER) takes for a board."""
    name = re.sub("[^A-Za-z0-9]", "_", resource)[:40]
    digest = hashlib.sha256(resource.encode()).hexdigest()[:16]
    folder = Path(os.environ["TELK_LOCK_FOLDER"])
    folder.mkdir(parents=True, exist_ok=True)
    return folder / f"{name}-{digest}-slot{slot}.lock"


REVISION_PROMPT = ("What is the board revision of the board?\n"
                   "(Rev.X = 0,Rev.A = 1, Rev.B = 2, Rev.C = 3,...to Rev.K = 11)")


def load_lx520a(screen, serial, erase_question=True):
    """Loads an LX520A with `serial` and revision NEW_REVISION through the model list, keeping
    the odometers with Enter at the erase question (unless the caller answers that)."""
    choose_model(screen, "LX520A")
    # The serial number and the revision start empty: Enter alone never gives a board either.
    answer_input(screen, "What is the serial number of the board?", "Input the Serial Number",
                 "", serial)
    answer_input(screen, REVISION_PROMPT, "Input the Board Revision", "", NEW_REVISION)
    expect_message(screen, f"Load LX520A, serial {serial}, Rev. {NEW_REVISION} into slot {SLOT}?",
                   "Load NonVol", "Yes")
    if erase_question:
        # Enter here must keep the odometers: No is the question's default button.
        expect_message(screen, "Do you want to erase the Relay Odometer?", "Load NonVol", "No",
                       enter=True)


def save_through_dialog(screen, folder, path):
    """Qt's own save dialog: it opens on the program's folder and offers text files; the
    path is typed into the file name box and Enter pressed."""
    dialog = screen.wait_dialog("the save dialog")
    check_equal(dialog.name, "Save As", "title of the save dialog")
    # The file type box and the folder box each show their choice as their name.
    screen.find(dialog, screen.atspi.ROLE_COMBO_BOX, "Text (*.txt)")
    screen.find(dialog, screen.atspi.ROLE_COMBO_BOX, str(folder))
    edit = screen.find(dialog, screen.atspi.ROLE_TEXT, "File name:")
    screen.focus_into(edit)
    press("ctrl+a")
    type_text(str(path))
    wait_for(lambda: text_of(edit) == str(path), "the file name typed into the save dialog")
    press("Return")
    screen.wait_closed(dialog, "the save dialog")
    print(f"  save dialog: {path}")


def parse_report(report):
    """The values of the report's lines by their label, and the counts of its odometer part."""
    lines = report.replace("\r\n", "\n").split("\n")  # a report file's CR LF, or the terminal's
    labels = sorted(list(REPORT_BOXES) + list(REPORT_BOX_LISTS), key=len, reverse=True)
    values = {}
    for line in lines:
        # The longest label first: "BOARD ODOM MAX:" is not "BOARD ODOM:".
        label = next((label for label in labels if line.startswith(label)), None)
        if label is not None and label not in values:
            values[label] = line[len(label):]
    counts = []
    if "RELAY ODOM" in lines:
        for line in lines[lines.index("RELAY ODOM") + 2:]:
            if not line:
                break
            relay, count = line.split(",")
            check_equal(int(relay), len(counts) + 1, "relay number in the report")
            counts.append(int(count))
    return values, counts


def check_boxes_show(screen, report, when):
    """Every field box shows what the report says the board holds, and the odometer box lists
    the board's counts."""
    values, counts = parse_report(report)
    for label, box in REPORT_BOXES.items():
        check(label in values, f"the report has no line {label!r}")
        check_equal(screen.box_text(box), values[label], f"{box} {when}")
    for label, box in REPORT_BOX_LISTS.items():
        check(label in values, f"the report has no line {label!r}")
        elements = values[label].split(",")[:-1]
        if box == "NonVolUserDataArea":
            # A NUL byte shows as an empty box.
            elements = [element.replace("\0", "") for element in elements]
        for index, element in enumerate(elements):
            element_box = f"{box}, element {index}"
            check_equal(screen.box_text(element_box), element, f"{element_box} {when}")
    check(counts, f"the report lists no relay odometers {when}")
    listing = "No error\n" + "".join(f"Relay: {relay} | Count: {count}\n"
                                     for relay, count in enumerate(counts, start=1))
    check_equal(screen.box_text(ODOMETER_BOX), listing, f"the odometer box {when}")


def grab(bbox, path):
    from PIL import ImageGrab

    image = ImageGrab.grab(bbox=bbox, xdisplay=os.environ["DISPLAY"])
    path.parent.mkdir(parents=True, exist_ok=True)
    # Few colours: a palette keeps the file small.
    image.convert("P", palette=1, colors=256).save(path, optimize=True)
    print(f"  screenshot: {path}")


def extents_of(screen, accessible):
    extents = accessible.queryComponent().getExtents(screen.atspi.DESKTOP_COORDS)
    return extents.x, extents.y, extents.x + extents.width, extents.y + extents.height


def save_screenshot(screen, path, *also):
    """The main window, and the boxes in `also` that stand over or beside it."""
    boxes = [extents_of(screen, accessible) for accessible in (screen.main_window(), *also)]
    grab((min(box[0] for box in boxes), min(box[1] for box in boxes),
          max(box[2] for box in boxes), max(box[3] for box in boxes)), path)


def save_framed_screenshot(screen, path):
    """The main window with the window manager's frame, whose title bar shows the title."""
    client = wait_for(lambda: screen.x_windows(screen.window_title), "the main window's X window")
    window = int(next(iter(client)))

    def info(*arguments):
        return subprocess.run(["xwininfo", *arguments], check=True, capture_output=True,
                              text=True).stdout

    # The frame is the client's outermost ancestor below the root window.
    while True:
        tree = info("-tree", "-id", str(window))
        root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
        if parent == root:
            break
        window = parent
    geometry = info("-id", str(window))

    def number(name):
        return int(re.search(rf"{name}:\s+(-?\d+)", geometry).group(1))

    x, y = number("Absolute upper-left X"), number("Absolute upper-left Y")
    grab((x, y, x + number("Width"), y + number("Height")), path)


# ---------------------------------------------------------------------------------------------


class Files:
    """The station's files: the station file, the bench file the command line is given beside
    it, and the journal the station file names."""

    def __init__(self, work, cli):
        self.cli = cli
        # A bench file deep enough that the status line cannot show its whole path.
        self.bench = work / ("benches-of-the-programming-station-on-line-3-" * 3) / "bench.json"
        self.bench.parent.mkdir()
        folder = work / "station"
        folder.mkdir()
        self.station = folder / "station.ini"
        # A relative journal is taken from the station file's folder.
        self.station.write_text(f"[carrier]\naddress = {STATION_ADDRESS}\nslot = {SLOT}\n"
                                f"[station]\nname = {STATION_NAME}\njournal = journal.jsonl\n")
        self.journal = folder / "journal.jsonl"


def run_cli(files, *arguments, options=()):
    result = subprocess.run([str(files.cli), "--config", str(files.station), "--bench",
                             str(files.bench), "--slot", str(SLOT), *map(str, options),
                             *map(str, arguments)], capture_output=True)
    check(result.returncode == 0,
          f"telk-nonvol-cli {' '.join(map(str, arguments))} failed ({result.returncode}): "
          f"{result.stderr.decode(errors='replace')}")
    return result.stdout


def change_board(bench, **changes):
    """Changes the board in SLOT on the bench file, as an editor of the file would."""
    data = json.loads(bench.read_text())
    for slot in data["slots"]:
        if slot["slot"] == SLOT:
            slot["board"].update(changes)
    bench.write_text(json.dumps(data, indent=2))
    return data


def prepare_bench(files):
    """A bench whose board already holds an LX520A record and some relay counts, so the
    read has something real to show, on a carrier at the station file's address."""
    # The default bench's carrier is at address 17; the option wins over the station file.
    run_cli(files, "program", "LX520A", "--serial", BOARD_SERIAL, "--revision", "1",
            options=("--address", "17"))
    data = change_board(files.bench, odometers=BOARD_ODOMETERS)
    data["address"] = STATION_ADDRESS
    files.bench.write_text(json.dumps(data, indent=2))


def check_status_line_cut_in_its_middle(screen, whole):
    """The status line too narrow for the bench file's path: the path loses its middle, and
    both the carrier's part and the path's end stay on the screen."""
    label = screen.status_labels()[1]
    shown = label.name
    check(ELLIPSIS in shown, f"the status line is not cut in its middle: {shown!r}")
    start, end = shown.split(ELLIPSIS, 1)
    check(whole.startswith(start) and whole.endswith(end),
          f"the status line {shown!r} is not the whole line {whole!r} without its middle")
    check(" | Driver: " in start, f"the status line cut before the driver part: {shown!r}")
    check(end.endswith("/bench.json"), f"the status line lost the path's end: {shown!r}")
    # Nothing is cut off at the label's right edge: the text's last letter ends short of it,
    # and the label ends inside the window.
    left, top, right, bottom = extents_of(screen, label)
    window_right = extents_of(screen, screen.main_window())[2]
    check(right <= window_right, f"the status line ends at x = {right}, the window at "
          f"{window_right}")
    ink = ink_right_edge((left, top, right, bottom))
    check(ink is not None and ink < right - 2,
          f"the status line's text runs to its edge (its ink ends at x = {ink}, the label at "
          f"{right}): it is cut, not shortened")


def ink_right_edge(bbox):
    """Where the rightmost drawn text in that part of the screen ends, or None: the last column
    with a pixel far from the most common shade, the ground."""
    from PIL import ImageGrab

    image = ImageGrab.grab(bbox=bbox, xdisplay=os.environ["DISPLAY"]).convert("L")
    ground = max(image.getcolors(256), key=lambda count_shade: count_shade[0])[1]
    width, height = image.size
    pixels = image.load()
    for x in reversed(range(width)):
        if any(abs(pixels[x, y] - ground) > 64 for y in range(height)):
            return bbox[0] + x
    return None


def journey(screen, app, files, work, screenshots):
    board_before = run_cli(files, "read").decode("cp1252")

    driver = f"Driver: built-in simulator, bench file {files.bench}"
    slot_prompt = "Input TELK's board slot number to be tested, 0 to 5"

    print("start")
    screen.main_window()
    wait_for(screen.x_windows, "the window to be mapped")
    if screenshots and screenshots.framed:
        save_framed_screenshot(screen, screenshots.folder / "simulated-carrier-title.png")
    check_equal(screen.box_text(MODEL_BOX), "Model", "the model box at the start")
    check(not screen.showing(screen.model_list()), "the model list shows before Init")
    whole = f"Carrier: none before Init | Board slot: 0 | {driver}"
    check_equal(screen.status_line(), whole, "the status line before Init")
    check_status_line_cut_in_its_middle(screen, whole)

    print("Init with the station file's address and slot")
    click(screen.widget("Init", screen.atspi.ROLE_MENU_ITEM))
    answer_input(screen, "What is the address of UUT", APP_TITLE, STATION_ADDRESS)
    answer_input(screen, slot_prompt, APP_TITLE, str(SLOT))
    expect_message(screen, "Init Complete!")
    check(screen.showing(screen.model_list()), "the model list is hidden after Init")
    on_slot = f"Carrier: VXI0::{STATION_ADDRESS}::INSTR | Board slot: {{}} | {driver}"
    wait_for(lambda: screen.status_line() == on_slot.format(SLOT), "the status line after Init")
    check_status_line_cut_in_its_middle(screen, on_slot.format(SLOT))

    print("Change Board Number there and back")
    # The question offers the slot commands go to now.
    for offered, slot in ((SLOT, SLOT + 1), (SLOT + 1, SLOT)):
        open_menu_item(screen, "Functions", "Change Board Number")
        answer_input(screen, slot_prompt, APP_TITLE, str(offered), str(slot))
        wait_for(lambda: screen.status_line() == on_slot.format(slot),
                 f"the status line to name slot {slot}")

    print("the wheel over the closed model list")
    combo = screen.model_list()
    check_equal(combo.name, "Select NonVol to Load", "the model list's accessible name")
    x, y = centre(combo)
    xdotool("mousemove", x, y)
    for button in (5, 5, 4, 5):  # down, down, up, down
        xdotool("click", button)
    # Nothing may come of it: a selection would open its serial number question.
    time.sleep(CLICK_SETTLE_SECONDS)
    check_equal([describe(dialog) for dialog in screen.dialogs()], [],
                "boxes opened by the wheel over the model list")
    check_equal(screen.box_text(MODEL_BOX), "Model", "the model box after the wheel")

    print("Read Non-Vol Data")
    open_menu_item(screen, "Functions", "Read Non-Vol Data")
    expect_message(screen, "Read Data Complete!")
    check_equal(screen.box_text(MODEL_BOX), "10520", "the model box after the read")
    check_equal(screen.box_text(SERIAL_BOX), BOARD_SERIAL, "the serial number box after the read")
    check_boxes_show(screen, board_before, "after the read")
    if screenshots:
        save_screenshot(screen, screenshots.folder / "window-after-read.png")

    print("choose LX520A")
    load_lx520a(screen, NEW_SERIAL)
    expect_message(screen, "NonVol Load/Check Complete-PASS")
    check_equal(screen.box_text(MODEL_BOX), "10520", "the model box after the load")
    check_equal(screen.box_text(SERIAL_BOX), NEW_SERIAL, "the serial number box after the load")
    check_equal(screen.box_text(REVISION_BOX), NEW_REVISION, "the revision box after the load")
    check(re.fullmatch(rf"Slot {SLOT}: PASS, serial {NEW_SERIAL}, \d\d:\d\d:\d\d",
                       screen.result_line()),
          f"the verdict on the status line: {screen.result_line()!r}")

    print("Save To File")
    saved = work / "window-report.txt"
    open_menu_item(screen, "Functions", "Save To File")
    save_through_dialog(screen, work, saved)
    expect_message(screen, "Save Data Complete!")
    check(saved.exists(), f"the window saved no file at {saved}")

    print("compare with the command line's report of the same board")
    by_cli = work / "cli-report.txt"
    board_after = run_cli(files, "read", "--report", by_cli).decode("cp1252")
    check_equal(saved.read_bytes(), by_cli.read_bytes(), "the report saved by the window")
    check("SERIAL NO.:" + NEW_SERIAL + "\n" in board_after,
          "the board does not hold the new serial number")
    check_boxes_show(screen, board_after, "after the load")
    counts = parse_report(board_after)[1]
    check_equal(counts[:len(BOARD_ODOMETERS)], BOARD_ODOMETERS,
                "odometers kept by No (or Enter) at the erase question")

    print("the journal the station file names")
    check(files.journal.exists(), f"no journal at {files.journal}")
    entries = json.loads(run_cli(files, "history", "--json", "--serial", NEW_SERIAL))["entries"]
    check_equal([(entry["station"], entry["program"].split()[0], entry["resource"], entry["slot"],
                  entry["result"]) for entry in entries],
                [(STATION_NAME, "telk-nonvol", f"VXI0::{STATION_ADDRESS}::INSTR", SLOT, "PASS")],
                "the journal's entry of the load")

    print("a board that changes its hardware revision after the download")
    change_board(files.bench, faults={"alterOnWrite": {"HwRev": int(FAIL_REVISION)}})
    load_lx520a(screen, FAIL_SERIAL)
    fail_box = screen.wait_dialog("the FAIL box")
    # Neither a scanner's Enter nor Escape takes a FAIL off the screen: it has no default button.
    time.sleep(READ_SECONDS)
    for key in ("Return", "Return", "KP_Enter", "Escape"):
        press(key)
    time.sleep(CLICK_SETTLE_SECONDS)
    check_equal([describe(dialog) for dialog in screen.dialogs()], [describe(fail_box)],
                "the boxes up after Enter and Escape at the FAIL box")
    screen.boxes_seen.clear()
    expect_message(screen, "NonVol Load/Check Complete-FAIL\n"
                   f"HwRev: {NEW_REVISION} -> {FAIL_REVISION}\n")
    # The verdict stays on the window, and the box that differed says both values.
    check_equal(screen.box_text(REVISION_BOX), FAIL_REVISION, "the revision box after the FAIL")
    check_equal(screen.widget(REVISION_BOX, screen.atspi.ROLE_TEXT).description,
                f"Differs: written {NEW_REVISION}, read back {FAIL_REVISION}",
                "the marked revision box")
    check_equal(screen.widget(SERIAL_BOX, screen.atspi.ROLE_TEXT).description, "",
                "the serial number box, read back as written")
    check(re.fullmatch(rf"Slot {SLOT}: FAIL: HwRev {NEW_REVISION} \u2192 {FAIL_REVISION}, "
                       r"\d\d:\d\d:\d\d",
                       screen.result_line()),
          f"the verdict on the status line: {screen.result_line()!r}")
    fail_verdict = (f"FAIL Slot {SLOT} \u00b7 LX520A \u00b7 serial {FAIL_SERIAL} "
                    f"HwRev {NEW_REVISION} \u2192 {FAIL_REVISION}")
    check_equal(screen.verdict(), fail_verdict, "the verdict panel after the FAIL")
    if screenshots:
        save_screenshot(screen, screenshots.folder / "fail-marked.png")
        save_screenshot(screen, screenshots.folder / "verdict-fail-light.png")

    print("the next board's question cancelled: the FAIL stays")
    choose_model(screen, "LX520A")
    dialog = screen.wait_dialog("the serial number question")
    time.sleep(READ_SECONDS)
    press("Escape")
    screen.wait_closed(dialog, "the serial number question")
    wait_for(lambda: "nothing written" in screen.result_line(), "the cancel on the status line")
    check_equal(screen.verdict(), fail_verdict, "the verdict panel after a cancelled question")

    print("a scanner: a serial in one burst, then the same scan again and an extra Enter")
    change_board(files.bench, faults={})
    choose_model(screen, "LX520A")
    dialog = screen.wait_dialog("the serial number question")
    time.sleep(READ_SECONDS)
    screen.focus_into(screen.find(dialog, screen.atspi.ROLE_TEXT))
    # One xdotool run, so that the keys follow each other as a scanner's do.
    scan = [*SCAN_SERIAL, "Return"]
    xdotool("key", "--delay", "5", *scan, *scan, "Return")
    revision = screen.wait_dialog("the revision question")
    check_equal(revision.name, "Input the Board Revision", "the question after the scan")
    time.sleep(CLICK_SETTLE_SECONDS)
    check_equal([describe(box) for box in screen.dialogs()], [describe(revision)],
                "the boxes up after the second scan")
    check_equal(text_of(screen.find(revision, screen.atspi.ROLE_TEXT)), "",
                "the revision question after the second scan")
    screen.boxes_seen.clear()
    answer_input(screen, REVISION_PROMPT, "Input the Board Revision", "", NEW_REVISION)
    expect_message(screen, f"Load LX520A, serial {SCAN_SERIAL}, Rev. {NEW_REVISION} into slot "
                   f"{SLOT}?", "Load NonVol", "Yes")
    expect_message(screen, "Do you want to erase the Relay Odometer?", "Load NonVol", "No",
                   enter=True)
    expect_message(screen, "NonVol Load/Check Complete-PASS", enter=True)
    check_equal(screen.verdict(), f"PASS Slot {SLOT} \u00b7 LX520A \u00b7 serial {SCAN_SERIAL}",
                "the verdict panel after the scanned board")
    check_window_on_screen(screen, SCREEN, "at scale 1")
    if screenshots:
        save_screenshot(screen, screenshots.folder / "verdict-pass-light.png")

    print("a board another program is writing")
    change_board(files.bench, faults={})
    resource = f"VXI0::{STATION_ADDRESS}::INSTR"
    lock_file = board_lock_file(resource, SLOT)
    with open(lock_file, "a") as other:
        fcntl.flock(other, fcntl.LOCK_EX)
        # The erase question comes before the lock is taken: nobody waits on an answer.
        load_lx520a(screen, LOCKED_SERIAL)
        # Said from the window's own thread, while the load waits for the lock.
        expect_message(screen, f"Waiting for the board in slot {SLOT} of {resource}: another "
                       f"program is writing it (its lock is {lock_file})")
        fcntl.flock(other, fcntl.LOCK_UN)
    expect_message(screen, "NonVol Load/Check Complete-PASS")
    check_equal(screen.box_text(SERIAL_BOX), LOCKED_SERIAL, "the serial number after the wait")

    print("Exit")
    check(app.poll() is None, f"the program ended during the journey ({app.returncode})")
    click(screen.widget("Exit", screen.atspi.ROLE_MENU_ITEM))
    wait_for(lambda: app.poll() is not None, "the program to end")
    check_equal(app.returncode, 0, "exit status of the program")


def check_window_on_screen(screen, size, when):
    """The whole window, frame of the status line included, lies on a screen of `size`."""
    window = next(iter(screen.x_windows(screen.window_title)), None)
    check(window is not None, f"the window is not mapped {when}")
    geometry = dict(line.split("=", 1) for line in xdotool(
        "getwindowgeometry", "--shell", window).stdout.split())
    x, y, width, height = (int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
    check(x >= 0 and y >= 0 and x + width <= size[0] and y + height <= size[1],
          f"the window {width}x{height}+{x}+{y} is not on the {size[0]}x{size[1]} screen {when}")
    return width, height


def scaled_window(screen, app):
    """At twice the scale on a 1280x1024 screen the window, its status line and verdict panel
    included, is still on the screen, and it can be resized."""
    screen.main_window()
    wait_for(screen.x_windows, "the scaled window to be mapped")
    width, height = check_window_on_screen(screen, SCALED_SCREEN, "at scale 2")
    bar = screen.only(screen.atspi.ROLE_STATUS_BAR)
    check(screen.showing(bar), "the status line is not shown at scale 2")
    hints = subprocess.run(["xprop", "-id", next(iter(screen.x_windows(screen.window_title))),
                            "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    check(not (minimum and maximum and minimum.groups() == maximum.groups()),
          f"the window cannot be resized:\n{hints}")
    print(f"  scale 2: {width}x{height} on {SCALED_SCREEN[0]}x{SCALED_SCREEN[1]}")
    app.terminate()
    app.wait(timeout=WAIT_SECONDS)


def refused_station_file(screen, app, station):
    print("a station file with a bad value")
    expect_message(screen, f"{station}:3: [carrier] slot: '9' is not a whole number (a board "
                   "slot) from 0 to 5")
    wait_for(lambda: app.poll() is not None, "the program to end")
    check_equal(app.returncode, 2, "exit status of a start refused by its station file")
    check_equal(screen.x_windows(), set(), "windows of the refused start")


def host_running(pid):
    """Whether the process is there and not yet ended (a zombie has ended)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state != "Z"


def cancelled_hung_read(screen, app, host_pid_file, screenshots):
    print("a driver library that hangs in its read: Init with the defaults")
    slot_prompt = "Input TELK's board slot number to be tested, 0 to 5"
    screen.main_window()
    wait_for(screen.x_windows, "the window to be mapped")
    click(screen.widget("Init", screen.atspi.ROLE_MENU_ITEM))
    answer_input(screen, "What is the address of UUT", APP_TITLE, "17")
    answer_input(screen, slot_prompt, APP_TITLE, "1")
    expect_message(screen, "Init Complete!")
    host = int(wait_for(lambda: host_pid_file.read_text().strip(), "the driver host's id"))

    print("Read Non-Vol Data, which hangs: the busy box and its Cancel")
    open_menu_item(screen, "Functions", "Read Non-Vol Data")
    busy = screen.wait_dialog("the busy box")
    check_equal(busy.name, APP_TITLE, "title of the busy box")
    check_equal(screen.labels(busy)[0], f"Reading the board in slot 1{ELLIPSIS}",
                "the step the busy box names")
    # The seconds count on: the window's thread is free while the call hangs.
    wait_for(lambda: re.fullmatch(r"[1-9]\d* s so far \(qdswTelk_ReadNonvol\)",
                                  screen.labels(busy)[1]),
             "the busy box to count a second")
    check(host_running(host), "the driver host ended before Cancel")
    if screenshots:
        save_screenshot(screen, screenshots.folder / "busy-box.png", busy)
    click(screen.find(busy, screen.atspi.ROLE_PUSH_BUTTON, "Cancel"))
    # Gone before the box that says why, not left counting behind it.
    wait_for(lambda: busy not in screen.dialogs(), "the busy box to close")
    expect_message(screen, "Stopped by the technician during qdswTelk_ReadNonvol")
    expect_message(screen, "Failed reading NonVol, Error = BFFC0F01\n"
                   "Stopped by the technician during qdswTelk_ReadNonvol")
    # Stopped at once, not after the driver's timeout.
    wait_for(lambda: not host_running(host), "the driver host to end", 5)
    wait_for(lambda: "Init starts it again" in screen.result_line(),
             "the status line to say that Init starts the driver again")
    check(screen.result_line().startswith("Stopped by the technician"),
          f"the result on the status line: {screen.result_line()!r}")

    print("Read Non-Vol Data again")
    open_menu_item(screen, "Functions", "Read Non-Vol Data")
    expect_message(screen, "The driver library is not running: Stopped by the technician "
                   "during qdswTelk_ReadNonvol. Init starts it again.")

    print("Exit")
    click(screen.widget("Exit", screen.atspi.ROLE_MENU_ITEM))
    wait_for(lambda: app.poll() is not None, "the program to end")
    check_equal(app.returncode, 0, "exit status of the program")


class Screenshots:
    def __init__(self, folder, framed):
        self.folder = folder
        self.framed = framed


def start_window(processes, name, arguments, env, work, **extra_env):
    app = processes.start(name, arguments, dict(env, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
                                                QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                                **extra_env), cwd=work)
    return app


def start_window_manager(processes, program, env):
    processes.start("window-manager", [program], env)
    # A window manager says it runs through this property of the root window.
    wait_for(lambda: "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout,
             f"the window manager {program}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, type=Path, help="the telk-nonvol binary")
    parser.add_argument("--cli", required=True, type=Path, help="the telk-nonvol-cli binary")
    parser.add_argument("--standin", required=True, type=Path,
                        help="the stand-in driver library, which can hang in a call")
    parser.add_argument("--screenshots", type=Path, help="write PNGs of the window there")
    parser.add_argument("--window-manager",
                        help="a window manager to run, so that a screenshot shows the title")
    args = parser.parse_args()

    # A ctest timeout or an interrupt still ends every process started here.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    screenshots = None
    if args.screenshots:
        screenshots = Screenshots(args.screenshots.resolve(), bool(args.window_manager))
    app_binary = str(args.app.resolve())
    failed = True
    with tempfile.TemporaryDirectory(prefix="telk-e2e-") as folder:
        work = Path(folder).resolve()
        runtime = work / "runtime"
        runtime.mkdir(mode=0o700)
        logs = work / "logs"
        logs.mkdir()
        # Nothing of the desktop this runs from leaks in: its display, buses and settings.
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "AT_SPI_", "QT_", "XDG_", "WAYLAND_"))
               and key not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        # The board locks of the journey's own, never those of a station on this machine.
        env.update(HOME=str(work), XDG_RUNTIME_DIR=str(runtime),
                   XDG_CONFIG_HOME=str(work / "config"), TELK_LOCK_FOLDER=str(work / "locks"))
        processes = Processes(work, logs)
        screen = None
        try:
            env["DISPLAY"] = start_x_server(processes, env)
            env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, runtime)
            # The accessibility library in this process finds the buses through the same
            # environment, so it is set before pyatspi is first imported.
            os.environ.clear()
            os.environ.update(env)
            processes.start("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher",
                                           "--launch-immediately"], env)
            wait_for(lambda: bus_name_has_owner("org.a11y.Bus"), "the accessibility bus")
            if args.window_manager:
                start_window_manager(processes, args.window_manager, env)

            files = Files(work, args.cli)
            prepare_bench(files)

            bad = work / "bad-station.ini"
            bad.write_text(f"[carrier]\naddress = {STATION_ADDRESS}\nslot = 9\n")
            app = start_window(processes, "telk-nonvol-refused",
                               [app_binary, "--config", str(bad), "--bench", str(files.bench)],
                               env, work)
            screen = Screen(app.pid, None)
            refused_station_file(screen, app, bad)

            app = start_window(processes, "telk-nonvol",
                               [app_binary, "--config", str(files.station), "--bench",
                                str(files.bench)], env, work)
            screen = Screen(app.pid, SIMULATED_WINDOW_TITLE)
            journey(screen, app, files, work, screenshots)

            scaled_env = dict(env, DISPLAY=env["DISPLAY"] + ".1")
            os.environ["DISPLAY"] = scaled_env["DISPLAY"]
            app = start_window(processes, "telk-nonvol-scaled",
                               [app_binary, "--bench", str(files.bench)], scaled_env, work,
                               QT_SCALE_FACTOR="2")
            screen = Screen(app.pid, SIMULATED_WINDOW_TITLE)
            scaled_window(screen, app)
            os.environ["DISPLAY"] = env["DISPLAY"]

            host_pid_file = work / "driver-host.pid"
            app = start_window(processes, "telk-nonvol-hung",
                               [app_binary, "--driver-library", str(args.standin.resolve()),
                                "--driver-timeout", "600"], env, work,
                               TELK_STANDIN_FAULT="qdswTelk_ReadNonvol:hang",
                               TELK_STANDIN_PID=str(host_pid_file))
            screen = Screen(app.pid, DRIVER_WINDOW_TITLE)
            cancelled_hung_read(screen, app, host_pid_file, screenshots)
            failed = False
        except JourneyFailed as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            if screen is not None and screen.app is not None:
                try:
                    print(f"--- on the screen ---\n{screen.dump()}", file=sys.stderr)
                except Exception as error:  # noqa: BLE001 - the failure above is what counts
                    print(f"(the screen could not be read: {error})", file=sys.stderr)
        finally:
            processes.stop_all()
            if failed:
                for name, _ in processes.started:
                    print(f"--- log of {name} ---\n{processes.log(name)[-4000:]}",
                          file=sys.stderr)
    if failed:
        return 1
    print("PASSED: the window journey")
    return 0


if __name__ == "__main__":
    sys.exit(main())
