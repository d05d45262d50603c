// Projects in the browser edition: autosave and restore, the project menu, share links and the ZIP export.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { createRequire } from 'node:module'
import { launch } from './harness.mjs'
import { waitForEditorText } from './workspace-helpers.mjs'
import {
  INDEX_KEY,
  WAIT,
  menu,
  menuButton,
  menuNames,
  open,
  readStorage,
  recordKey,
  row,
  start,
  typeInto,
  waitForRecord,
} from './documents-helpers.mjs'

const require = createRequire(new URL('../../frontend/package.json', import.meta.url))
const JSZip = require('jszip')
const { compressToEncodedURIComponent } = require('lz-string')

test('typing is stored a little over a second after the last key and survives a reload', async (t) => {
  const { server, page } = await start(t)
  await open(page, server.url)
  await waitForRecord(page, 'default', () => true, 'the first autosave')

  const firstKey = Date.now()
  await typeInto(page, 'html', '<h2>typed here</h2>')
  const lastKey = Date.now()
  // A burst that goes on for three seconds is stored while it lasts; on a busy machine the keys can take that long.
  const shortBurst = lastKey - firstKey <= 1800
  if (shortBurst) assert.doesNotMatch((await readStorage(page, recordKey('default'))).htmlCode, /typed here/)
  await waitForRecord(page, 'default', (r) => r.htmlCode === '<h2>typed here</h2>', 'the typed text')
  const delay = Date.now() - lastKey
  console.log(`autosave: typed text stored ${delay} ms after the last key of a ${lastKey - firstKey} ms burst`)
  // The editors publish after 150 ms and autosave waits 1000 ms more; never sooner.
  if (shortBurst) assert.ok(delay >= 1100, `stored after only ${delay} ms`)

  await page.reload()
  await page.waitForFunction(() => document.querySelectorAll('.monaco-editor .view-line').length >= 1, null, WAIT)
  await waitForEditorText(page, 'html', '<h2>typed here</h2>')
})

test('the project menu creates, renames, switches and deletes projects', async (t) => {
  const { server, page } = await start(t)
  await open(page, server.url)
  await typeInto(page, 'css', 'body { color: teal; }')

  await menuButton(page).click()
  assert.deepEqual(await menuNames(page), ['My Project'])
  await page.getByText('+ New Project').click()
  await page.waitForFunction(() => document.querySelectorAll('[role="menu"]').length === 0)
  assert.match(await menuButton(page).innerText(), /Untitled/)
  await waitForEditorText(page, 'css', '')
  assert.equal((await readStorage(page, recordKey('default'))).cssCode, 'body { color: teal; }')

  await menuButton(page).click()
  await row(page, 'Untitled').getByTitle('Rename this project.').click()
  await page.getByLabel('Project name').fill('  Second  ')
  await page.keyboard.press('Enter')
  assert.deepEqual(await menuNames(page), ['My Project', 'Second'])
  assert.deepEqual((await readStorage(page, INDEX_KEY)).map((p) => p.name), ['My Project', 'Second'])

  await menu(page).getByText('My Project', { exact: true }).click()
  await page.waitForFunction(() => document.querySelectorAll('[role="menu"]').length === 0)
  await waitForEditorText(page, 'css', 'body { color: teal; }')

  await menuButton(page).click()
  await row(page, 'My Project').getByTitle('Remove this project from your saved list.').click()
  await page.waitForFunction(() => document.querySelectorAll('[role="menu"]').length === 0)
  assert.match(await menuButton(page).innerText(), /Second/)
  assert.deepEqual((await readStorage(page, INDEX_KEY)).map((p) => p.name), ['Second'])
  assert.equal(await readStorage(page, recordKey('default')), null)
  await menuButton(page).click()
  assert.equal(await menu(page).getByTitle('Remove this project from your saved list.').count(), 0)
})

const shared = { html: '<h1 id="shared">From a link</h1>', css: 'h1 { color: tomato; }', js: 'console.log("shared")', libs: ['animate-css', 'gsap'] }
const shareUrl = (base) => `${base}#${compressToEncodedURIComponent(JSON.stringify(shared))}`

