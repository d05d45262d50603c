// Drags that end on the window, in the real program: a file from another program's drag is admitted to the file
// access and changes no pane's text; a drag that starts in the program (a page's drag in the preview) admits no
// path, whatever it offers.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { writeFile } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { waitFor, withDesktop } from './harness.mjs'
import { replacePane, screenPoint, slotRect } from './preview-support.mjs'
import { dragWithMouse, onEachBackend, paneText } from './ui-support.mjs'

const readable = async (s, path) => (await s.invoke('plugin:fs|read_text_file', { path })).ok
const unsaved = (s) => s.execute('return !!document.querySelector(\'[title="Unsaved changes"]\')')

// Records, in the app page, every drop that reaches it and the addresses it offered.
const RECORD_DROPS = `window.__drops = []
  window.addEventListener('drop', (e) => window.__drops.push(e.dataTransfer.getData('text/uri-list')), true)`

// A point inside a pane's text, `line` lines down, on the X screen.
async function textPoint(d, s, win, pane, { line = 0, column = 0 } = {}) {
  const p = await s.execute(`const ed = document.querySelector('#editor-' + arguments[0] + ' .monaco-editor')
    const e = ed.getBoundingClientRect(), l = ed.querySelector('.view-lines').getBoundingClientRect()
    const h = ed.querySelector('.view-line')?.getBoundingClientRect().height || 20
    const span = ed.querySelector('.view-line span span'), w = span?.getBoundingClientRect()
    const char = w && w.width > 0 && span.textContent.length ? w.width / span.textContent.length : 9
    return { x: Math.max(e.left, l.left) + 4 + char * arguments[2], y: l.top + h * arguments[1] + h / 2 }`, [pane, line, column])
  return screenPoint(d, s, win, p.x, p.y)
}

// The formats another program's drag offers. WebKit asks for each it knows in an order of its own, the address
// list in the middle; the files are those of the text/uri-list reply, whatever comes after it.
const SOURCES = [
  { name: 'a file manager', targets: null },
  { name: 'a program offering the addresses, text and markup', targets: ['text/uri-list', 'text/plain;charset=utf-8', 'text/html'] },
  {
    name: 'a web view offering the addresses first and its own formats after',
    targets: ['text/uri-list', '_NETSCAPE_URL', 'text/plain;charset=utf-8', 'text/html', 'application/vnd.webkitgtk.smartpaste',
      'org.webkitgtk.WebKit.custom-pasteboard-data'],
  },
]

for (const { name, targets } of SOURCES) onEachBackend(`a file dragged from ${name} onto an editor is admitted and changes no pane's text`, async (t, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    const dropped = join(d.home, 'dropped.html')
    await writeFile(dropped, '<p>dropped</p>')
    await s.execute(RECORD_DROPS)
    // The drag's source first: a tiling compositor gives it half the screen, and the panes wrap their lines anew.
    const helper = join(dirname(fileURLToPath(import.meta.url)), 'drag_source.py')
    const source = spawn('/usr/bin/python3', [helper, ...(targets ? [`--targets=${targets.join(',')}`] : []), dropped],
      { env: d.env, stdio: 'ignore' })
    t.after(() => source.kill())
    const from = await d.windowInfo(await d.findWindow('drag source', 60000))
    // The welcome project, once every pane has drawn it.
    const texts = async () => ({ html: await paneText(s, 'html'), css: await paneText(s, 'css'), js: await paneText(s, 'js') })
    let before
    await waitFor(async () => (await paneText(s, 'html')).endsWith('</div>'), { what: 'the welcome project in the panes' })
    await new Promise((ok) => setTimeout(ok, 1000))
    before = await texts()
    assert.equal(await unsaved(s), false)

    await dragWithMouse(d, { x: from.x + from.width / 2, y: from.y + from.height / 2 }, await textPoint(d, s, win, 'html', { line: 1 }))
    await waitFor(() => readable(s, dropped), { what: 'the dropped file to become readable' })
    assert.equal((await s.execute('return window.__drops')).length, 1, 'the drop reached the app page')
    // The editor would have put its text in at the drop; a moment later it still holds what it held.
    await new Promise((ok) => setTimeout(ok, 1500))
    assert.deepEqual(await texts(), before)
    assert.equal(await unsaved(s), false, 'the project is not marked unsaved')
  })
})

onEachBackend('a drag started in the preview admits no path, even a file or a folder the page offers', async (_, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    const secret = join(d.home, 'secret.txt')
    await writeFile(secret, 'secret')
    const page = `<div id="d" draggable="true" style="width:400px;height:300px;background:#c33">drag me</div>
<script>d.addEventListener('dragstart', (e) => {
  e.dataTransfer.setData('text/uri-list', ${JSON.stringify(`file://${secret}\r\nfile:///etc/`)})
  e.dataTransfer.setData('text/plain', ${JSON.stringify(`file://${secret}`)})
})</script>`
    await replacePane(s, 'html', page)
    await s.execute(RECORD_DROPS)
    const slot = await slotRect(s)
    // The welcome styles centre the page's box in the preview, once it has loaded the page.
    await new Promise((ok) => setTimeout(ok, 3000))
    const start = await screenPoint(d, s, win, slot.x + slot.width / 2, slot.y + slot.height / 2)
    await dragWithMouse(d, start, await textPoint(d, s, win, 'css'), { steps: 15 })
    await waitFor(async () => (await s.execute('return window.__drops')).length > 0, { what: 'the preview\'s drag to arrive on the app view' })
    // The page reads no address of another origin's drag; the host saw the drag's own data.
    assert.equal((await s.execute('return window.__drops')).length, 1)
    await new Promise((ok) => setTimeout(ok, 1000))
    assert.equal(await readable(s, secret), false, 'the offered path was admitted')
    assert.equal(await readable(s, '/etc/passwd'), false, 'the offered folder was admitted')
  })
})
