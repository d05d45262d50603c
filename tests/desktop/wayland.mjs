// The Wayland desktop of the harness: a headless sway (wlroots' headless backend, no input devices, no
// Xwayland), and the same window helpers the X11 desktop has, by sway's IPC (swaymsg), the driven session's key
// and pointer actions, and grim's screenshots. Keys that GTK itself takes (the menu bar's F10) have no way in
// yet: wtype's virtual keyboard loses its first keys and leaves its keymap in place. sway refuses to start as
// root, so a root harness starts it under an id of no account with a runtime folder of its own; the program
// stays the harness's user and reaches the compositor's socket by its path.
import { execFile, spawn } from 'node:child_process'
import { chmod, chown, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'

const run = promisify(execFile)
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

const SWAY_CONFIG = `output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland disable
default_border none
default_floating_border none
focus_follows_mouse no
`

// A user id that no account has, for the compositor of a root harness.
async function spareUid() {
  const taken = new Set((await readFile('/etc/passwd', 'utf8').catch(() => '')).split('\n').map((l) => Number(l.split(':')[2])))
  let uid = 64970
  while (taken.has(uid)) uid++
  return uid
}

// Starts the compositor; returns the program's environment for it. `cleanups` gets its end.
export async function startCompositor(cleanups) {
  const runtime = await mkdtemp(join(tmpdir(), 'qp-wayland-'))
  cleanups.push(() => rm(runtime, { recursive: true, force: true }))
  await writeFile(join(runtime, 'sway.config'), SWAY_CONFIG)
  let command = ['sway', '-c', join(runtime, 'sway.config')]
  if (process.getuid() === 0) {
    const uid = await spareUid()
    await chown(join(runtime, 'sway.config'), uid, uid)
    await chown(runtime, uid, uid)
    command = ['setpriv', `--reuid=${uid}`, `--regid=${uid}`, '--clear-groups', ...command]
  }
  await chmod(runtime, 0o700)
  const sway = spawn(command[0], command.slice(1), {
    env: { PATH: process.env.PATH, HOME: runtime, XDG_RUNTIME_DIR: runtime, WLR_BACKENDS: 'headless', WLR_LIBINPUT_NO_DEVICES: '1' },
    stdio: ['ignore', 'ignore', 'pipe'],
  })
  let log = ''
  sway.stderr.on('data', (d) => (log += d))
  cleanups.push(() => new Promise((ok) => {
    if (sway.exitCode !== null || sway.signalCode !== null) return ok()
    const timer = setTimeout(() => sway.kill('SIGKILL'), 5000)
    sway.once('exit', () => (clearTimeout(timer), ok()))
    sway.kill('SIGTERM')
  }))
  const end = Date.now() + 60000
  for (;;) {
    if (sway.exitCode !== null || sway.signalCode !== null) throw new Error(`sway ended (${sway.exitCode ?? sway.signalCode}): ${log.slice(-2000)}`)
    const names = await readdir(runtime).catch(() => [])
    const socket = names.find((n) => /^wayland-\d+$/.test(n))
    const ipc = names.find((n) => /^sway-ipc\..*\.sock$/.test(n))
    if (socket && ipc) {
      const env = { WAYLAND_DISPLAY: join(runtime, socket), GDK_BACKEND: 'wayland', SWAYSOCK: join(runtime, ipc) }
      const ready = await run('swaymsg', ['-t', 'get_outputs'], { env: { ...process.env, ...env }, timeout: 30000 }).then(() => true, () => false)
      if (ready) return env
    }
    if (Date.now() > end) throw new Error(`no sway socket within 60 s: ${log.slice(-2000)}`)
    await sleep(100)
  }
}

// xdotool's key names as WebDriver key actions: "ctrl+shift+Insert" holds the modifiers around the key.
const WEBDRIVER_KEYS = {
  ctrl: '\uE009', control: '\uE009', shift: '\uE008', alt: '\uE00A', Return: '\uE007', Escape: '\uE00C', Tab: '\uE004',
  BackSpace: '\uE003', Delete: '\uE017', Insert: '\uE016', Home: '\uE011', End: '\uE010', Left: '\uE012', Up: '\uE013',
  Right: '\uE014', Down: '\uE015', F10: '\uE03A',
}
function keyActions(keys) {
  const actions = []
  for (const chord of keys.split(/\s+/).filter(Boolean)) {
    const held = chord.split('+').map((k) => WEBDRIVER_KEYS[k] ?? WEBDRIVER_KEYS[k.toLowerCase()] ?? k)
    actions.push(...held.map((value) => ({ type: 'keyDown', value })), ...held.reverse().map((value) => ({ type: 'keyUp', value })))
  }
  return actions
}

// The helpers of an X11 desktop, over sway. A window is named by sway's container id.
export function waylandHelpers(t) {
  const tool = (cmd, args) => run(cmd, args, { env: t.env, timeout: 60000, maxBuffer: 1 << 26 }).then((r) => r.stdout)
  const views = async () => {
    const out = []
    const walk = (node) => {
      if (node.pid && node.visible !== false) out.push(node)
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child)
    }
    walk(JSON.parse(await tool('swaymsg', ['-t', 'get_tree'])))
    return out
  }
  const view = async (win) => {
    const found = (await views()).find((v) => String(v.id) === String(win))
    if (!found) throw new Error(`no window ${win}`)
    return found
  }
  const focus = (win) => tool('swaymsg', [`[con_id=${win}]`, 'focus'])
  t.findWindow = async (name, timeoutMs = 30000) => {
    const end = Date.now() + timeoutMs
    for (;;) {
      const found = (await views().catch(() => [])).find((v) => new RegExp(name).test(v.name ?? ''))
      if (found) return String(found.id)
      if (Date.now() > end) throw new Error(`timed out waiting for window "${name}"`)
      await sleep(100)
    }
  }
  t.windowInfo = async (win) => {
    const { rect } = await view(win)
    return { x: rect.x, y: rect.y, width: rect.width, height: rect.height }
  }
  // What a close button does: the toplevel's close event.
  t.requestClose = (win) => tool('swaymsg', [`[con_id=${win}]`, 'kill'])
  // Keys for the page go through the driven session's key actions, which WebKit gives the focused view as
  // GDK key events: wtype's keys reach a client only once its own virtual keyboard is bound, which loses the
  // first ones, and its keymap then replaces the seat's for every key after.
  const sendKeys = async (win, actions) => {
    if (!t.session) throw new Error('keys on Wayland need a WebDriver session')
    await focus(win)
    await t.session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] })
    await t.session.cmd('DELETE', '/actions')
  }
  t.key = (win, keys) => sendKeys(win, keyActions(keys))
  t.typeText = (win, text) => sendKeys(win, [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]))
  // One pixel of the screen as [r, g, b] (grim's PPM: a text header, then RGB bytes).
  t.pixelAt = async (point) => {
    const { stdout } = await run('grim', ['-t', 'ppm', '-g', `${point.x},${point.y} 1x1`, '-'], { env: t.env, timeout: 60000, encoding: 'buffer' })
    const px = stdout.subarray(stdout.length - 3)
    return [px[0], px[1], px[2]]
  }
  // The screen, or the window `win`, as a PNG at `path`.
  t.shoot = async (path, win) => {
    const geometry = win ? await t.windowInfo(win).then((r) => ['-g', `${r.x},${r.y} ${r.width}x${r.height}`]) : []
    await run('grim', [...geometry, path], { env: t.env, timeout: 60000 })
  }
}
