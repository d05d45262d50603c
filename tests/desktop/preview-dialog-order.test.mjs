// Lines of the script dialogs the host answers for a frame a relaxed page appended, in the real program: however
// large their texts, and also while the preview is still taking over the new document, each stands before the
// line the page logs after it, in every document of a run.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { withDesktop } from './harness.mjs'
import { clickButtonStartingWith } from './ui-support.mjs'
import { consoleRows, openConsole, replacePane, rowMatching } from './preview-support.mjs'

const ROUNDS = [
  ['small texts', 8],
  ['texts of 32 MiB', 32 << 20],
]
const KINDS = [['Alert', 'w.alert(t)'], ['Confirm', 'w.confirm(t)'], ['Prompt', 'w.prompt(t, t)']]

test('relaxed: dialog lines of a frame, small and of 32 MiB, come before the later line in each new document', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await clickButtonStartingWith(s, 'Sandbox')
    await openConsole(s)
    for (const [round, [what, size]] of ROUNDS.flatMap((row) => [row, row]).entries()) {
      const done = `round ${round} after`
      // At once as the document starts: no wait for the preview to settle on it.
      await replacePane(s, 'js', [
        "const f = document.createElement('iframe'); document.body.appendChild(f);",
        'const w = f.contentWindow;',
        `const t = 'r${round}-' + 'x'.repeat(${size});`,
        ...KINDS.map(([, call]) => `${call};`),
        `console.log('${done}');`,
      ].join('\n'))
      await rowMatching(s, new RegExp(`^${done}$`), `${what}: the line after the dialogs`, { timeoutMs: 120000 })
      // Late lines would land after the page's one.
      await new Promise((ok) => setTimeout(ok, 500))
      const rows = (await consoleRows(s)).filter((row) => row === done || row.includes(` r${round}-`))
      const seen = rows.map((row) => (row === done ? row : (row.match(/^\[\w+\] r\d+-/) ?? [row.slice(0, 40)])[0]))
      assert.deepEqual(seen, [...KINDS.map(([kind]) => `[${kind}] r${round}-`), done], what)
    }
  })
})
