# A keyboard and a mouse for a headless wlroots compositor, which has no input devices of its own: one client
# holds a virtual keyboard (the default XKB keymap) and a virtual pointer for the whole session, so the seat has
# both from before the program starts and no key is lost to a keyboard the program has not bound yet.
# Commands on standard input, one a line; each is answered "ok" once the compositor has taken it:
#   key NAME DOWN       the key of an XKB keysym (Return, F10, Control_L, a, plus) pressed (1) or released (0)
#   char C              the key that gives the character C, with Shift around it when its level needs it
#   move X Y W H        the pointer to (X, Y) of the W x H layout
#   button CODE DOWN    a Linux button code (272 is the left button) pressed (1) or released (0)
import ctypes
import os
import sys
import time

wl = ctypes.CDLL('libwayland-client.so.0')
xkb = ctypes.CDLL('libxkbcommon.so.0')


class Message(ctypes.Structure):
    _fields_ = [('name', ctypes.c_char_p), ('signature', ctypes.c_char_p), ('types', ctypes.c_void_p)]


class Interface(ctypes.Structure):
    _fields_ = [('name', ctypes.c_char_p), ('version', ctypes.c_int), ('method_count', ctypes.c_int),
                ('methods', ctypes.c_void_p), ('event_count', ctypes.c_int), ('events', ctypes.c_void_p)]


keep = []  # the protocol tables live as long as the process


def interface(name, version, methods):
    msgs = (Message * len(methods))()
    for i, (mname, sig, types) in enumerate(methods):
        arr = (ctypes.c_void_p * max(len(types), 1))(*[ctypes.addressof(t) if t is not None else None for t in types])
        keep.append(arr)
        msgs[i] = Message(mname.encode(), sig.encode(), ctypes.cast(arr, ctypes.c_void_p))
    keep.append(msgs)
    return Interface(name.encode(), version, len(methods), ctypes.cast(msgs, ctypes.c_void_p), 0, None)


seat_interface = Interface.in_dll(wl, 'wl_seat_interface')
registry_interface = Interface.in_dll(wl, 'wl_registry_interface')
keyboard_interface = interface('zwp_virtual_keyboard_v1', 1, [
    ('keymap', 'uhu', [None, None, None]), ('key', 'uuu', [None, None, None]),
    ('modifiers', 'uuuu', [None, None, None, None]), ('destroy', '', [])])
keyboard_manager_interface = interface('zwp_virtual_keyboard_manager_v1', 1, [
    ('create_virtual_keyboard', 'on', [seat_interface, keyboard_interface])])
pointer_interface = interface('zwlr_virtual_pointer_v1', 1, [
    ('motion', 'uff', [None] * 3), ('motion_absolute', 'uuuuu', [None] * 5), ('button', 'uuu', [None] * 3),
    ('axis', 'uuf', [None] * 3), ('frame', '', []), ('axis_source', 'u', [None]), ('axis_stop', 'uu', [None] * 2),
    ('axis_discrete', 'uufi', [None] * 4), ('destroy', '', [])])
pointer_manager_interface = interface('zwlr_virtual_pointer_manager_v1', 1, [
    ('create_virtual_pointer', '?on', [seat_interface, pointer_interface]), ('destroy', '', [])])

Args = ctypes.c_uint64 * 8  # union wl_argument: 8 bytes each
wl.wl_display_connect.restype = ctypes.c_void_p
wl.wl_display_connect.argtypes = [ctypes.c_char_p]
wl.wl_display_roundtrip.argtypes = [ctypes.c_void_p]
wl.wl_proxy_marshal_array.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
wl.wl_proxy_marshal_array_constructor.restype = ctypes.c_void_p
wl.wl_proxy_marshal_array_constructor.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p]
wl.wl_proxy_marshal_array_constructor_versioned.restype = ctypes.c_void_p
wl.wl_proxy_marshal_array_constructor_versioned.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32]
wl.wl_proxy_add_listener.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]


def call(proxy, opcode, *values):
    args = Args(*[v & 0xFFFFFFFFFFFFFFFF for v in values])
    wl.wl_proxy_marshal_array(proxy, opcode, args)


display = wl.wl_display_connect(None)
if not display:
    sys.exit('no Wayland display')
registry = wl.wl_proxy_marshal_array_constructor(display, 1, Args(0), ctypes.byref(registry_interface))
globals_found = {}
Global = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32)
Remove = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)
on_global = Global(lambda _d, _r, name, iface, version: globals_found.setdefault(iface.decode(), (name, version)))
on_remove = Remove(lambda _d, _r, _name: None)
listener = (ctypes.c_void_p * 2)(ctypes.cast(on_global, ctypes.c_void_p), ctypes.cast(on_remove, ctypes.c_void_p))
wl.wl_proxy_add_listener(registry, listener, None)
wl.wl_display_roundtrip(display)


