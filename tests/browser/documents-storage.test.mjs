// Projects the storage cannot keep, in the browser edition: a shared project beside ten stored ones, a full
// storage, and an index that is damaged. The user is told, asked before leaving, and no stored project is lost.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { editStorage } from './harness.mjs'
import { editorText, waitForEditorText } from './workspace-helpers.mjs'
import { INDEX_KEY, WAIT, menu, menuButton, menuNames, open, readStorage, recordKey, start, typeInto, waitForRecord } from './documents-helpers.mjs'

const require = createRequire(new URL('../../frontend/package.json', import.meta.url))
const { compressToEncodedURIComponent } = require('lz-string')

const record = (html) => ({ htmlCode: html, cssCode: '', jsCode: '', activeLibraries: [] })
const shareUrl = (base) => `${base}#${compressToEncodedURIComponent(JSON.stringify({ html: '<h1>shared</h1>', css: '', js: '' }))}`
const dot = (page) => menuButton(page).locator('span[title]')
const prompt = (page) => page.getByRole('dialog')

async function seed(page, baseUrl, entries) {
  await editStorage(page, baseUrl, ([index, records]) => {
    localStorage.setItem('quorvell_projects_index', index)
    for (const [id, value] of records) localStorage.setItem(`quorvell_project_${id}`, JSON.stringify(value))
  }, entries)
}

// A reload that the page holds back with its leave question; the question is dismissed.
async function reloadAsked(page) {
  const asked = new Promise((ok) =>
    page.once('dialog', (dialog) => {
      ok(dialog.type())
      void dialog.dismiss()
    }),
  )
  await page.reload({ timeout: 3000 }).catch(() => undefined)
  return Promise.race([asked, new Promise((ok) => setTimeout(() => ok('none'), 5000))])
}

test('a shared project beside ten stored ones: counted out, said why, asked about before it goes', async (t) => {
  const { server, page } = await start(t)
  const stored = Array.from({ length: 10 }, (_, i) => ({ id: `p${i}`, name: `P${i}`, updatedAt: i }))
  await seed(page, server.url, [JSON.stringify(stored), stored.map(({ id }) => [id, record(`<p>${id}</p>`)])])
  await open(page, shareUrl(server.url))

  await menuButton(page).click()
  await menu(page).getByText('Projects (10/10)').waitFor(WAIT)
  assert.deepEqual(await menuNames(page), [...stored.map((p) => p.name), 'Shared Project'])
  assert.equal(await page.getByText('+ New Project').isDisabled(), true)
  await page.mouse.click(700, 600)

  await typeInto(page, 'css', 'h1 { color: navy; }')
  await page.waitForFunction(() => document.querySelector('span[title^="Not stored"]'), null, WAIT)
  assert.equal(await dot(page).getAttribute('title'), 'Not stored: Maximum of 10 projects reached')
  await menuButton(page).click()
  assert.equal(await menu(page).getByRole('alert').innerText(), 'Not stored: Maximum of 10 projects reached')

  // Leaving asks: in the menu, and when the page would be reloaded.
  await menu(page).getByText('P3', { exact: true }).click()
  await prompt(page).waitFor(WAIT)
  assert.match(await prompt(page).innerText(), /Save before switching projects\?\s+Not stored: Maximum of 10 projects reached/)
  await prompt(page).getByRole('button', { name: 'Cancel' }).click()
  assert.equal(await editorText(page, 'css'), 'h1 { color: navy; }')
  await page.mouse.click(700, 600)
  assert.equal(await reloadAsked(page), 'beforeunload')
  assert.equal(await editorText(page, 'css'), 'h1 { color: navy; }')

  // Save keeps it as a ZIP download, then the switch goes on; the stored ten are as they were.
  await menuButton(page).click()
  await menu(page).getByText('P3', { exact: true }).click()
  const [download] = await Promise.all([page.waitForEvent('download', WAIT), prompt(page).getByRole('button', { name: 'Save', exact: true }).click()])
  assert.equal(download.suggestedFilename(), 'quillpane-project.zip')
  await page.waitForFunction(() => !document.querySelector('[role="dialog"]'), null, WAIT)
  await waitForEditorText(page, 'html', '<p>p3</p>')
  assert.equal(await dot(page).getAttribute('title'), 'Saved')
  await menuButton(page).click()
  assert.deepEqual(await menuNames(page), stored.map((p) => p.name))
  assert.deepEqual(await readStorage(page, INDEX_KEY), stored)
})

