# The controls of an application's windows as assistive technology sees them (AT-SPI), the web views' pages
# included: one JSON line per node that has a name or one of the roles below, with its role and name.
# Usage: atspi_tree.py APPLICATION-NAME
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 80


def walk(node, depth=0):
    if node is None or depth > MAX_DEPTH:
        return
    try:
        role = node.get_role_name()
        name = node.get_name() or ''
        count = node.get_child_count()
    except Exception:  # a node that went away while it was read
        return
    if name or role in ('push button', 'toggle button', 'entry', 'log', 'status bar', 'combo box', 'heading', 'landmark'):
        print(json.dumps({'role': role, 'name': name}), flush=True)
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        walk(child, depth + 1)


desktop = Atspi.get_desktop(0)
for a in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(a)
    if app is not None and app.get_name() == sys.argv[1]:
        walk(app)
