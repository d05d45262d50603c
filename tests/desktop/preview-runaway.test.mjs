// A runaway preview in the real program: the user's page loops, recurses or hoards memory in its own web
// process; the editor keeps taking keys, its menus and close flow answer, and the host ends a preview that
// stopped answering and says so in the preview area.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { clickButtonStartingWith, pageText, paneText } from './ui-support.mjs'
import { LONG, consoleRows, openConsole, replacePane, rowMatching, typeInto } from './preview-support.mjs'

const ENDED = 'The preview stopped responding and was ended.'
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

for (const mode of ['strict', 'relaxed']) {
  test(`${mode}: a half-typed loop never stops the editor; the host ends it and it runs again on request`, async () => {
    await withDesktop({}, async (d) => {
      const { s, win } = await d.startWithEditors()
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      await openConsole(s)
      await replacePane(s, 'js', "console.log('before the loop');")
      await rowMatching(s, /^before the loop$/, 'the line before the loop')

      await replacePane(s, 'js', '')
      // The editor closes the brace itself: the half-written loop is complete, and runs 650 ms later.
      await typeInto(d, s, win, 'js', 'let i = 0; while (i < 10) {')
      await waitFor(async () => (await paneText(s, 'js')) === 'let i = 0; while (i < 10) {}', { ...LONG, what: 'the looping script' })
        .catch(async (e) => { throw new Error(`${e.message}: ${JSON.stringify(await paneText(s, 'js'))}`) })
      await sleep(1500)

      // While the page loops: the app page answers, keys land in the editor, menus and the close flow work.
      assert.equal(await s.execute('return 1 + 1'), 2)
      await typeInto(d, s, win, 'html', '<p>typed while it loops</p>')
      await waitFor(async () => (await paneText(s, 'html')).includes('<p>typed while it loops</p>'), { ...LONG, what: 'keys typed during the loop' })
      await clickButtonStartingWith(s, 'Templates')
      await waitFor(async () => (await pageText(s)).includes('Starter Templates'), { what: 'the templates menu' })
      await s.execute("document.querySelector('[data-preview-cover=\"input\"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))")
      await d.requestClose(win)
      await waitFor(async () => (await pageText(s)).includes('Save changes?'), { what: 'the close prompt' })
      await s.execute("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Cancel').click()")

      // The host notices within a few seconds, ends the page and says why; the console keeps what it had.
      await waitFor(async () => (await pageText(s)).includes(ENDED), { ...LONG, what: 'the ended notice' })
      assert.match(await pageText(s), /to run it again/)
      assert.ok((await consoleRows(s)).includes('before the loop'))

      // Changing the code runs the preview again, in a new process.
      await replacePane(s, 'js', "console.log('runs again');")
      await rowMatching(s, /^runs again$/, 'the next document')
      assert.ok(!(await pageText(s)).includes(ENDED))
    })
  })
}

test('loops in timers and handlers and a hoard of memory are ended; a deep recursion is only an error', async (t) => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await openConsole(s)
    const cases = [
      { name: 'a loop at top level', code: 'while (true) {}', ended: ENDED },
      { name: 'a loop in a timer', code: 'setTimeout(function () { for (;;) {} }, 100);', ended: ENDED },
      { name: 'a loop in an event handler', code: "document.addEventListener('click', () => { for (;;) {} });\nsetTimeout(() => document.body.click(), 100);", ended: ENDED },
      // Yields between chunks, so it keeps answering: only the memory limit ends it (or the loop it becomes).
      { name: 'a hoard of memory', code: 'const hoard = [];\nsetInterval(() => hoard.push(new Float64Array(1 << 24).fill(1)), 0);', ended: /The preview (ran out of memory|stopped responding) and was ended\./ },
      { name: 'a deep recursion', code: "function deep(n) { return deep(n + 1) + 1 }\nsetTimeout(() => console.log('still answering'), 500);\ndeep(0);", row: /^\[Runtime Error\] RangeError: Maximum call stack size exceeded/ },
    ]
    for (const c of cases) {
      await s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Clear')?.click()")
      await replacePane(s, 'js', `console.log('case: ${c.name}');\n${c.code}`)
      // The last case's notice goes with the new document; a page that loops at once never gets to log.
      await waitFor(async () => !(await pageText(s)).includes('was ended'), { ...LONG, what: `the document of ${c.name}` })
      assert.equal(await s.execute('return 1 + 1'), 2, c.name)
      if (c.ended) {
        const shown = await waitFor(async () => {
          const text = await pageText(s)
          return (typeof c.ended === 'string' ? text.includes(c.ended) : c.ended.test(text)) && text
        }, { ...LONG, what: `the end of ${c.name}` })
        t.diagnostic(`${c.name}: ${shown.match(/The preview[^\n]*/)?.[0]}`)
      } else {
        await rowMatching(s, new RegExp(`^case: ${c.name}$`), `the start of ${c.name}`)
        await rowMatching(s, c.row, `the error of ${c.name}`)
        await rowMatching(s, /^still answering$/, `the page after ${c.name}`)
        assert.ok(!(await pageText(s)).includes('was ended'), c.name)
      }
    }
  })
})
