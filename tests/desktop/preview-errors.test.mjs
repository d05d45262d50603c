// Errors of the user's code in the real program reach the console panel with the engine's own message and the
// line in the whole preview document, in both sandbox modes, as the browser edition shows them.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { clickButtonStartingWith } from './ui-support.mjs'
import { withDesktop } from './harness.mjs'
import { consoleRows, openConsole, replacePane, rowMatching } from './preview-support.mjs'

// With the CSS and the HTML one (empty) line each, the script's first line is line 43 of the document.
const SCRIPT = [
  'setTimeout(() => { qpUndefinedCall() }, 10);',
  "document.addEventListener('click', () => { throw new Error('from a handler') });",
  'setTimeout(() => document.body.click(), 50);',
  // Nothing listens for rejections that no one handles: they reach no entry, in either edition.
  "Promise.reject(new Error('never forwarded'));",
  "setTimeout(() => console.log('after the errors'), 600);",
  "throw new TypeError('at top level');",
].join('\n')

const EXPECTED = [
  '[Runtime Error] TypeError: at top level',
  "[Error] ReferenceError: Can't find variable: qpUndefinedCall (line 43)",
  '[Error] Error: from a handler (line 44)',
  'after the errors',
]

for (const mode of ['strict', 'relaxed']) {
  test(`${mode}: uncaught errors at top level, in a timer and in a handler show their message and document line`, async () => {
    await withDesktop({}, async (d) => {
      const { s } = await d.startWithEditors()
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      await openConsole(s)
      await replacePane(s, 'css', '')
      await replacePane(s, 'html', '')
      await replacePane(s, 'js', SCRIPT)
      await rowMatching(s, /^after the errors$/, 'the line after the errors')
      const rows = await consoleRows(s)
      assert.deepEqual(rows.slice(rows.lastIndexOf(EXPECTED[0])), EXPECTED)
    })
  })
}
