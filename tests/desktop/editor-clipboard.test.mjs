// The editors and the system clipboard in the real program: typing and clicking leave the clipboard alone (on
// this engine the editor would otherwise start a clipboard write at every keystroke, which costs the typing
// milliseconds each).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor } from './harness.mjs'
import { openProgram, paneText, replacePane, typeInto } from './preview-support.mjs'

test('typing and clicking in an editor start no clipboard write', async (t) => {
  const { d, s, win } = await openProgram(t)
  await s.execute(`window.qpClipboardWrites = 0;
    const write = navigator.clipboard.write.bind(navigator.clipboard);
    navigator.clipboard.write = (...args) => { window.qpClipboardWrites += 1; return write(...args); };`)
  await replacePane(s, 'css', '')
  await typeInto(d, s, win, 'css', 'qp-copied')
  await waitFor(async () => (await paneText(s, 'css')).includes('qp-copied'), { what: 'the typed text in the CSS pane' })
  assert.equal(await s.execute('return window.qpClipboardWrites'), 0, 'clipboard writes started by clicks and keys')
})
