// A switch in the real program asks about an opened file's unsaved edits, also those a template made, before the
// editors take other content; Cancel keeps everything as it was.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { desktop, waitFor } from './harness.mjs'
import { WAIT, clickButton, paneShows, paneText, startApp, typeHtml } from './documents-support.mjs'

const openProjectMenu = (s) => s.execute('document.querySelector("button[title^=\'Open a saved workspace\']").click()')
const closeProjectMenu = (s) => s.execute('document.querySelector("[role=menu]")?.previousElementSibling?.click()')
const prompt = (s) => s.execute('return document.querySelector("[role=dialog]")?.innerText ?? null')

test('a switch asks about an opened file\u2019s unsaved edits, also after a template; Cancel keeps them', async () => {
  const t = await desktop()
  try {
    const file = join(t.home, 'notes.html')
    await writeFile(file, '<p>notes</p>')
    const { s, win } = await startApp(t, { args: [file] })
    await waitFor(async () => (await s.title()).endsWith('notes.html'), { ...WAIT, what: 'the opened file' })
    await paneShows(s, 'html', '<p>notes</p>')

    // A template changes the open document: it now has unsaved changes.
    await clickButton(s, 'Templates')
    await waitFor(() => s.execute('return [...document.querySelectorAll("button")].some((b) => b.textContent.startsWith("Canvas Animation"))'), { what: 'the templates' })
    await s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent.startsWith("Canvas Animation")).click()')
    await paneShows(s, 'html', '<canvas id="canvas"></canvas>')
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 notes.html *')

    await openProjectMenu(s)
    await clickButton(s, '+ New Project')
    await waitFor(async () => (await prompt(s)) !== null, { what: 'the prompt' })
    assert.match(await prompt(s), /notes\.html has unsaved changes\. Save before switching projects\?/)
    await clickButton(s, 'Cancel')
    await waitFor(async () => (await prompt(s)) === null, { what: 'the prompt to close' })
    assert.equal(await paneText(s, 'html'), '<canvas id="canvas"></canvas>')

    await closeProjectMenu(s)
    await typeHtml(t, s, win, 'edited file')
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 notes.html *')
    await openProjectMenu(s)
    await clickButton(s, '+ New Project')
    await waitFor(async () => (await prompt(s)) !== null, { what: 'the prompt again' })
    await clickButton(s, "Don't Save")
    await paneShows(s, 'html', '')
    assert.match(await s.execute('return document.querySelector("button[title^=\'Open a saved workspace\']").innerText'), /Untitled/)
    // The file is as it was on disk, and neither its text nor the template became a project's record.
    assert.equal(await readFile(file, 'utf8'), '<p>notes</p>')
    const records = await s.execute('return Object.keys(localStorage).filter((k) => k.startsWith("quorvell_project_")).map((k) => localStorage.getItem(k))')
    assert.ok(records.every((text) => !text.includes('edited file') && !text.includes('canvas id')), records.join('\n'))
  } finally {
    await t.close()
  }
})
