// Links in the user's page that point back at the page's own place: the preview frame never loads the editor's
// own pages, and a click on such a link leaves the page as it is.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { openWorkspace, previewFrame, setPaneText } from './workspace-helpers.mjs'

const PAGE = '<p id="mine">mine</p><a id="rel" href="index.html">Home</a> <a id="root" href="/">Root</a> ' +
  '<a id="up" href="../assets/x.js">Asset</a> <a id="frag" href="#end">End</a><div style="height:4000px"></div><p id="end">end</p>'

test('a relative link leaves the page as it is; an in-page link still scrolls to its place', async (t) => {
  const { page, server } = await openWorkspace(t)
  const requested = []
  page.on('request', (request) => { if (request.frame() !== page.mainFrame()) requested.push(request.url()) })
  await setPaneText(page, 'html', PAGE)
  const frame = previewFrame(page)
  await frame.locator('#rel').waitFor({ timeout: 30000 })
  const preview = () => page.frames().find((f) => f !== page.mainFrame())
  for (const id of ['rel', 'root', 'up']) {
    await frame.locator(`#${id}`).click({ noWaitAfter: true })
    await page.waitForTimeout(700)
    const shown = await preview().evaluate(() => [location.href, document.getElementById('mine')?.textContent ?? null])
    assert.deepEqual(shown, ['about:srcdoc', 'mine'], `after a click on #${id}`)
  }
  await frame.locator('#frag').click()
  await page.waitForFunction(() => document.querySelector('iframe[title="Live Preview"]').contentWindow.scrollY > 1000, null, { timeout: 10000 })
    .catch(() => undefined)
  const [href, mine, scrolled] = await preview().evaluate(() => [location.href, document.getElementById('mine')?.textContent, scrollY])
  assert.deepEqual([href, mine], ['about:srcdoc#end', 'mine'])
  assert.ok(scrolled > 1000, `scrolled to the end (${scrolled})`)
  assert.deepEqual(requested.filter((url) => url.startsWith(server.url)), [], 'nothing of the app was loaded into the frame')
})
