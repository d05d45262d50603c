// What the engine would do for a page on its own, asked for by the user's page in the real program: no native
// window or dialog over the editor, no console text the app page cannot take in a frame, no activation the user
// gave the app, and no more than one address opened outside per gesture the user gave the preview.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir, readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { run, waitFor, withDesktop } from './harness.mjs'
import { clickButtonStartingWith, closeToPrompt, paneText } from './ui-support.mjs'
import {
  LONG, clickScreen, consoleRows, openConsole, replacePane, rowMatching, screenPoint, slotRect, typeInto,
} from './preview-support.mjs'

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))
const clear = (s) => s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Clear').click()")

// The program's mapped windows: a dialog of its own is one more.
async function programWindows(d, win) {
  const pid = await d.windowPid(win)
  const out = await d.x('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => '')
  return out.trim().split('\n').filter(Boolean).length
}

// Where the sandbox lets the page reach a fresh frame (relaxed), the frame's dialogs are the engine's own, past
// the capture script, and the host answers them as the capture script would; a strict document cannot reach
// one, and its own dialogs are the capture script's.
const DIALOG_LINES = ['[Prompt] qp-question', 'prompt gave null', '[Confirm] qp-sure', 'confirm gave false', '[Alert] qp-alert', 'after']
const DIALOG_MODES = [
  ['relaxed', ['before', 'dialogs of the frame', ...DIALOG_LINES]],
  ['strict', ['before', 'dialogs of the document', ...DIALOG_LINES]],
]

for (const [mode, lines] of DIALOG_MODES) {
  test(`${mode}: print requests and script dialogs, in the page or a frame of it, open no window; the editor takes keys and the close`, async () => {
    await withDesktop({}, async (d) => {
      const { s, win } = await d.startWithEditors()
      const windows = await programWindows(d, win)
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      await openConsole(s)
      await replacePane(s, 'js', [
        "console.log('before');",
        "const f = document.createElement('iframe'); document.body.appendChild(f);",
        "let w = window; try { f.contentWindow.document; w = f.contentWindow; } catch (e) {}",
        "console.log(w === window ? 'dialogs of the document' : 'dialogs of the frame');",
        "console.log('prompt gave ' + w.prompt('qp-question', 'qp-default'));",
        "console.log('confirm gave ' + w.confirm('qp-sure'));",
        "w.alert('qp-alert');",
        "console.log('after');",
        'setInterval(function () { window.print(); w.print(); }, 200);',
      ].join('\n'))
      await rowMatching(s, /^after$/, 'the line after the dialogs')
      const rows = await consoleRows(s)
      const from = rows.indexOf('before')
      assert.deepEqual(rows.slice(from, from + lines.length), lines)
      await sleep(1500)
      assert.equal(await programWindows(d, win), windows, 'a window of the page opened over the editor')

      await typeInto(d, s, win, 'css', '/* keys */')
      await waitFor(async () => (await paneText(s, 'css')).includes('/* keys */'), { ...LONG, what: 'real keys in the editor' })
      await closeToPrompt(d, s, win)
      assert.equal(await programWindows(d, win), windows, 'a window of the page opened over the editor')
    })
  })
}

test('console text of any size: the app page keeps answering and the panel holds shortened lines', async (t) => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await openConsole(s)
    // Through the capture and posted straight to the host page as forged messages, 1 MiB each; in runs, so the
    // page keeps answering the host between them.
    await replacePane(s, 'js', [
      "var big = 'x'.repeat(1 << 20), n = 0;",
      '(function run() {',
      "  for (var k = 0; k < 10; k++, n++) { console.log(big + n); parent.postMessage({ type: 'quorvell-console', method: 'log', args: [big, big] }, '*'); }",
      "  if (n < 100) setTimeout(run, 0); else console.log('small after');",
      '})();',
    ].join('\n'))
    await rowMatching(s, /^small after$/, 'the line after the flood', { timeoutMs: 120000 })
    const started = Date.now()
    assert.equal(await s.execute('return 1 + 1'), 2)
    t.diagnostic(`app page answered in ${Date.now() - started} ms`)
    const rows = await consoleRows(s)
    assert.ok(rows.length <= 200, `${rows.length} rows`)
    const long = rows.filter((row) => row.startsWith('xxx'))
    assert.ok(long.length > 0, 'long lines show, shortened')
    for (const row of long) {
      assert.ok(row.length < 20000, `a row of ${row.length} characters`)
      assert.match(row, /… \[\d[\d,]* more characters\]/)
    }
    const total = rows.reduce((n, row) => n + row.length, 0)
    assert.ok(total < 4_000_000, `the panel holds ${total} characters`)
  })
})

