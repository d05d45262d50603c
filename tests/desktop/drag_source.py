# A tiny GTK window whose button drags the files named on the command line, so a test can drop files onto the
# program the way another program does. By default it offers them as text/uri-list only; `--targets=A,B,...`
# offers those formats in that order (as programs that put several formats on a drag do): text/uri-list gives
# the files' addresses, text/plain the addresses as text, any other format a short text of its own.
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

args = sys.argv[1:]
targets = None
if args and args[0].startswith('--targets='):
    targets = args.pop(0).split('=', 1)[1].split(',')
uris = [Gio.File.new_for_path(p).get_uri() for p in args]


def reply(_widget, _context, data, _info, _time):
    kind = data.get_target().name()
    if kind == 'text/uri-list':
        data.set_uris(uris)
    elif kind.startswith('text/plain'):
        data.set_text('\n'.join(uris), -1)
    else:
        data.set(data.get_target(), 8, b'<p>not a file</p>')


window = Gtk.Window(title='drag source')
window.set_default_size(160, 80)
window.move(0, 0)
button = Gtk.Button(label='drag me')
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
if targets is None:
    button.drag_source_add_uri_targets()
else:
    button.drag_source_set_target_list(Gtk.TargetList.new([Gtk.TargetEntry.new(k, 0, i) for i, k in enumerate(targets)]))
button.connect('drag-data-get', reply)
window.add(button)
window.connect('destroy', Gtk.main_quit)
window.show_all()
print('ready', flush=True)
Gtk.main()
