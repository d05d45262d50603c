// Helpers of the desktop preview tests. The preview is a web view of its own over the app page, so WebDriver
// reaches it as a second window: its host page, and inside that the frame with the user's document.
import { spawn } from 'node:child_process'
import { dirname, join } from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import { mkdir } from 'node:fs/promises'
import { run, waitFor } from './harness.mjs'
import { clickButtonStartingWith, paneText } from './ui-support.mjs'

const CONTROL = '\uE009'
// Bounds only: a machine under load can take minutes to start the web views and the editors.
export const LONG = { timeoutMs: 180000 }

// Where a point of the app page (CSS pixels of its viewport) is on the X screen: the page fills the window's
// client area below the menu bar.
export async function screenPoint(d, s, win, x, y) {
  const box = await d.windowInfo(win)
  const view = await s.execute('return [window.innerWidth, window.innerHeight]')
  return { x: Math.round(box.x + (box.width - view[0]) + x), y: Math.round(box.y + (box.height - view[1]) + y) }
}

// The preview area's rectangle in the app page.
export const slotRect = (s) =>
  waitFor(() => s.execute('const r = document.querySelector("[data-preview-slot]")?.getBoundingClientRect(); return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null'), { what: 'the preview area' })

export async function clickScreen(d, point) {
  if (d.backend === 'wayland') return d.click(point)
  await run('xdotool', ['mousemove', '--sync', String(point.x), String(point.y), 'click', '1'], { env: d.env, timeout: 60000 })
}

// The colour of one pixel of the X screen, as [r, g, b].
export async function pixelAt(d, point) {
  if (d.backend === 'wayland') return d.pixelAt(point)
  const { stdout } = await run('import', ['-window', 'root', '-crop', `1x1+${point.x}+${point.y}`, '-depth', '8', 'txt:-'], { env: d.env, timeout: 60000 })
  const m = stdout.match(/\((\d+),(\d+),(\d+)/)
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null
}

export const consoleRows = (s) =>
  s.execute("return [...document.querySelectorAll('[data-testid=\"console-list\"] > [data-method]')].map((r) => r.textContent)")

export function rowMatching(s, pattern, what, bounds = LONG) {
  return waitFor(async () => (await consoleRows(s)).find((row) => pattern.test(row)), { ...bounds, what })
}

export async function openConsole(s) {
  if (await s.execute('return !document.querySelector(\'[data-testid="console-list"]\')')) await clickButtonStartingWith(s, 'Console')
  await waitFor(() => s.execute('return !!document.querySelector(\'[data-testid="console-list"]\')'), { what: 'the console panel' })
}

function pressWithControl(s, key) {
  return s.cmd('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'keyUp', value: CONTROL },
    ] }],
  })
}

// A click on the first line of a pane's editor, at a point inside the editor. A line element is as wide as the
// widest line, so its centre (where an element click goes) can lie outside the pane.
async function clickEditor(s, pane) {
  const point = await waitFor(() => s.execute(`const ed = document.querySelector('#editor-' + arguments[0] + ' .monaco-editor');
    const lines = ed?.querySelector('.view-lines'); if (!lines) return null;
    const e = ed.getBoundingClientRect(), l = lines.getBoundingClientRect();
    const x = Math.max(e.left, l.left) + 20; return x < e.right && e.height > 20 ? { x: Math.round(x), y: Math.round(e.top + 8) } : null`, [pane]),
  { what: `the ${pane} editor` })
  await s.cmd('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', origin: 'viewport', x: point.x, y: point.y }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
    ] }],
  })
  await s.cmd('DELETE', '/actions')
}

// Waits until a pane's editor shows a selection; `orEmpty`: or holds no text at all, so nothing to select.
export function waitForSelection(s, pane, { orEmpty = false } = {}) {
  return waitFor(() => s.execute(`const ed = document.querySelector('#editor-' + arguments[0] + ' .monaco-editor');
    return !!ed.querySelector('.selected-text') || (arguments[1] && [...ed.querySelectorAll('.view-line')].every((l) => l.textContent === ''))`,
  [pane, orEmpty]), { what: `the ${pane} pane selected` })
}

// Replaces a pane's whole text, as a paste over a selection would. A pane's editor that was just created (a new
// project, a file) shows its lines a moment before it takes insertions, and drops one sent meanwhile: until the
// pane shows the change, the whole replacement is made again, which one already made leaves as it is. What the
// pane shows is its drawn lines (wrapped, and only those in view): any change of them shows it took the insertion.
export async function replacePane(s, pane, text) {
  const flat = (t) => t.replace(/\s+/g, '')
  await waitFor(async () => {
    await clickEditor(s, pane)
    await pressWithControl(s, 'a')
    // The keys reach the page by another way than scripts do, and on a busy machine the insertion could come
    // first: it waits until the pane shows the selection (or holds nothing to select).
    await waitForSelection(s, pane, { orEmpty: true })
    const before = await paneText(s, pane)
    await s.execute("window.dispatchEvent(new CustomEvent('quorvell-insert', { detail: { pane: arguments[0], text: arguments[1] } }))", [pane, text])
    return waitFor(async () => {
      const now = await paneText(s, pane)
      return now !== before || flat(now) === flat(text)
    }, { timeoutMs: 5000 }).then(() => true, () => false)
  }, { ...LONG, what: `the ${pane} pane to take the text` })
}


// Types with real keys into a pane's editor, through the X server, as a user does.
export async function typeInto(d, s, win, pane, text) {
  await clickEditor(s, pane)
  if (d.backend === 'wayland') return d.typeText(win, text)
  await run('xdotool', ['windowfocus', '--sync', win], { env: d.env })
  await run('xdotool', ['type', '--delay', '20', '--window', win, text], { env: d.env, timeout: 60000 })
}

// The whole screen, written to test-output/ for a person to look at.
export async function screenshot(d, name) {
  await mkdir('test-output', { recursive: true })
  if (d.backend === 'wayland') return d.shoot(`test-output/${name}`)
  await run('import', ['-window', 'root', `test-output/${name}`], { env: d.env, timeout: 60000 })
}

// Every colour the pixel takes, in order, read as fast as the X server answers.
export function watchPixel(d, point) {
  const child = spawn('python3', [join(dirname(fileURLToPath(import.meta.url)), 'pixel_watch.py'), String(point.x), String(point.y)], {
    env: d.env,
    stdio: ['pipe', 'pipe', 'inherit'],
  })
  const colours = []
  let ready
  const started = new Promise((ok) => (ready = ok))
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') return ready()
    colours.push(line.split(' ').map(Number))
  })
  const ended = new Promise((ok) => child.on('exit', ok))
  const failed = new Promise((_, no) => child.on('exit', (code) => no(new Error(`the pixel watch ended (${code})`))))
  failed.catch(() => {})
  return {
    colours,
    started: Promise.race([started, failed]),
    stop: () => (child.stdin.end(), ended),
  }
}
