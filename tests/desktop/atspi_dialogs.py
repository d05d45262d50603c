# The dialogs an application shows, as assistive technology sees them (AT-SPI): one JSON line per dialog with
# its accessible name, its role and the texts of its labels and buttons. Usage: atspi_dialogs.py APPLICATION-NAME
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

DIALOG_ROLES = {Atspi.Role.DIALOG, Atspi.Role.ALERT, Atspi.Role.FILE_CHOOSER}


def texts(node, role, depth=0):
    found = []
    if depth > 12:
        return found
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role() == role:
            found.append(child.get_name())
        found += texts(child, role, depth + 1)
    return found


desktop = Atspi.get_desktop(0)
for a in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(a)
    if app is None or app.get_name() != sys.argv[1]:
        continue
    for w in range(app.get_child_count()):
        window = app.get_child_at_index(w)
        if window is None or window.get_role() not in DIALOG_ROLES:
            continue
        print(json.dumps({
            'name': window.get_name(),
            'role': window.get_role_name(),
            'labels': texts(window, Atspi.Role.LABEL),
            'buttons': texts(window, Atspi.Role.PUSH_BUTTON),
        }), flush=True)
