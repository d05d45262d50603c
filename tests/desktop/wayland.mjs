// The Wayland desktop of the harness: a headless sway (wlroots' headless backend, no input devices, no
// Xwayland), and the same window helpers the X11 desktop has, by sway's IPC (swaymsg), a keyboard and a mouse of
// another client (wl_input.py's virtual devices), and grim's screenshots. sway refuses to start as root, so a
// root harness starts it under an id of no account with a runtime folder of its own; the program stays the
// harness's user and reaches the compositor's socket by its path.
import { execFile, spawn } from 'node:child_process'
import { chmod, chown, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'

const run = promisify(execFile)
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

// `scale`: the output's scale; its resolution grows with it, so the layout stays 1920×1080 logical pixels.
const swayConfig = (scale) => `output HEADLESS-1 resolution ${Math.round(1920 * scale)}x${Math.round(1080 * scale)} position 0 0 scale ${scale}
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

// Starts the compositor, its output at `outputScale`; returns the program's environment for it. `cleanups`
// gets its end.
export async function startCompositor(cleanups, { outputScale = 1 } = {}) {
  const runtime = await mkdtemp(join(tmpdir(), 'qp-wayland-'))
  cleanups.push(() => rm(runtime, { recursive: true, force: true }))
  await writeFile(join(runtime, 'sway.config'), swayConfig(outputScale))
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
      if (ready) {
        inputs.set(env.SWAYSOCK, await startInput(env, cleanups))
        return env
      }
    }
    if (Date.now() > end) throw new Error(`no sway socket within 60 s: ${log.slice(-2000)}`)
    await sleep(100)
  }
}

// The input client of each compositor, by its IPC socket.
const inputs = new Map()

// Starts the keyboard and mouse client (before the program, so the seat has them when the program binds it);
// `send(line)` resolves once the compositor has taken the command.
async function startInput(env, cleanups) {
  const helper = join(dirname(fileURLToPath(import.meta.url)), 'wl_input.py')
  const child = spawn('python3', [helper], { env: { PATH: process.env.PATH, ...env }, stdio: ['pipe', 'pipe', 'pipe'] })
  let log = ''
  child.stderr.on('data', (d) => (log += d))
  cleanups.push(() => new Promise((ok) => {
    if (child.exitCode !== null || child.signalCode !== null) return ok()
    child.once('exit', () => ok())
    child.kill('SIGKILL')
  }))
  const replies = []
  const waiting = []
  createInterface({ input: child.stdout }).on('line', (line) => (waiting.length ? waiting.shift()(line) : replies.push(line)))
  const reply = (what) => new Promise((ok, fail) => {
    if (replies.length) return ok(replies.shift())
    const timer = setTimeout(() => fail(new Error(`no answer from the input client to ${what}: ${log.slice(-2000)}`)), 30000)
    waiting.push((line) => (clearTimeout(timer), ok(line)))
  })
  if ((await reply('its start')) !== 'ready') throw new Error(`the input client did not start: ${log.slice(-2000)}`)
  // One command at a time, in order; a refused one fails its own caller only.
  let queue = Promise.resolve()
  const send = (line) => {
    const sent = queue.then(async () => {
      child.stdin.write(`${line}\n`)
      const answer = await reply(line)
      if (answer !== 'ok') throw new Error(`the input client: ${answer} (${line})`)
    })
    queue = sent.catch(() => undefined)
    return sent
  }
  return { send }
}

// xdotool's key names as XKB's: "ctrl+shift+Insert" holds the modifiers around the key.
const MODIFIERS = { ctrl: 'Control_L', control: 'Control_L', shift: 'Shift_L', alt: 'Alt_L', super: 'Super_L' }
const TYPED = { '\n': 'Return', '\t': 'Tab' }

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
  const input = inputs.get(t.env.SWAYSOCK)
  t.key = async (win, keys) => {
    await focus(win)
    for (const chord of keys.split(/\s+/).filter(Boolean)) {
      const held = chord.split('+').map((k) => MODIFIERS[k.toLowerCase()] ?? k)
      for (const k of held) await input.send(`key ${k} 1`)
      for (const k of held.reverse()) await input.send(`key ${k} 0`)
    }
  }
  t.typeText = async (win, text) => {
    await focus(win)
    for (const c of text) {
      if (!TYPED[c]) await input.send(`char ${c}`)
      else for (const down of [1, 0]) await input.send(`key ${TYPED[c]} ${down}`)
    }
  }
  // The pointer, at a point of the screen (sway's layout, in logical pixels).
  const layout = async () => {
    const outputs = JSON.parse(await tool('swaymsg', ['-t', 'get_outputs'])).filter((o) => o.active)
    return { width: Math.max(...outputs.map((o) => o.rect.x + o.rect.width)), height: Math.max(...outputs.map((o) => o.rect.y + o.rect.height)) }
  }
  t.mouseMove = async (point) => {
    const { width, height } = await layout()
    await input.send(`move ${Math.round(point.x)} ${Math.round(point.y)} ${width} ${height}`)
  }
  // `button`: 1 left, 2 middle, 3 right, as X numbers them.
  t.mouseButton = (button, down) => input.send(`button ${[0, 272, 274, 273][button]} ${down ? 1 : 0}`)
  t.click = async (point, button = 1) => {
    await t.mouseMove(point)
    await t.mouseButton(button, true)
    await t.mouseButton(button, false)
  }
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
