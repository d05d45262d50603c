# Watches one pixel of the X screen as fast as the server answers, and prints each colour it changes to as
# "r g b". Reads the point from the command line; stops when its standard input closes.
import ctypes
import select
import sys

x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.c_void_p]


class Image(ctypes.Structure):  # the leading fields of XImage
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.POINTER(ctypes.c_ubyte))]


display = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(display)
px, py = int(sys.argv[1]), int(sys.argv[2])
last = None
print('ready', flush=True)
while not select.select([sys.stdin], [], [], 0)[0]:
    image = x.XGetImage(display, root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        continue
    data = ctypes.cast(image, ctypes.POINTER(Image)).contents.data
    colour = (data[2], data[1], data[0])  # 32 bits per pixel, blue first
    x.XDestroyImage(image)
    if colour != last:
        print(*colour, flush=True)
        last = colour
