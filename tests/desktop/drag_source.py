# A tiny GTK window whose button drags the files named on the command line (as text/uri-list),
# so a test can drop files onto the program the way a file manager does.
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

uris = [Gio.File.new_for_path(p).get_uri() for p in sys.argv[1:]]
window = Gtk.Window(title='drag source')
window.set_default_size(160, 80)
window.move(0, 0)
button = Gtk.Button(label='drag me')
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
button.drag_source_add_uri_targets()
button.connect('drag-data-get', lambda _w, _c, data, _i, _t: data.set_uris(uris))
window.add(button)
window.connect('destroy', Gtk.main_quit)
window.show_all()
print('ready', flush=True)
Gtk.main()
