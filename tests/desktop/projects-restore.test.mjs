// Stored projects in the real program that a start must not lose: an index that leaves records out or lists
// one twice, and a record cut short, which the program says it cannot read and never writes over.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { processEnded, waitFor, withDesktop } from './harness.mjs'
import { WAIT } from './documents-support.mjs'

const CUT_SHORT = '{"htmlCode":"<p>half'
const record = (htmlCode) => JSON.stringify({ htmlCode, cssCode: '', jsCode: '', activeLibraries: [] })
const menuButton = 'button[title^="Open a saved workspace"]'
const rows = (s) => s.execute('return [...document.querySelectorAll("[role=menu] button[title=\'Load this project into the editor.\']")].map((b) => b.textContent)')

test('a start lists every stored record once and never writes over one it cannot read', async () => {
  await withDesktop({}, async (t) => {
    let { s, win } = await t.startWithEditors()
    // What two copies of the program and a write cut short can leave: "Third" is listed nowhere, "Second" twice.
    const index = [['cut', 'Cut'], ['default', 'My Project'], ['kx1', 'Second'], ['kx1', 'Second']].map(([id, name], i) => ({ id, name, updatedAt: i }))
    await s.execute(`localStorage.setItem('quorvell_projects_index', arguments[0])
      localStorage.setItem('quorvell_project_kx1', arguments[1])
      localStorage.setItem('quorvell_project_kx2', arguments[2])
      localStorage.setItem('quorvell_project_cut', arguments[3])`, [JSON.stringify(index), record('<p>second</p>'), record('<p>third</p>'), CUT_SHORT])
    const pid = await t.windowPid(win)
    process.kill(pid, 'SIGTERM')
    await processEnded(pid)
    await s.delete()

    ;({ s, win } = await t.startWithEditors())
    await waitFor(() => s.execute('return !!document.querySelector(arguments[0] + " [title^=\'Not stored\']")', [menuButton]), { ...WAIT, what: 'the unreadable first project' })
    assert.equal(await s.execute('return document.querySelector(arguments[0] + " [title^=\'Not stored\']").title', [menuButton]),
      'Not stored: Its stored record could not be read')
    await s.execute('document.querySelector(arguments[0]).click()', [menuButton])
    assert.deepEqual(await rows(s), ['Cut', 'My Project', 'Second', 'Untitled'])
    assert.match(await s.execute('return document.querySelector("[role=menu]").innerText'), /Projects \(4\/10\)[\s\S]*Not stored: Its stored record could not be read/)

    // Switching away stores nothing over it; the index now lists each record once.
    await s.execute('[...document.querySelectorAll("[role=menu] button")].find((b) => b.textContent === "Second").click()')
    await waitFor(() => s.execute('return !document.querySelector("[role=menu]")'), { what: 'the switch' })
    assert.equal(await s.execute('return localStorage.getItem("quorvell_project_cut")'), CUT_SHORT)
    assert.deepEqual(await s.execute('return JSON.parse(localStorage.getItem("quorvell_projects_index")).map((p) => p.id)'), ['cut', 'default', 'kx1', 'kx2'])
  })
})
