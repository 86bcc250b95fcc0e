#!/usr/bin/python3
"""Reads and clicks an application's native menu bar through AT-SPI, as a person would.

    atspi_menu.py PID list               -> JSON: [{"menu": "Janela", "items": ["Gate do desktop", ...]}, ...]
    atspi_menu.py PID click MENU ITEM    -> clicks the item; exits 0, or 1 with a message

Needs a session bus (scripts/test-env --dbus). Separators are left out of the list.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application_of(pid, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass  # an application that went away meanwhile
        if time.monotonic() >= deadline:
            raise SystemExit(f"no AT-SPI application with pid {pid}")
        time.sleep(0.1)


def find_all(node, role, depth=0, found=None):
    found = [] if found is None else found
    if node is None or depth > 12:
        return found
    try:
        if node.get_role() == role:
            found.append(node)
        count = node.get_child_count()
    except Exception:
        return found
    for index in range(count):
        find_all(node.get_child_at_index(index), role, depth + 1, found)
    return found


def menus(app):
    result = []
    for bar in find_all(app, Atspi.Role.MENU_BAR):
        for index in range(bar.get_child_count()):
            menu = bar.get_child_at_index(index)
            items = []
            for item_index in range(menu.get_child_count()):
                item = menu.get_child_at_index(item_index)
                if item.get_role() != Atspi.Role.SEPARATOR:
                    items.append((item.get_name(), item))
            result.append((menu.get_name(), menu, items))
    return result


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    app = application_of(int(argv[1]))
    # The menu bar appears with the window; give it a moment after start-up.
    deadline = time.monotonic() + 10
    found = menus(app)
    while not found and time.monotonic() < deadline:
        time.sleep(0.1)
        found = menus(app)
    if argv[2] == "list":
        print(json.dumps([{"menu": name, "items": [item for item, _ in items]} for name, _, items in found],
                         ensure_ascii=False))
        return 0
    if argv[2] == "click" and len(argv) == 5:
        for name, _, items in found:
            if name != argv[3]:
                continue
            for item_name, item in items:
                if item_name == argv[4]:
                    if item.get_n_actions() == 0:
                        raise SystemExit(f"menu item {argv[4]!r} offers no action")
                    item.do_action(0)
                    return 0
        raise SystemExit(f"no menu item {argv[3]!r} > {argv[4]!r}")
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
