// Helpers of the desktop tests that act as a user does: real keys, the GTK file chooser, the page's buttons,
// and the editors' text.
import { spawn } from 'node:child_process'
import { dirname, join } from 'node:path'
import { test } from 'node:test'
import { fileURLToPath } from 'node:url'
import { run, waitFor } from './harness.mjs'

// A test as rows of its own on each display: X11 (Xvfb) under the test's name, and a Wayland compositor.
export function onEachBackend(name, fn) {
  for (const backend of ['x11', 'wayland']) test(backend === 'x11' ? name : `${name}, on Wayland`, (t) => fn(t, backend))
}

// Real key events (XTEST) on the focused window; GTK ignores synthetic ones for accelerators.
export async function press(t, win, keys) {
  if (t.backend === 'wayland') return t.key(win, keys)
  await run('xdotool', ['windowfocus', '--sync', win], { env: t.env })
  await run('xdotool', ['key', '--clearmodifiers', keys], { env: t.env })
}
// Real key presses one after another, each given time to take effect: F10 opens the menu bar on File, Left
// wraps round to Help with no item highlighted, and then Down highlights its first item, Up (wrapping) its last.
export async function menuKeys(t, win, ...keys) {
  for (const key of keys) {
    await press(t, win, key)
    await new Promise((ok) => setTimeout(ok, 300))
  }
}
export async function type(t, win, text) {
  if (t.backend === 'wayland') return t.typeText(win, text)
  await run('xdotool', ['windowfocus', '--sync', win], { env: t.env })
  await run('xdotool', ['type', text], { env: t.env })
}

export async function windowGone(t, name, timeoutMs = 60000) {
  await waitFor(
    async () => {
      if (t.backend === 'wayland') return t.findWindow(`^${name}$`, 0).then(() => false, () => true)
      const r = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { env: t.env }).catch((e) => e)
      return r.code === 1
    },
    { timeoutMs, what: `window "${name}" to close` },
  )
}

// Types a full path into a GTK file chooser and accepts it. The chooser's inline completion can race a busy
// machine's typing, so the path is typed again (whole, over the entry's text) until the chooser closes.
export async function choosePath(t, title, path, openEntry) {
  const dialog = await t.findWindow(title, 60000)
  await waitFor(
    async () => {
      if (openEntry) await press(t, dialog, openEntry)
      await press(t, dialog, 'ctrl+a')
      await type(t, dialog, path)
      await press(t, dialog, 'Return')
      return windowGone(t, title, 15000).then(() => true, () => false)
    },
    { timeoutMs: 90000, what: `the ${title} chooser to take ${path}` },
  )
}

// The pane's lines in order, from their text content (the rendered text can gain layout white space).
// Colours are avoided in the fixtures: the editor draws a colour swatch as one more space.
export const paneText = (s, pane) =>
  s.execute(
    `return [...document.querySelectorAll('#editor-' + arguments[0] + ' .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => line.textContent.replace(/\\u00a0/g, ' ')).join('\\n')`,
    [pane],
  )

// Waits for a pane to hold exactly `text` (editors remount on a new document, so text shows a moment late);
// a failure says what the pane held.
export async function paneShows(s, pane, text, bounds = {}) {
  let held = ''
  await waitFor(async () => (held = await paneText(s, pane)) === text, { ...bounds, what: `${JSON.stringify(text)} in the ${pane} pane` })
    .catch((e) => {
      throw new Error(`${e.message}; the pane held ${JSON.stringify(held)}`)
    })
}

export const pageText = (s) => s.execute('return document.body.innerText')

// Asks to close the window, as a window manager's close button does, and waits for the page's save prompt.
export async function closeToPrompt(t, s, win) {
  await t.requestClose(win)
  await waitFor(async () => (await pageText(s)).includes('Save changes?'), { what: 'the close prompt' })
}

// Clicks the page's button whose whole text is `label`.
export const clickButtonLabelled = (s, label) =>
  s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]).click()', [label])

// Clicks the page's first button whose text starts with `prefix`: one that carries a count or a mark after
// its name ("Libs2", "Console3").
export const clickButtonStartingWith = (s, prefix) =>
  s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(arguments[0])).click()", [prefix])

// The text of a selection ('clipboard' or 'primary') as another program reads it: xclip on X11, wl-paste on
// Wayland ('' for none).
export function selectionText(t, selection) {
  const [cmd, args] = t.backend === 'wayland'
    ? ['wl-paste', ['--no-newline', ...(selection === 'primary' ? ['--primary'] : [])]]
    : ['xclip', ['-o', '-selection', selection]]
  return run(cmd, args, { env: t.env, timeout: 10000 }).then((r) => r.stdout, () => '')
}

// Another program holds the selection ('clipboard' or 'primary') with `text`, as after a copy there: the GTK
// helper clipboard_owner.py (`holder` 'gtk'), xclip ('xclip') or on Wayland wl-copy ('wl-copy'), the last two
// kept in the foreground so they can be ended. Resolves with the holder's process once the selection answers
// with the text; the caller ends it.
export async function holdSelection(t, holder, selection, text) {
  const child = holder === 'gtk'
    ? spawn('/usr/bin/python3', [join(dirname(fileURLToPath(import.meta.url)), 'clipboard_owner.py'), selection, text],
      { env: t.env, stdio: 'ignore' })
    : holder === 'wl-copy'
      ? spawn('wl-copy', ['--foreground', ...(selection === 'primary' ? ['--primary'] : [])], { env: t.env, stdio: ['pipe', 'ignore', 'ignore'] })
      : spawn('xclip', ['-quiet', '-selection', selection, '-i'], { env: t.env, stdio: ['pipe', 'ignore', 'ignore'] })
  if (holder !== 'gtk') child.stdin.end(text)
  try {
    await waitFor(async () => (await selectionText(t, selection)) === text, { what: `${holder} to hold the ${selection} selection` })
  } catch (e) {
    child.kill()
    throw e
  }
  return child
}

// A real mouse drag on the screen from one point to another, in small steps as a hand moves (xdotool on X11,
// the seat's pointer on Wayland).
export async function dragWithMouse(t, from, to, { button = 1, steps = 10 } = {}) {
  const x = (args) => run('xdotool', args, { env: t.env, timeout: 60000 })
  const move = (px, py) => (t.backend === 'wayland' ? t.mouseMove({ x: px, y: py }) : x(['mousemove', '--sync', String(px), String(py)]))
  const press = (down) => (t.backend === 'wayland' ? t.mouseButton(button, down) : x([down ? 'mousedown' : 'mouseup', String(button)]))
  await move(from.x, from.y)
  await press(true)
  for (let i = 1; i <= steps; i++) {
    await move(Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps))
    await new Promise((ok) => setTimeout(ok, 100))
  }
  // The hand rests over the target a moment, so the view has answered the drag's last move before the drop.
  for (const dx of [1, 0]) {
    await move(Math.round(to.x + dx), Math.round(to.y))
    await new Promise((ok) => setTimeout(ok, 400))
  }
  await press(false)
}
