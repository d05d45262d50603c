// The X11 helpers of a desktop: its windows found, measured, sent keys and closed with xdotool, xwininfo and
// xprop; on Wayland, wayland.mjs gives the same helpers over sway.
import { join } from 'node:path'
import { run, waitFor } from './common.mjs'

// Gives the desktop `t` its X11 helpers on its display.
export function x11Helpers(t) {
  const x = (cmd, args) => run(cmd, args, { env: t.env, timeout: 60000 }).then((r) => r.stdout)
  t.x = x
  // The first visible window whose title matches the regular expression `name`.
  t.findWindow = (name, timeoutMs = 30000) =>
    waitFor(
      async () => (await x('xdotool', ['search', '--onlyvisible', '--name', name])).trim().split('\n')[0],
      { timeoutMs, what: `window "${name}"` },
    )
  t.windowPid = async (win) => Number((await x('xdotool', ['getwindowpid', win])).trim())
  t.key = (win, keys) => x('xdotool', ['key', '--window', win, '--clearmodifiers', keys])
  t.windowInfo = async (win) => {
    const out = await x('xwininfo', ['-id', win])
    const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
    return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') }
  }
  t.normalHints = async (win) => {
    const out = await x('xprop', ['-id', win, 'WM_NORMAL_HINTS'])
    const min = out.match(/program specified minimum size: (\d+) by (\d+)/)
    const max = out.match(/program specified maximum size: (\d+) by (\d+)/)
    return { min: min && [Number(min[1]), Number(min[2])], max: max && [Number(max[1]), Number(max[2])] }
  }
  t.screenSize = async () => {
    const out = await x('xdotool', ['getdisplaygeometry'])
    const [w, h] = out.trim().split(/\s+/).map(Number)
    return { width: w, height: h }
  }
  // What a window manager does for the close button: a WM_DELETE_WINDOW client message.
  t.requestClose = (win) => run('python3', ['-c', WM_DELETE, win], { env: t.env, timeout: 60000 })
}

// Whether the program's window shows more than a plain fill: the page has been drawn.
export async function windowDrawn(t) {
  if (t.backend === 'wayland') {
    const shot = join(t.home, 'drawn.png')
    await t.shoot(shot, await t.findWindow('^Tovrin Quillpane', 1000))
    return Number((await run('identify', ['-format', '%k', shot], { timeout: 60000 })).stdout.trim()) > 64
  }
  const win = (await t.x('xdotool', ['search', '--onlyvisible', '--name', '^Tovrin Quillpane'])).trim().split('\n')[0]
  if (!win) return false
  const colours = await run('sh', ['-c', `import -window ${win} miff:- | identify -format %k -`], { env: t.env, timeout: 60000 })
  return Number(colours.stdout.trim()) > 64
}

const WM_DELETE = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class Ev(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [('c', Ev), ('pad', ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
e = XEvent()
e.c.type = 33  # ClientMessage
e.c.window = w
e.c.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
e.c.format = 32
e.c.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
e.c.l[1] = 0
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
# A round trip before exit: a server that is behind drops the requests of a client that has already gone.
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(d, 0)
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XCloseDisplay(d)
`
