import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { consoleRows, openConsole, openWorkspace, previewFrame, setPaneText, settle, waitForRows } from './workspace-helpers.mjs'

describe('live preview', () => {
  test('typing rebuilds the preview once, well after the last key, with the typed text', async (t) => {
    const { page, errors } = await openWorkspace(t)
    await settle(page)
    await page.evaluate(() => {
      window.qpRebuilds = []
      window.qpKeys = []
      // A rebuild hands the preview a document: each gets a frame of its own. What it holds tells which keys
      // it was built after; when it shows can lag the decision on a busy machine.
      const isPreview = (n) => n.nodeType === 1 && n.matches('iframe[title="Live Preview"]')
      new MutationObserver((records) => {
        for (const r of records) {
          const frames = r.type === 'attributes' ? [r.target] : [...r.addedNodes]
          for (const frame of frames.filter(isPreview)) window.qpRebuilds.push({ at: performance.now(), doc: frame.getAttribute('srcdoc') })
        }
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['srcdoc'] })
      window.addEventListener('keydown', () => window.qpKeys.push(performance.now()), true)
    })
    await page.locator('#editor-html .view-lines').click()
    await page.keyboard.press('Control+End')
    await page.evaluate(() => { window.qpKeys = [] })
    const typed = 'qpmark'
    await page.keyboard.type(typed, { delay: 80 })
    await page.waitForFunction(() => window.qpRebuilds.some((r) => r.at > window.qpKeys.at(-1)), null, { timeout: 20000 })
    await settle(page)
    const { rebuilds, keys } = await page.evaluate(() => ({
      rebuilds: window.qpRebuilds.filter((r) => r.at > window.qpKeys[0]),
      keys: window.qpKeys,
    }))
    assert.equal(keys.length, typed.length)
    // How many of the typed keys a document holds.
    const keysIn = (doc) => [...typed].findLastIndex((_, i) => doc.includes('</div>' + typed.slice(0, i + 1))) + 1
    // No rebuild while the keys come faster than the preview's delay: a document with only some of the keys
    // comes from a rest after the last of them.
    const REST_MS = 450
    for (const { doc } of rebuilds) {
      const n = keysIn(doc)
      if (n === 0 || n === typed.length) continue
      assert.ok(keys[n] - keys[n - 1] >= REST_MS, `a rebuild after ${n} keys, though the next came ${Math.round(keys[n] - keys[n - 1])} ms later`)
    }
    const longestGap = Math.max(...keys.slice(1).map((k, i) => k - keys[i]))
    if (longestGap < REST_MS) assert.equal(rebuilds.length, 1, `one rebuild for one burst of typing, got ${rebuilds.length}`)
    else t.diagnostic(`a stalled machine spaced two keys ${Math.round(longestGap)} ms apart; ${rebuilds.length} rebuilds`)
    const last = rebuilds.at(-1)
    assert.equal(keysIn(last.doc), typed.length, 'the last rebuild holds every key')
    assert.ok(last.at - keys.at(-1) >= 500, 'the last rebuild waits for the typing to rest')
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
