#!/usr/bin/python3
"""The window as a screen reader meets it, through AT-SPI on a real X server: the output area,
found by its role (a multi-line text) and named, reads the matrix's first line and the caret
offset after a conversion and after a typed key; the end of the run is announced (a notification
shown); the range's up-down is reached by Tab and stepped by Up and Down. With --dump it prints
what AT-SPI reads of every control.

Run inside an X server and a D-Bus session (the accessibility bus starts on demand):
  xvfb-run -a dbus-run-session -- python3 tests/window/atspi_output_area.py build/window/karvelin
"""
import os
import subprocess
import sys
import time

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The interface getters that Debian 12's libatspi offers are deprecated in later ones.
warnings.simplefilter("ignore", DeprecationWarning)

DEADLINE = 15.0  # seconds for each wait; each wait polls and ends as soon as it holds


def wait_for(what, probe):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        # Events reach their listeners as the main context runs.
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            value = probe()
        except gi.repository.GLib.Error:
            value = None
        if value:
            return value
        time.sleep(0.05)
    sys.exit(f"FAIL: timed out waiting for {what}")


def descendants(node, depth=0):
    yield node, depth
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from descendants(child, depth + 1)


def line_at(text, offset):
    # Qt answers the older call by boundary, not the newer one by granularity.
    return text.get_text_at_offset(offset, Atspi.TextBoundaryType.LINE_START)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
            return app
    return None


def find(app, role, name=None, multi_line=None):
    for node, _ in descendants(app):
        if node.get_role() != role or (name is not None and node.get_name() != name):
            continue
        states = node.get_state_set()
        if multi_line is not None and states.contains(Atspi.StateType.MULTI_LINE) != multi_line:
            continue
        return node
    return None


def describe(node):
    role = node.get_role_name()
    name = node.get_name()
    parts = [role, repr(name)]
    value = node.get_value_iface()
    if value is not None:
        parts.append(f"value {value.get_current_value():g} "
                     f"({value.get_minimum_value():g}..{value.get_maximum_value():g})")
    text = node.get_text_iface()
    if text is not None and role != "label":
        count = text.get_character_count()
        shown = text.get_text(0, min(count, 24))
        parts.append(f"text {shown!r}{'...' if count > 24 else ''} ({count} characters, "
                     f"caret {text.get_caret_offset()})")
    states = node.get_state_set()
    flags = [s for s in ("multi_line", "editable", "focusable", "enabled")
             if states.contains(getattr(Atspi.StateType, s.upper()))]
    if flags:
        parts.append("[" + " ".join(flags) + "]")
    return " ".join(parts)