// The X selections as another client reads them.
const SELECTIONS = `
import gi, sys
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk
for name in (Gdk.SELECTION_CLIPBOARD, Gdk.SELECTION_PRIMARY):
    print(repr(Gtk.Clipboard.get(name).wait_for_text()))
`
const selections = async (d) => (await run('/usr/bin/python3', ['-c', SELECTIONS], { env: d.env, timeout: 30000 })).stdout

// A page that is one button over the whole preview, running `script`; returns where to click it on the screen.
async function buttonPage(d, s, win, script) {
  await openConsole(s)
  await replacePane(s, 'css', 'html, body { margin: 0; height: 100%; } button { position: fixed; inset: 0; }')
  await replacePane(s, 'html', '<button id="button">button</button>')
  await replacePane(s, 'js', script.join('\n'))
  const area = await slotRect(s)
  return screenPoint(d, s, win, area.x + area.width / 2, area.y + area.height / 2)
}

for (const mode of ['strict', 'relaxed']) {
  test(`${mode}: a document never writes the clipboard with the user's activation of the app; a click in the preview may`, async () => {
    await withDesktop({}, async (d) => {
      const { s, win } = await d.startWithEditors()
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      const button = await buttonPage(d, s, win, [
        "document.addEventListener('copy', (e) => { e.clipboardData.setData('text/plain', window.qpText); e.preventDefault(); });",
        "function write(text) { window.qpText = text; const done = document.execCommand('copy'); navigator.clipboard.writeText(text).then(() => console.log('wrote ' + text), () => console.log('refused ' + text + ' ' + done)); }",
        "write('qp-at-start');",
        "document.getElementById('button').addEventListener('click', () => write('qp-clicked'));",
      ])
      await rowMatching(s, /^(wrote|refused) qp-at-start/, 'the first run')
      await clear(s)
      // One real key in the CSS pane runs the document again.
      await typeInto(d, s, win, 'css', ' ')
      await rowMatching(s, /^(wrote|refused) qp-at-start/, 'the run after a key')
      await sleep(500)
      assert.doesNotMatch(await selections(d), /qp-at-start/)
      assert.ok((await consoleRows(s)).some((row) => row.startsWith('refused qp-at-start')))

      await clickScreen(d, button)
      await rowMatching(s, /^wrote qp-clicked$/, 'the write within a click in the preview')
      assert.match(await selections(d), /qp-clicked/)
    })
  })
}

// What the engine would answer with a window of its own, asked for as the document starts and within a click in
// the preview: each is refused, and the program's window stays as it is.
const WINDOW_REQUESTS = [
  ['a file chooser', "const input = document.createElement('input'); input.type = 'file'; document.body.appendChild(input); input.click();"],
  ['a colour chooser', "const input = document.createElement('input'); input.type = 'color'; document.body.appendChild(input); input.click();"],
  ['full screen', "document.documentElement.requestFullscreen().catch(() => {});"],
]

