// The editors and the system clipboard in the real program: typing and clicking leave the clipboard alone (on
// this engine the editor would otherwise start a clipboard write at every keystroke, which costs the typing
// milliseconds each), and copy and paste with the keys still go through it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor } from './harness.mjs'
import { openProgram, paneText, replacePane, typeInto } from './preview-support.mjs'
import { press } from './ui-support.mjs'

test('typing and clicking in an editor start no clipboard write, and copy and paste between panes work', async (t) => {
  const { d, s, win } = await openProgram(t)
  await s.execute(`window.qpClipboardWrites = 0;
    const write = navigator.clipboard.write.bind(navigator.clipboard);
    navigator.clipboard.write = (...args) => { window.qpClipboardWrites += 1; return write(...args); };`)
  const writes = () => s.execute('return window.qpClipboardWrites')

  await replacePane(s, 'css', '')
  await typeInto(d, s, win, 'css', 'qp-copied')
  await waitFor(async () => (await paneText(s, 'css')).includes('qp-copied'), { what: 'the typed text in the CSS pane' })
  assert.equal(await writes(), 0, 'clipboard writes started by clicks and keys')

  await press(d, win, 'ctrl+a')
  await press(d, win, 'ctrl+c')
  await replacePane(s, 'js', '')
  await typeInto(d, s, win, 'js', '// ')
  await press(d, win, 'ctrl+v')
  // Pasted into a comment, which formatting on paste leaves alone; the pane's own late formatting may take the
  // blank after the slashes.
  let held = ''
  await waitFor(async () => /^\/\/ ?qp-copied$/m.test((held = await paneText(s, 'js'))), { what: 'the pasted text in the JS pane' })
    .catch((e) => assert.fail(`${e.message}; the JS pane held ${JSON.stringify(held)}`))
  assert.equal(await writes(), 0, 'clipboard writes started by clicks and keys')
})
