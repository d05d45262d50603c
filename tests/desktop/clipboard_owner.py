# A tiny GTK program that owns a selection (CLIPBOARD or PRIMARY) with the text given on the command line, as
# another program does after the user copied there. It answers requests for the text until it is ended.
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402

selection, text = sys.argv[1], sys.argv[2]
atom = Gdk.SELECTION_PRIMARY if selection == 'primary' else Gdk.SELECTION_CLIPBOARD
clipboard = Gtk.Clipboard.get(atom)
clipboard.set_text(text, -1)
print('ready', flush=True)
Gtk.main()