for (const mode of ['strict', 'relaxed']) {
  test(`${mode}: file and colour choosers and full screen, asked for with a click in the preview or without, open no window`, async () => {
    await withDesktop({}, async (d) => {
      const { s, win } = await d.startWithEditors()
      const windows = await programWindows(d, win)
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      const box = await d.windowInfo(win)
      for (const [what, request] of WINDOW_REQUESTS) {
        await openConsole(s)
        await clear(s)
        const button = await buttonPage(d, s, win, [
          `function request() { ${request} }`,
          "request(); console.log('asked at start');",
          "document.getElementById('button').addEventListener('click', () => { request(); console.log('asked in a click'); });",
        ])
        await rowMatching(s, /^asked at start$/, `${what} at start`)
        await clickScreen(d, button)
        await rowMatching(s, /^asked in a click$/, `${what} in a click`)
        await sleep(1500)
        assert.equal(await programWindows(d, win), windows, `${what} opened a window over the editor`)
        assert.deepEqual(await d.windowInfo(win), box, `${what} changed the program's window`)
      }
    })
  })
}

test('one click in the preview opens at most one address outside the program', async () => {
  await withDesktop({}, async (d) => {
    // A browser of its own: it notes each address it is handed.
    const apps = join(d.env.XDG_DATA_HOME, 'applications')
    await mkdir(apps, { recursive: true })
    await writeFile(join(apps, 'qp-browser.desktop'), `[Desktop Entry]\nType=Application\nName=QP Browser\nExec=sh -c 'echo "$1" >> "$HOME/opened.txt"' qp %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n`)
    await mkdir(d.env.XDG_CONFIG_HOME, { recursive: true })
    await writeFile(join(d.env.XDG_CONFIG_HOME, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=qp-browser.desktop\nx-scheme-handler/http=qp-browser.desktop\n')
    const { s, win } = await d.startWithEditors()
    const opened = async () => (await readFile(join(d.home, 'opened.txt'), 'utf8').catch(() => '')).trim().split('\n').filter(Boolean)
    const button = await buttonPage(d, s, win, [
      "document.getElementById('button').addEventListener('click', () => {",
      "  for (let i = 0; i < 30; i++) { const a = document.createElement('a'); a.href = 'https://example.invalid/' + i; document.body.appendChild(a); a.click(); }",
      "  console.log('clicked 30');",
      '});',
      "console.log('links ready');",
    ])
    await rowMatching(s, /^links ready$/, 'the page')
    await clickScreen(d, button)
    await rowMatching(s, /^clicked 30$/, 'the click')
    await waitFor(async () => (await opened()).length > 0, { what: 'the first address opened' })
    await sleep(2000)
    assert.deepEqual(await opened(), ['https://example.invalid/0'])
    // The next click is a gesture of its own.
    await clickScreen(d, button)
    await waitFor(async () => (await opened()).length > 1, { what: 'the address of the second click' })
    await sleep(1500)
    assert.deepEqual(await opened(), ['https://example.invalid/0', 'https://example.invalid/0'])
  })
})

// A link to the page's own place ("index.html") would load the app's own page in a browser's srcdoc frame;
// here the document is served from the preview's origin, and the frame never navigates to the app's pages.
for (const mode of ['strict', 'relaxed']) {
  test(`${mode}: a click on a relative link leaves the preview's page as it is`, async () => {
    await withDesktop({}, async (d) => {
      const { s, win } = await d.startWithEditors()
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      await openConsole(s)
      await replacePane(s, 'css', 'html, body { margin: 0; height: 100%; } a { position: fixed; inset: 0; }')
      await replacePane(s, 'html', '<a id="home" href="index.html">Home</a>')
      await replacePane(s, 'js', "let beats = 0; setInterval(() => console.log('beat ' + ++beats), 250); console.log('page started');")
      await rowMatching(s, /^beat 2$/, 'the page')
      const area = await slotRect(s)
      await clickScreen(d, await screenPoint(d, s, win, area.x + area.width / 2, area.y + area.height / 2))
      const beatsAt = async () => Math.max(0, ...(await consoleRows(s)).map((row) => Number(row.match(/^beat (\d+)$/)?.[1] ?? 0)))
      const before = await beatsAt()
      await sleep(2000)
      assert.ok((await beatsAt()) > before + 3, 'the page runs on after the click')
      assert.equal((await consoleRows(s)).filter((row) => row === 'page started').length, 1, 'and was not loaded again')
    })
  })
}
