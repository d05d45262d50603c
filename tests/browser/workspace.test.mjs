import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { consoleRows, openConsole, openWorkspace, previewFrame, setPaneText, settle, waitForRows } from './workspace-helpers.mjs'

const PUBLISH_MS = 150
const PREVIEW_MS = 500
// Faster than the editors publish: the keys of one burst.
const KEY_GAP_MS = 80

// Documents the preview was handed since the last call: each gets a frame of its own.
const takeRebuilds = (page) => page.evaluate(() => window.qpRebuilds.splice(0))

// The renders that a step of the clock sets off run on the page's own time: wait for them in real time.
async function untilRebuilt(page) {
  for (let i = 0; i < 100; i++) {
    const rebuilds = await takeRebuilds(page)
    if (rebuilds.length) return rebuilds
    await page.waitForTimeout(100)
  }
  assert.fail('the preview was never rebuilt')
}

describe('live preview', () => {
  // The delays are stepped on the page's clock, so a busy machine cannot space the keys apart.
  test('typing rebuilds the preview once, 650 ms after the last key, with the typed text', async (t) => {
    const { page, errors } = await openWorkspace(t, { clock: true })
    await settle(page)
    await page.evaluate(() => {
      window.qpRebuilds = []
      const isPreview = (n) => n.nodeType === 1 && n.matches('iframe[title="Live Preview"]')
      new MutationObserver((records) => {
        for (const r of records) {
          const frames = r.type === 'attributes' ? [r.target] : [...r.addedNodes]
          for (const frame of frames.filter(isPreview)) window.qpRebuilds.push(frame.getAttribute('srcdoc'))
        }
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['srcdoc'] })
    })
    await page.locator('#editor-html .view-lines').click()
    await page.keyboard.press('Control+End')
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 2000)
    await takeRebuilds(page)

    const typed = 'qpmark'
    for (const key of typed) {
      await page.keyboard.type(key)
      await page.clock.runFor(KEY_GAP_MS)
    }
    await page.clock.runFor(PUBLISH_MS + PREVIEW_MS - KEY_GAP_MS - 1)
    // Time for the renders that a timer due by now would have set off.
    await page.waitForTimeout(300)
    assert.deepEqual(await takeRebuilds(page), [], 'no rebuild before 650 ms after the last key')

    await page.clock.runFor(1)
    const rebuilds = await untilRebuilt(page)
    await page.clock.runFor(2000)
    await page.waitForTimeout(300)
    rebuilds.push(...(await takeRebuilds(page)))
    assert.equal(rebuilds.length, 1, `one rebuild for one burst of typing, got ${rebuilds.length}`)
    assert.match(rebuilds[0], new RegExp(`</div>${typed}`), 'the rebuild holds every key')
    assert.deepEqual(errors, [])
  })

  test('the welcome button counts its clicks', async (t) => {
    const { page } = await openWorkspace(t)
    const button = previewFrame(page).locator('#counter-btn')
    await assert.doesNotReject(button.waitFor())
    for (let i = 0; i < 3; i++) await button.click()
    assert.equal(await button.textContent(), 'Click me: 3')
  })
})

describe('console capture', () => {
  test('console.log turns a string, an object, null and undefined into four strings', async (t) => {
    const { page } = await openWorkspace(t)
    await openConsole(page)
    await setPaneText(page, 'js', "console.log('a', { k: [1, 'two'] }, null, undefined); console.info(); console.warn('w', 2, true)")
    const rows = await waitForRows(page, (r) => r.some((row) => row.method === 'warn'), 'the warn row')
    assert.deepEqual(rows, [
      { method: 'log', text: 'a ' + JSON.stringify({ k: [1, 'two'] }, null, 2) + ' null undefined' },
      { method: 'info', text: '' },
      { method: 'warn', text: 'w 2 true' },
    ])
    const header = await page.locator('[data-testid="console-view"]').textContent()
    assert.match(header, /1 warn(?!s)/)
    assert.doesNotMatch(header, /error/)
  })

  test('a cyclic object sends nothing and later calls still arrive; dialogs become log lines', async (t) => {
    const { page } = await openWorkspace(t)
    await openConsole(page)
    await setPaneText(
      page,
      'js',
      "const o = {}; o.self = o; console.log('before'); console.log(o); console.log(10n); console.log('after'); alert('hi'); console.log(confirm('sure?'), prompt('name'))",
    )
    const rows = await waitForRows(page, (r) => r.length >= 4, 'four rows')
    await page.waitForTimeout(300)
    assert.deepEqual((await consoleRows(page)).map((r) => r.text), ['before', '10', 'after', '[Alert] hi', '[Confirm] sure?', '[Prompt] name', 'false null'])
    assert.ok(rows.every((r) => r.method === 'log'))
  })

  test('a runtime error and a timer error give their entries, with the document line of the throw', async (t) => {
    const { page } = await openWorkspace(t)
    await openConsole(page)
    await setPaneText(page, 'js', "setTimeout(() => { throw new Error('late') }, 30)\nconsole.log('ran')\nthrow new TypeError('boom')\nconsole.log('never')")
    const rows = await waitForRows(page, (r) => r.some((row) => row.text.startsWith('[Error]')), 'the timer error')
    const srcdoc = await page.locator('iframe[title="Live Preview"]').getAttribute('srcdoc')
    const throwLine = srcdoc.split('\n').findIndex((line) => line.includes("throw new Error('late')")) + 1
    assert.deepEqual(rows.map((r) => [r.method, r.text]), [
      ['log', 'ran'],
      ['error', '[Runtime Error] TypeError: boom'],
      ['error', `[Error] Uncaught Error: late (line ${throwLine})`],
    ])
    assert.ok(throwLine >= 43)
    const badge = await page.getByRole('button', { name: /^Console/ }).textContent()
    assert.equal(badge, 'Console2')
    assert.match(await page.locator('[data-testid="console-view"]').textContent(), /2 errors/)
  })

  test('the 201st entry drops the first, and the list scrolls to the newest row', async (t) => {
    const { page } = await openWorkspace(t)
    await openConsole(page)
    await setPaneText(page, 'js', "for (let i = 1; i <= 201; i++) console.log('n' + i)")
    const rows = await waitForRows(page, (r) => r.at(-1)?.text === 'n201', 'n201')
    assert.equal(rows.length, 200)
    assert.equal(rows[0].text, 'n2')
    assert.equal(await page.locator('[data-testid="console-count"]').textContent(), '200')
    await page.waitForFunction(() => {
      const list = document.querySelector('[data-testid="console-list"]')
      return list.scrollTop > 0 && list.scrollTop + list.clientHeight >= list.scrollHeight - 40
    }, null, { timeout: 5000 })
  })

  test('messages from the page itself, or shaped wrongly, add nothing', async (t) => {
    const { page } = await openWorkspace(t)
    await openConsole(page)
    await page.evaluate(() => window.postMessage({ type: 'quorvell-console', method: 'log', args: ['from page'] }, '*'))
    await setPaneText(
      page,
      'js',
      "parent.postMessage({ type: 'quorvell-console', method: 7, args: ['x'] }, '*'); parent.postMessage({ type: 'quorvell-console', method: 'log', args: [1] }, '*'); parent.postMessage({ type: 'quorvell-console', method: 'log', args: 'x' }, '*'); console.log('last')",
    )
    await waitForRows(page, (r) => r.some((row) => row.text === 'last'), 'the last row')
    await page.waitForTimeout(300)
    assert.deepEqual((await consoleRows(page)).map((r) => r.text), ['last'])
  })
})
