// A switch in the real program asks about an opened file's unsaved edits, also those a template made, before the
// editors take other content; Cancel keeps everything as it was. Once the editors hold a project again, the
// project is the document.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { waitFor, withDesktop } from './harness.mjs'
import { clickButtonLabelled, paneShows, paneText, press, windowGone } from './ui-support.mjs'
import { startWithFile, storedHtml, typeHtml } from './documents-support.mjs'
import { replacePane } from './preview-support.mjs'

const openProjectMenu = (s) => s.execute('document.querySelector("button[title^=\'Open a saved workspace\']").click()')
const closeProjectMenu = (s) => s.execute('document.querySelector("[role=menu]")?.previousElementSibling?.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }))')
const prompt = (s) => s.execute('return document.querySelector("[role=dialog]")?.innerText ?? null')

test('a switch asks about an opened file\u2019s unsaved edits, also after a template; Cancel keeps them', async () => {
  await withDesktop({}, async (t) => {
    const { s, win, file } = await startWithFile(t, 'notes.html', '<p>notes</p>')

    // A template changes the open document: it now has unsaved changes.
    await clickButtonLabelled(s, 'Templates')
    await waitFor(() => s.execute('return [...document.querySelectorAll("button")].some((b) => b.textContent.startsWith("Canvas Animation"))'), { what: 'the templates' })
    await s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent.startsWith("Canvas Animation")).click()')
    await paneShows(s, 'html', '<canvas id="canvas"></canvas>')
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 notes.html *')

    await openProjectMenu(s)
    await clickButtonLabelled(s, '+ New Project')
    await waitFor(async () => (await prompt(s)) !== null, { what: 'the prompt' })
    assert.match(await prompt(s), /notes\.html has unsaved changes\. Save before switching projects\?/)
    await clickButtonLabelled(s, 'Cancel')
    await waitFor(async () => (await prompt(s)) === null, { what: 'the prompt to close' })
    assert.equal(await paneText(s, 'html'), '<canvas id="canvas"></canvas>')

    await closeProjectMenu(s)
    await typeHtml(t, s, win, 'edited file')
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 notes.html *')
    await openProjectMenu(s)
    await clickButtonLabelled(s, '+ New Project')
    await waitFor(async () => (await prompt(s)) !== null, { what: 'the prompt again' })
    await clickButtonLabelled(s, "Don't Save")
    await paneShows(s, 'html', '')
    assert.match(await s.execute('return document.querySelector("button[title^=\'Open a saved workspace\']").innerText'), /Untitled/)
    // The file is as it was on disk, and neither its text nor the template became a project's record.
    assert.equal(await readFile(file, 'utf8'), '<p>notes</p>')
    const records = await s.execute('return Object.keys(localStorage).filter((k) => k.startsWith("quorvell_project_")).map((k) => localStorage.getItem(k))')
    assert.ok(records.every((text) => !text.includes('edited file') && !text.includes('canvas id')), records.join('\n'))
  })
})

// Each way from an opened file to a project: the menu marks "My Project" as open while the editors hold the file,
// so its row loads the project; "+ New Project" makes one. (A share link is read only from the page's address at
// start, which the desktop program never sets: its links open the browser edition.)
const projectChoices = [
  {
    name: 'a switch',
    choose: (s) => s.execute('[...document.querySelectorAll("[role=menu] button")].find((b) => b.textContent === "My Project").click()'),
    storedAs: async () => 'default',
  },
  {
    name: '"+ New Project"',
    choose: (s) => clickButtonLabelled(s, '+ New Project'),
    storedAs: (s) => s.execute('return JSON.parse(localStorage.getItem("quorvell_projects_index")).at(-1).id'),
  },
]

for (const choice of projectChoices) {
  test(`${choice.name} after an opened file makes the project the document: titled, stored, and never saved over the file`, async () => {
    await withDesktop({}, async (t) => {
      const { s, win, file } = await startWithFile(t, 'one.html', '<p>one</p>')
      await typeHtml(t, s, win, 'file edit')
      await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 one.html *', { what: 'the unsaved mark' })

      await openProjectMenu(s)
      await choice.choose(s)
      await waitFor(async () => (await prompt(s)) !== null, { what: 'the prompt for the file\u2019s edits' })
      assert.match(await prompt(s), /one\.html has unsaved changes\. Save before switching projects\?/)
      await clickButtonLabelled(s, "Don't Save")
      await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 Untitled', { what: 'the project\u2019s title' })

      // The project may hold no text at all (the file came before its first store); its pane is filled at any rate.
      await replacePane(s, 'html', 'project work')
      await paneShows(s, 'html', 'project work')
      const id = await choice.storedAs(s)
      await waitFor(async () => (await storedHtml(s, id)) === 'project work', { what: `autosave of the project ${id}` })
      assert.equal(await s.title(), 'Tovrin Quillpane \u2014 Untitled *')
      // Save asks where to write the project; dismissed, nothing is written.
      await press(t, win, 'ctrl+s')
      const dialog = await t.findWindow('^Save File$', 60000)
      await waitFor(async () => {
        await press(t, dialog, 'Escape')
        return windowGone(t, 'Save File', 5000).then(() => true, () => false)
      }, { what: 'the dismissed save dialog' })
      assert.equal(await readFile(file, 'utf8'), '<p>one</p>')
    })
  })
}
