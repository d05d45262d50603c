// Script dialogs with texts of any size, from a frame that a relaxed page appended, in the real program: the host
// takes each dialog's text only within the console's entry bound, the line shows how much was left out, and the
// editor keeps answering.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { clickButtonStartingWith } from './ui-support.mjs'
import { withDesktop } from './harness.mjs'
import { consoleRows, openConsole, replacePane, rowMatching } from './preview-support.mjs'

const ENTRY_CHARS = 8192
const COUNT = 20
// Far past the entry bound, yet small enough that a loaded machine answers the preview's watchdog between two.
const SIZE = 4 << 20
const BIG = 32 << 20

test('relaxed: alerts and prompts of 4 MiB from an appended frame reach the console shortened, and the editor answers', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await clickButtonStartingWith(s, 'Sandbox')
    await openConsole(s)
    await replacePane(s, 'js', [
      "const f = document.createElement('iframe'); document.body.appendChild(f);",
      'const w = f.contentWindow;',
      `const big = 'x'.repeat(${SIZE});`,
      `let n = 0;`,
      '(function run() {',
      "  if (n % 2) w.prompt(big + 'p' + n, big); else w.alert(big + 'a' + n);",
      `  if (++n < ${COUNT}) setTimeout(run, 20); else console.log('after the dialogs');`,
      '})();',
    ].join('\n'))
    await rowMatching(s, /^after the dialogs$/, 'the line after the dialogs', { timeoutMs: 300000 })
    assert.equal(await s.execute('return 1 + 1'), 2)
    const rows = (await consoleRows(s)).filter((row) => /^\[(Alert|Prompt)\]/.test(row))
    assert.equal(rows.length, COUNT)
    rows.forEach((row, n) => {
      const m = row.match(/^\[(Alert|Prompt)\] (x+)\u2026 \[(\d+) more characters\]$/)
      assert.ok(m, `row ${n}: ${row.slice(0, 80)}…${row.slice(-80)}`)
      assert.equal(m[1], n % 2 ? 'Prompt' : 'Alert')
      assert.ok(row.length <= ENTRY_CHARS, `row ${n} has ${row.length} characters`)
      // What was left out: the rest of the text, its mark and its number included.
      assert.equal(m[2].length + Number(m[3]), SIZE + `${n % 2 ? 'p' : 'a'}${n}`.length)
    })
  })
})

// Texts of 32 MiB, one dialog of each kind: with the whole texts in the host's messages to the preview, none of
// the lines reached the console.
test('relaxed: an alert, a confirm and a prompt of 32 MiB from an appended frame each reach the console shortened', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await clickButtonStartingWith(s, 'Sandbox')
    await openConsole(s)
    const kinds = [['Alert', 'w.alert(big + n)'], ['Confirm', 'w.confirm(big + n)'], ['Prompt', 'w.prompt(big + n, big)']]
    await replacePane(s, 'js', [
      "const f = document.createElement('iframe'); document.body.appendChild(f);",
      'const w = f.contentWindow;',
      `const big = 'x'.repeat(${BIG});`,
      `const kinds = [${kinds.map(([, call]) => `(n) => ${call}`).join(', ')}];`,
      'let n = 0;',
      // Once the preview has settled on this document, so that its lines are this document's.
      'setTimeout(function run() {',
      '  kinds[n](n);',
      "  if (++n < kinds.length) setTimeout(run, 20); else console.log('after the dialogs');",
      '}, 1000);',
    ].join('\n'))
    await rowMatching(s, /^after the dialogs$/, 'the line after the dialogs', { timeoutMs: 120000 })
    const rows = (await consoleRows(s)).filter((row) => /^\[(Alert|Confirm|Prompt)\]/.test(row))
    assert.equal(rows.length, kinds.length, 'a line for each dialog')
    rows.forEach((row, n) => {
      const m = row.match(/^\[(Alert|Confirm|Prompt)\] (x+)\u2026 \[(\d+) more characters\]$/)
      assert.ok(m, `row ${n}: ${row.slice(0, 80)}…${row.slice(-80)}`)
      assert.equal(m[1], kinds[n][0])
      assert.ok(row.length <= ENTRY_CHARS, `row ${n} has ${row.length} characters`)
      assert.equal(m[2].length + Number(m[3]), BIG + String(n).length)
    })
  })
})
