// Helpers of the desktop tests that act as a user does: real keys, the GTK file chooser, and the editors' text.
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { pageListens, waitFor } from './harness.mjs'

const run = promisify(execFile)

// The program driven over WebDriver, once its editors show, and its window.
export async function startWithEditors(t, options = {}) {
  const s = await t.webdriver(options)
  await pageListens(s)
  const win = await t.findWindow('Tovrin Quillpane.*', 60000)
  return { s, win }
}

// Real key events (XTEST) on the focused window; GTK ignores synthetic ones for accelerators.
export async function press(t, win, keys) {
  await run('xdotool', ['windowfocus', '--sync', win], { env: t.env })
  await run('xdotool', ['key', '--clearmodifiers', keys], { env: t.env })
}
export async function type(t, win, text) {
  await run('xdotool', ['windowfocus', '--sync', win], { env: t.env })
  await run('xdotool', ['type', text], { env: t.env })
}

export async function windowGone(t, name, timeoutMs = 60000) {
  await waitFor(
    async () => {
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