def bind(iface, version):
    if iface.name.decode() not in globals_found:
        sys.exit(f'the compositor offers no {iface.name.decode()}')
    name = globals_found[iface.name.decode()][0]
    # wl_registry.bind's new_id without a fixed interface goes as (interface name, version, id).
    args = Args(name, ctypes.c_void_p.from_buffer(iface, Interface.name.offset).value, version, 0)
    return wl.wl_proxy_marshal_array_constructor_versioned(registry, 0, args, ctypes.byref(iface), version)


seat = bind(seat_interface, 1)
keyboard = wl.wl_proxy_marshal_array_constructor(bind(keyboard_manager_interface, 1), 0, Args(seat, 0), ctypes.byref(keyboard_interface))
pointer = wl.wl_proxy_marshal_array_constructor(bind(pointer_manager_interface, 1), 0, Args(seat, 0), ctypes.byref(pointer_interface))

# The default keymap, as text for the compositor and as a state that gives the modifiers of each key.
xkb.xkb_context_new.restype = ctypes.c_void_p
xkb.xkb_keymap_new_from_names.restype = ctypes.c_void_p
xkb.xkb_keymap_new_from_names.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
xkb.xkb_keymap_get_as_string.restype = ctypes.c_void_p
xkb.xkb_keymap_get_as_string.argtypes = [ctypes.c_void_p, ctypes.c_int]
xkb.xkb_state_new.restype = ctypes.c_void_p
xkb.xkb_state_new.argtypes = [ctypes.c_void_p]
xkb.xkb_state_update_key.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int]
xkb.xkb_state_serialize_mods.restype = ctypes.c_uint32
xkb.xkb_state_serialize_mods.argtypes = [ctypes.c_void_p, ctypes.c_int]
xkb.xkb_state_serialize_layout.restype = ctypes.c_uint32
xkb.xkb_state_serialize_layout.argtypes = [ctypes.c_void_p, ctypes.c_int]
xkb.xkb_keymap_min_keycode.argtypes = xkb.xkb_keymap_max_keycode.argtypes = [ctypes.c_void_p]
xkb.xkb_keymap_key_get_syms_by_level.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p]
xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
xkb.xkb_utf32_to_keysym.restype = ctypes.c_uint32
xkb.xkb_utf32_to_keysym.argtypes = [ctypes.c_uint32]

keymap = xkb.xkb_keymap_new_from_names(xkb.xkb_context_new(0), None, 0)
text = ctypes.string_at(xkb.xkb_keymap_get_as_string(keymap, 1)) + b'\0'
fd = os.memfd_create('keymap')
os.write(fd, text)
call(keyboard, 0, 1, fd, len(text))  # format 1: xkb v1
os.close(fd)
state = xkb.xkb_state_new(keymap)

# Each keysym's first key and level (0 plain, 1 with Shift).
keys = {}
for code in range(xkb.xkb_keymap_min_keycode(keymap), xkb.xkb_keymap_max_keycode(keymap) + 1):
    for level in (0, 1):
        syms = ctypes.POINTER(ctypes.c_uint32)()
        for i in range(xkb.xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, ctypes.byref(syms))):
            keys.setdefault(syms[i], (code, level))
SHIFT = keys[xkb.xkb_keysym_from_name(b'Shift_L', 0)][0]
start = time.monotonic()


def now():
    return int((time.monotonic() - start) * 1000) & 0xFFFFFFFF


def key(code, down):
    call(keyboard, 1, now(), code - 8, down)
    xkb.xkb_state_update_key(state, code, 1 if down else 0)
    call(keyboard, 2, *[xkb.xkb_state_serialize_mods(state, part) for part in (1, 2, 4)], xkb.xkb_state_serialize_layout(state, 0x80))


def keysym_key(sym, what):
    if sym not in keys:
        raise ValueError(f'no key gives {what}')
    return keys[sym]


# Both devices join the seat before anyone asks for a key.
wl.wl_display_roundtrip(display)
print('ready', flush=True)
for line in sys.stdin:
    word, _, rest = line.rstrip('\n').partition(' ')
    try:
        if word == 'key':
            # A keysym of the shifted level (plus, A) holds Shift around its key, as xdotool does.
            name, down = rest.rsplit(' ', 1)
            code, level = keysym_key(xkb.xkb_keysym_from_name(name.encode(), 0), name)
            if level and int(down):
                key(SHIFT, 1)
            key(code, int(down))
            if level and not int(down):
                key(SHIFT, 0)
        elif word == 'char':
            code, level = keysym_key(xkb.xkb_utf32_to_keysym(ord(rest)), repr(rest))
            if level:
                key(SHIFT, 1)
            key(code, 1)
            key(code, 0)
            if level:
                key(SHIFT, 0)
        elif word == 'move':
            x, y, w, h = (int(v) for v in rest.split())
            call(pointer, 1, now(), x, y, w, h)
            call(pointer, 4)
        elif word == 'button':
            button, down = (int(v) for v in rest.split())
            call(pointer, 2, now(), button, down)
            call(pointer, 4)
        else:
            raise ValueError(f'unknown command {word}')
        wl.wl_display_roundtrip(display)
        print('ok', flush=True)
    except ValueError as e:
        print(f'error {e}', flush=True)
