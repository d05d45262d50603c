// The editors and the system clipboard in the real program: typing and clicking leave the clipboard alone (on
// this engine the editor would otherwise start a clipboard write at every keystroke, which costs the typing
// milliseconds each), copy and paste with the keys still go through it, and what another program holds pastes.
import assert from 'node:assert/strict'
import { run, waitFor, withDesktop } from './harness.mjs'
import { clickScreen, replacePane, screenPoint, typeInto, waitForSelection } from './preview-support.mjs'
import { holdSelection, onEachBackend, paneShows, press, selectionText } from './ui-support.mjs'

// X keys and WebDriver's clicks and scripts reach the page by different ways and can pass each other on a busy
// machine, so each step waits for what it did before the next one starts.
onEachBackend('typing and clicking in an editor start no clipboard write, and copy and paste between panes work', async (_, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    await s.execute(`window.qpClipboardWrites = 0;
      const write = navigator.clipboard.write.bind(navigator.clipboard);
      navigator.clipboard.write = (...args) => { window.qpClipboardWrites += 1; return write(...args); };
      window.qpCopies = 0;
      document.addEventListener('copy', () => { window.qpCopies += 1 }, true);`)
    const writes = () => s.execute('return window.qpClipboardWrites')

    await replacePane(s, 'css', '')
    await typeInto(d, s, win, 'css', 'qp-copied')
    await paneShows(s, 'css', 'qp-copied')
    assert.equal(await writes(), 0, 'clipboard writes started by clicks and keys')

    await press(d, win, 'ctrl+a')
    await waitForSelection(s, 'css')
    await press(d, win, 'ctrl+c')
    await waitFor(() => s.execute('return window.qpCopies === 1'), { what: 'the copy' })
    // Other programs get it too.
    await waitFor(async () => (await selectionText(d, 'clipboard')) === 'qp-copied', { what: 'the copied text on the clipboard' })
    await replacePane(s, 'js', '')
    await typeInto(d, s, win, 'js', '// ')
    await paneShows(s, 'js', '// ')
    await press(d, win, 'ctrl+v')
    await paneShows(s, 'js', '// qp-copied')
    assert.equal(await writes(), 0, 'clipboard writes started by clicks and keys')
  })
})

// A point inside a pane's first line, on the X screen.
async function linePoint(d, s, win, pane) {
  const p = await s.execute(`const ed = document.querySelector('#editor-' + arguments[0] + ' .monaco-editor')
    const e = ed.getBoundingClientRect(), l = ed.querySelector('.view-lines').getBoundingClientRect()
    return { x: Math.max(e.left, l.left) + 20, y: e.top + 20 }`, [pane])
  return screenPoint(d, s, win, p.x, p.y)
}

// Every pane with every way of pasting; the text comes from the GTK helper or from xclip, by turns, and on
// Wayland from wl-copy (the middle click's PRIMARY is X11's). Each text is one word, which the JS pane's
// formatting leaves as it is.
const WAYS = { x11: ['ctrl+v', 'shift+Insert', 'middle click'], wayland: ['ctrl+v', 'shift+Insert'] }
const HOLDERS = { x11: ['gtk', 'xclip'], wayland: ['wl-copy'] }
const pastes = (backend) => ['html', 'css', 'js'].flatMap((pane, i) =>
  WAYS[backend].map((way, j) => ({ pane, way, holder: HOLDERS[backend][(i + j) % HOLDERS[backend].length] })))

onEachBackend('text that another program holds pastes into each editor with Ctrl+V, Shift+Insert and (on X11) a middle click', async (_, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    const failed = []
    for (const { pane, way, holder } of pastes(backend)) {
      const text = `qp_${holder.replace(/\W/g, '')}_${way.replace(/\W/g, '')}_${pane}`
      await replacePane(s, pane, '')
      await paneShows(s, pane, '')
      // A click that leaves no selection, so the editor owns no selection when the other program takes it.
      const point = await linePoint(d, s, win, pane)
      await clickScreen(d, point)
      const owner = await holdSelection(d, holder, way === 'middle click' ? 'primary' : 'clipboard', text)
      try {
        if (way === 'middle click')
          await run('xdotool', ['mousemove', '--sync', String(point.x), String(point.y), 'click', '2'], { env: d.env, timeout: 60000 })
        else
          await press(d, win, way)
        await paneShows(s, pane, text, { timeoutMs: 10000 }).catch((e) => failed.push(`${way} from ${holder} into ${pane}: ${e.message}`))
      } finally {
        owner.kill()
      }
    }
    assert.deepEqual(failed, [])
  })
})