def main():
    dump = "--dump" in sys.argv
    karvelin = [a for a in sys.argv[1:] if a != "--dump"][0]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1", LANG="C.UTF-8")
    window = subprocess.Popen([karvelin], env=env)
    try:
        Atspi.init()
        app = wait_for("the window on the accessibility bus", lambda: application(window.pid))
        area = wait_for("a multi-line text",
                        lambda: find(app, Atspi.Role.TEXT, multi_line=True))
        text = area.get_text_iface()
        if text is None or area.get_editable_text_iface() is None:
            sys.exit("FAIL: the output area has no (editable) text interface")
        if text.get_character_count() != 0:
            sys.exit("FAIL: the output area is not empty at start")
        if area.get_name() != "Ausgabe":
            sys.exit(f"FAIL: the output area is named {area.get_name()!r}, not 'Ausgabe'")

        # What a reader is told when something shows: the end of the run is one of these.
        shown = []

        def on_showing(event):
            if event.detail1 == 1 and event.source.get_role() == Atspi.Role.NOTIFICATION:
                shown.append(event.source.get_name())

        listener = Atspi.EventListener.new(on_showing)
        listener.register("object:state-changed:showing")

        convert = find(app, Atspi.Role.PUSH_BUTTON, "Konvertieren")
        if convert is None:
            sys.exit("FAIL: no push button named Konvertieren")
        convert.get_action_iface().do_action(0)
        count = wait_for("the matrix", lambda: text.get_character_count())
        # The sample is 140 x 145 grey pixels: 145 lines of 140 values from 0 to 255, each with
        # a tab after it. Read line by line, as a reader walks the text.
        line = line_at(text, 0).content
        first = line.rstrip("\n").split("\t")
        if len(first) != 141 or first[-1] != "" or not line.endswith("\t\n") or \
                not all(v.isdigit() and int(v) <= 255 for v in first[:-1]):
            sys.exit(f"FAIL: first line {line[:40]!r}... is no row of the sample")
        offset, lines = 0, 0
        while offset < count:
            row = line_at(text, offset)
            if row.start_offset != offset or not row.content.endswith("\t\n"):
                sys.exit(f"FAIL: line {lines + 1} reads {row.content[:20]!r}... at {offset}")
            offset, lines = row.end_offset, lines + 1
        if lines != 145 or offset != count:
            sys.exit(f"FAIL: {lines} lines over {offset} of {count} characters, expected 145")
        if text.get_caret_offset() != 0:
            sys.exit(f"FAIL: caret at {text.get_caret_offset()} after the run, expected 0")
        first_line = line
        print(f"after the run: first line {line[:16]!r}..., caret 0, {count} characters")
        announced = wait_for("the end of the run announced", lambda: shown and shown[-1])
        print(f"announced: {announced!r}")

        # A key typed into the area: the window gets the X server's keyboard (there may be no
        # window manager to give it), the area the focus as a reader gives it, then a key.
        xid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Karvelin$"],
                             capture_output=True, text=True, timeout=DEADLINE).stdout.split()
        if not xid:
            sys.exit("FAIL: no X window named Karvelin")
        subprocess.run(["xdotool", "windowfocus", "--sync", xid[0]], check=True, timeout=DEADLINE)
        area.get_component_iface().grab_focus()
        wait_for("the focus in the output area",
                 lambda: area.get_state_set().contains(Atspi.StateType.FOCUSED))
        subprocess.run(["xdotool", "key", "--window", xid[0], "7"], check=True,
                       timeout=DEADLINE)
        wait_for("the typed key in the text",
                 lambda: text.get_character_count() == count + 1)
        line = line_at(text, 0).content
        caret = wait_for("the caret after the typed key",
                         lambda: text.get_caret_offset() == 1 and 1)
        if line != "7" + first_line:
            sys.exit(f"FAIL: first line after typing {line[:20]!r}...")
        print(f"after typing: first line {line[:16]!r}..., caret {caret}")

        # The range's up-down: Tab from the checked number form reaches it, Up and Down step it.
        radio = find(app, Atspi.Role.RADIO_BUTTON, "Normiert auf :")
        spin = find(app, Atspi.Role.SPIN_BUTTON, "Normiert auf :")
        if radio is None or spin is None or spin.get_value_iface() is None:
            sys.exit("FAIL: no radio button or spin button named 'Normiert auf :'")
        radio.get_component_iface().grab_focus()
        wait_for("the focus on the radio button",
                 lambda: radio.get_state_set().contains(Atspi.StateType.FOCUSED))
        subprocess.run(["xdotool", "key", "--window", xid[0], "Tab"], check=True, timeout=DEADLINE)
        wait_for("the focus on the up-down by Tab",
                 lambda: spin.get_state_set().contains(Atspi.StateType.FOCUSED))
        value = spin.get_value_iface()
        for key, expected in (("Up", 256), ("Up", 257), ("Down", 256)):
            subprocess.run(["xdotool", "key", "--window", xid[0], key], check=True,
                           timeout=DEADLINE)
            wait_for(f"the range at {expected} after {key}",
                     lambda: value.get_current_value() == expected)
        print(f"the up-down by Tab, stepped to {value.get_current_value():g}")

        if dump:
            for node, depth in descendants(app):
                print("  " * depth + describe(node))
        print("the output area reads as a text through AT-SPI")
    finally:
        window.terminate()
        try:
            window.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            window.kill()


if __name__ == "__main__":
    main()
