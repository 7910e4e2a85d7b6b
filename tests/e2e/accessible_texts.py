#!/usr/bin/python3
"""Prints what a screen reader finds in one application's windows, through AT-SPI: a JSON list with the role,
accessible name, description and text of every object (the invisible word joiners some labels carry for wrapping removed).
Waits up to 15 s for the application (named by argv[1]) to register; prints [] when it never does."""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

JOINER = "\u2060"


def find_app(name):
    desktop = Atspi.get_desktop(0)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, found):
    try:
        entry = {
            "role": node.get_role_name(),
            "name": (node.get_name() or "").replace(JOINER, ""),
            "description": node.get_description() or "",
            "text": "",
        }
        if "Text" in node.get_interfaces():
            entry["text"] = (Atspi.Text.get_text(node, 0, -1) or "").replace(JOINER, "")
    except gi.repository.GLib.Error:
        return  # the object went away while it was read
    found.append(entry)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, found)


def main():
    found = []
    app = find_app(sys.argv[1])
    if app is not None:
        walk(app, found)
    print(json.dumps(found, ensure_ascii=False))


main()