test('a full storage: the project button says the project is not stored, and a switch asks first', async (t) => {
  const { server, page } = await start(t)
  await open(page, server.url)
  await page.waitForFunction(() => localStorage.getItem('quorvell_project_default') !== null, null, WAIT)
  await menuButton(page).click()
  await page.getByText('+ New Project').click()
  await page.waitForFunction(() => document.querySelectorAll('[role="menu"]').length === 0)
  // Fill the storage to the last few hundred characters.
  await page.evaluate(() => {
    let lo = 0
    let hi = 16 * 1024 * 1024
    while (lo < hi) {
      const mid = Math.ceil((lo + hi) / 2)
      try {
        localStorage.setItem('filler', 'x'.repeat(mid))
        lo = mid
      } catch {
        hi = mid - 1
      }
    }
    localStorage.setItem('filler', 'x'.repeat(Math.max(0, lo - 150)))
  })

  await typeInto(page, 'html', 'long text '.repeat(20))
  await page.waitForFunction(() => document.querySelector('span[title^="Not stored"]'), null, WAIT)
  assert.equal(await dot(page).getAttribute('title'), 'Not stored: Local storage is full')

  await menuButton(page).click()
  assert.equal(await menu(page).getByRole('alert').innerText(), 'Not stored: Local storage is full')
  await menu(page).getByText('My Project', { exact: true }).click()
  await prompt(page).waitFor(WAIT)
  assert.match(await prompt(page).innerText(), /Not stored: Local storage is full/)
  await prompt(page).getByRole('button', { name: 'Cancel' }).click()
  assert.match(await editorText(page, 'html'), /long text/)

  // Room made elsewhere: the next change is stored and the button says so.
  await page.evaluate(() => localStorage.removeItem('filler'))
  await page.mouse.click(700, 600)
  await page.locator('#editor-html .monaco-editor').click({ position: { x: 120, y: 20 } })
  await page.keyboard.press('End')
  await page.keyboard.type(' more')
  // On a busy machine the text typed before may be stored first, as soon as there is room, and the button
  // changes before the new keys are stored: so the record is waited for.
  const id = await page.evaluate(() => JSON.parse(localStorage.getItem('quorvell_projects_index'))[1].id)
  await waitForRecord(page, id, (r) => /long text.* more/s.test(r.htmlCode), 'the keys typed after the room was made')
  assert.equal(await dot(page).getAttribute('title'), 'Unsaved changes')
})

test('a damaged index is rebuilt from the stored records, and none of them is written over', async (t) => {
  const { server, page } = await start(t)
  const records = [['default', record('<p>first</p>')], ['kx1', record('<p>second</p>')], ['kx2', record('<p>third</p>')]]
  await seed(page, server.url, ['[{"id":"default","name":"Mine","updatedAt":1},{"id":"kx1","na', records])
  await open(page, server.url)
  await waitForEditorText(page, 'html', '<p>first</p>')
  await menuButton(page).click()
  assert.deepEqual(await menuNames(page), ['Mine', 'Untitled', 'Untitled'])
  await page.waitForTimeout(1500)
  for (const [id, value] of records) assert.deepEqual((await readStorage(page, recordKey(id))).htmlCode, value.htmlCode)
  assert.deepEqual((await readStorage(page, INDEX_KEY)).map((p) => p.id), ['default', 'kx1', 'kx2'])
  await menu(page).getByText('Untitled').last().click()
  await waitForEditorText(page, 'html', '<p>third</p>')
})
