// A flood of console lines in the real program: the editor keeps answering, the panel keeps the newest 200 in
// order, and once a document is replaced and the console cleared nothing of the old document arrives.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { clickButtonStartingWith } from './ui-support.mjs'
import { consoleRows, openConsole, replacePane, rowMatching } from './preview-support.mjs'

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

test('100,000 lines as fast as the page can write them: the last one shows, the panel holds the newest 200 in order', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await openConsole(s)
    // In runs of a thousand, so the page keeps answering the host between them.
    await replacePane(s, 'js', "let i = 0;\n(function run() {\n  for (let k = 0; k < 1000; k++) console.log('line ' + (++i));\n  if (i < 100000) setTimeout(run, 0);\n})();")
    await rowMatching(s, /^line 100000$/, 'the last line', { timeoutMs: 120000 })
    assert.equal(await s.execute('return 1 + 1'), 2)
    const rows = await consoleRows(s)
    assert.equal(rows.length, 200)
    assert.deepEqual(rows, Array.from({ length: 200 }, (_, i) => `line ${99801 + i}`))
    assert.match(await s.execute('return document.body.innerText'), /CONSOLE\s+200/i)
  })
})

test('after the document is replaced and the console cleared, nothing of the old document arrives', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await clickButtonStartingWith(s, 'Sandbox') // relaxed: the frame's same-origin document is the one that kept posting
    await openConsole(s)
    await replacePane(s, 'js', "let n = 0;\nsetInterval(() => { for (let k = 0; k < 500; k++) console.log('old ' + (++n)) }, 5);")
    await rowMatching(s, /^old \d+$/, 'the flood')
    await sleep(2000)
    await replacePane(s, 'js', "console.log('new document');\nlet tick = 0;\nsetInterval(() => console.log('tick ' + (++tick)), 300);")
    await rowMatching(s, /^new document$/, 'the new document')
    await s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Clear').click()")
    // The current document goes on writing after the clear; nothing of the old one comes back.
    await rowMatching(s, /^tick \d+$/, 'the new document after the clear')
    await sleep(1500)
    const rows = await consoleRows(s)
    assert.deepEqual(rows.filter((row) => !/^tick \d+$/.test(row)), [], 'lines from before the clear')
    const ticks = rows.map((row) => Number(row.slice(5)))
    assert.deepEqual(ticks, [...ticks].sort((a, b) => a - b), 'in order')
  })
})