test('a share link opened in a fresh profile shows the shared project and its libraries', async (t) => {
  const { server, page } = await start(t)
  await open(page, shareUrl(server.url))
  await waitForEditorText(page, 'html', shared.html)
  await waitForEditorText(page, 'js', shared.js)
  const srcdoc = await page.locator('iframe[title="Live Preview"]').getAttribute('srcdoc')
  assert.match(srcdoc ?? '', /animate\.min\.css/)
  assert.match(srcdoc ?? '', /gsap/)
  assert.match(await menuButton(page).innerText(), /Shared Project/)

  // A reload keeps the fragment, so the shared content shows again.
  await page.reload()
  await page.waitForFunction(() => document.querySelectorAll('.monaco-editor .view-line').length >= 1, null, WAIT)
  await waitForEditorText(page, 'html', shared.html)
})

test('the Share button copies a link that opens the project elsewhere', async (t) => {
  const { server, browser, page } = await start(t)
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url })
  await open(page, server.url)
  await typeInto(page, 'html', '<p>via share</p>')
  await page.waitForTimeout(300)
  await page.getByRole('button', { name: 'Share', exact: true }).click()
  await page.getByText('Link copied!').waitFor(WAIT)
  const link = await page.evaluate(() => navigator.clipboard.readText())
  assert.ok(link.startsWith(`${server.url}#`), link)

  const other = await launch()
  t.after(() => other.close())
  await open(other.page, link)
  await waitForEditorText(other.page, 'html', '<p>via share</p>')
})

test('a share link opened where a project is stored leaves that project intact', async (t) => {
  const { server, page } = await start(t)
  await open(page, server.url)
  await typeInto(page, 'html', '<p>my own work</p>')
  const mine = await waitForRecord(page, 'default', (r) => r.htmlCode === '<p>my own work</p>', 'my work')
  const indexBefore = await readStorage(page, INDEX_KEY)

  await open(page, shareUrl(server.url))
  await waitForEditorText(page, 'html', shared.html)
  await page.waitForTimeout(1500)
  assert.deepEqual(await readStorage(page, recordKey('default')), mine)
  assert.deepEqual(await readStorage(page, INDEX_KEY), indexBefore)

  // Edited, the shared project is kept as a project of its own.
  await typeInto(page, 'css', 'h1 { color: navy; }')
  const deadline = Date.now() + 15000
  let index = indexBefore
  while (Date.now() < deadline && index.length === indexBefore.length) {
    await page.waitForTimeout(100)
    index = await readStorage(page, INDEX_KEY)
  }
  assert.deepEqual(index.map((p) => p.name), ['My Project', 'Shared Project'])
  const kept = await waitForRecord(page, index[1].id, (r) => r.cssCode === 'h1 { color: navy; }', 'the edit')
  assert.equal(kept.htmlCode, shared.html)
  assert.deepEqual(await readStorage(page, recordKey('default')), mine)

  await page.goto(server.url)
  await page.waitForFunction(() => document.querySelectorAll('.monaco-editor .view-line').length >= 1, null, WAIT)
  await waitForEditorText(page, 'html', '<p>my own work</p>')
})

test('Export downloads a ZIP whose four entries hold the project', async (t) => {
  const { server, page } = await start(t)
  await open(page, shareUrl(server.url))
  const [download] = await Promise.all([page.waitForEvent('download', WAIT), page.getByRole('button', { name: 'Export', exact: true }).click()])
  assert.equal(download.suggestedFilename(), 'quillpane-project.zip')
  await page.getByText('ZIP exported!').waitFor(WAIT)
  const zip = await JSZip.loadAsync(await readFile(await download.path()))
  assert.deepEqual(Object.keys(zip.files), ['index.html', 'style.css', 'script.js', 'README.md'])
  const index = await zip.file('index.html').async('string')
  assert.match(index, /<title>quillpane-project<\/title>/)
  assert.match(index, /\n    <link rel="stylesheet" href="https:\/\/[^"]*animate\.min\.css"/)
  assert.match(index, new RegExp(`<body>\\n    ${shared.html}\\n    <script defer src="script.js"></script>`))
  assert.ok(index.indexOf('animate.min.css') < index.indexOf('gsap'), 'libraries stay in activation order')
  assert.equal(await zip.file('style.css').async('string'), shared.css)
  assert.equal(await zip.file('script.js').async('string'), shared.js)
  assert.equal(await zip.file('README.md').async('string'), '# quillpane-project\n\nGenerated by Tovrin Quillpane.\n')
})
