// The editors and the system clipboard in the real program: typing and clicking leave the clipboard alone (on
// this engine the editor would otherwise start a clipboard write at every keystroke, which costs the typing
// milliseconds each), and copy and paste with the keys still go through it.
import assert from 'node:assert/strict'
import { waitFor } from './harness.mjs'
import { openProgram, replacePane, typeInto, waitForSelection } from './preview-support.mjs'
import { onEachBackend, paneShows, press } from './ui-support.mjs'

// X keys and WebDriver's clicks and scripts reach the page by different ways and can pass each other on a busy
// machine, so each step waits for what it did before the next one starts.
onEachBackend('typing and clicking in an editor start no clipboard write, and copy and paste between panes work', async (t, backend) => {
  const { d, s, win } = await openProgram(t, { backend })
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
  await replacePane(s, 'js', '')
  await typeInto(d, s, win, 'js', '// ')
  await paneShows(s, 'js', '// ')
  await press(d, win, 'ctrl+v')
  await paneShows(s, 'js', '// qp-copied')
  assert.equal(await writes(), 0, 'clipboard writes started by clicks and keys')
})
