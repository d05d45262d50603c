import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { box, openConsole, openWorkspace, previewFrame, toolbarControl, waitForEditorText, waitForEditors } from './workspace-helpers.mjs'

const LAYOUT_TIP = 'Switch editor panes between a vertical stack and side-by-side columns.'
const FULLSCREEN_TIP = 'Expand the preview to fill the workspace; press Escape to exit.'
const near = (a, b, tolerance, what) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${Math.round(a)} vs ${Math.round(b)}`)

async function typeInto(page, pane, text) {
  await page.locator(`#editor-${pane} .view-lines, [data-pane-area="${pane}"] .view-lines`).first().click()
  await page.keyboard.press('Control+End')
  await page.keyboard.type(text)
}

describe('workspace layout', () => {
  test('starts vertical: three stacked editors of a third each on the left, the preview on the right half', async (t) => {
    const { page } = await openWorkspace(t)
    assert.ok(await page.$('#qo-main-v'))
    const editors = await box(page, '#editors-panel')
    const preview = await box(page, '#preview-panel')
    assert.ok(editors.x < preview.x, 'editors left of the preview')
    near(editors.width, preview.width, 20, 'the two halves')
    const panes = await Promise.all(['html', 'css', 'js'].map((p) => box(page, `#editor-${p}`)))
    for (const pane of panes) near(pane.height, editors.height / 3, 20, 'a third of the column')
    assert.ok(panes[0].y < panes[1].y && panes[1].y < panes[2].y, 'HTML, CSS, JS from the top')
  })

  test('maximising a pane hides the others, survives a layout round trip, and a double press restores', async (t) => {
    const { page } = await openWorkspace(t)
    await typeInto(page, 'html', ' kept')
    await page.locator('[data-pane-header="css"] button').click()
    let css = await box(page, '#editor-css')
    const column = await box(page, '#editors-panel')
    assert.equal((await box(page, '#editor-html')).visible, false)
    assert.equal((await box(page, '#editor-js')).visible, false)
    near(css.height, column.height, 2, 'the maximised pane fills the column')
    assert.equal(await page.locator('[data-pane-header="css"] button').textContent(), '\u229F')

    await toolbarControl(page, LAYOUT_TIP).click()
    await waitForEditors(page)
    await toolbarControl(page, LAYOUT_TIP).click()
    await waitForEditors(page)
    css = await box(page, '#editor-css')
    near(css.height, (await box(page, '#editors-panel')).height, 2, 'still maximised after the round trip')

    await page.locator('[data-pane-header="css"]').dblclick({ position: { x: 60, y: 8 } })
    for (const pane of ['html', 'css', 'js']) assert.equal((await box(page, `#editor-${pane}`)).visible, true, pane)
    await waitForEditorText(page, 'html', /<\/div> kept$/)
  })

  test('a layout switch keeps the running preview page and the preview/console split', async (t) => {
    const { page } = await openWorkspace(t)
    await openConsole(page)
    // A split of the user's own: the console dragged up by a fifth of the pane.
    const handle = page.locator('#qo-preview-console [data-separator]').first()
    const grip = await handle.boundingBox()
    const pane = await box(page, '#qo-preview-console')
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2)
    await page.mouse.down()
    await page.mouse.move(grip.x + grip.width / 2, grip.y - pane.height / 5, { steps: 5 })
    await page.mouse.up()
    const share = async () => (await box(page, '[data-testid="console-view"]')).height / (await box(page, '#qo-preview-console')).height
    const before = await share()
    const button = previewFrame(page).locator('#counter-btn')
    for (let i = 0; i < 3; i++) await button.click()

    for (const [via, layout] of [['key', '#qo-main-h'], ['button', '#qo-main-v']]) {
      if (via === 'key') {
        // The clicks left the keyboard in the frame; the shortcut is the editor's.
        await page.locator('#editor-html .view-lines').click()
        await page.keyboard.press('Control+Backslash')
      } else await toolbarControl(page, LAYOUT_TIP).click()
      await page.waitForSelector(layout)
      await waitForEditors(page)
      // The same page goes on running: its count stands, and it counts on.
      assert.equal(await button.textContent(), 'Click me: 3', via)
      near((await share()) * 1000, before * 1000, 20, `the console's share of the pane after the ${via}`)
    }
    await button.click()
    assert.equal(await button.textContent(), 'Click me: 4')
  })

  test('a header press activates its pane without taking the focus; its button only toggles maximise', async (t) => {
    const { page } = await openWorkspace(t)
    await page.locator('[data-pane-header="js"]').click({ position: { x: 60, y: 8 } })
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.monaco-editor')), null)
    await page.locator('[data-pane-header="css"] button').click()
    assert.equal((await box(page, '#editor-js')).visible, false, 'the CSS pane is maximised')
    await toolbarControl(page, LAYOUT_TIP).click()
    await waitForEditors(page)
    const active = await page.locator('[data-pane-tab] .bg-indigo-500').count()
    assert.equal(active, 1)
    assert.equal(await page.locator('[data-pane-tab="js"] .bg-indigo-500').count(), 1, 'JS is still the active tab')
  })

  test('horizontal layout: editors above the preview, tabs switch the visible editor and keep the others', async (t) => {
    const { page } = await openWorkspace(t)
    // Typed just before the switch: the publication still pending must reach the new editors.
    await page.locator('#editor-html .view-lines').click()
    await page.keyboard.press('Control+End')
    await page.keyboard.type(' late')
    await page.keyboard.press('Control+Backslash')
    await page.waitForSelector('#qo-main-h')
    await waitForEditors(page)
    assert.ok((await box(page, '#editors-panel')).y < (await box(page, '#preview-panel')).y, 'editors above')
    assert.deepEqual(await page.locator('[data-pane-tab]').allTextContents(), ['HTML', 'CSS', 'JS'])
    await waitForEditorText(page, 'html', /<\/div> late$/)

    await page.locator('[data-pane-tab="css"]').click()
    assert.equal((await box(page, '[data-pane-area="css"]')).visible, true)
    assert.equal((await box(page, '[data-pane-area="html"]')).visible, false)
    assert.equal(await page.locator('[data-pane-tab="css"] .bg-indigo-500').count(), 1)
    // The editor shown again lays its wrapped lines out anew in its next frame.
    await page.locator('[data-pane-tab="html"]').click()
    await waitForEditorText(page, 'html', /<\/div> late$/)
  })

  test('fullscreen removes the editors; Exit Fullscreen brings new ones with the text typed before', async (t) => {
    const { page } = await openWorkspace(t)
    await typeInto(page, 'js', '\n// before fullscreen')
    await toolbarControl(page, FULLSCREEN_TIP).click()
    await page.waitForFunction(() => document.querySelectorAll('.monaco-editor').length === 0)
    assert.equal(await page.$('#editors-panel'), null)
    const exit = page.getByRole('button', { name: 'Exit Fullscreen' })
    assert.equal(await exit.getAttribute('title'), 'Exit fullscreen preview and return to the split layout. (Escape)')
    const preview = await box(page, '#preview-panel')
    assert.ok(preview.width > 1300, 'the preview takes the whole width')
    await exit.click()
    await waitForEditors(page)
    await waitForEditorText(page, 'js', /\/\/ before fullscreen$/)
  })
})

describe('interface themes', () => {
  const sets = [
    ['vs-dark', 'dark', 'rgb(22, 27, 34)'],
    ['vs-light', 'light', 'rgb(246, 248, 250)'],
    ['hc-black', 'hc', 'rgb(10, 10, 10)'],
  ]
  const panelColour = (page) =>
    page.evaluate(() => getComputedStyle(document.querySelector('[data-pane-header]')).backgroundColor)

  for (const [editorTheme, uiTheme, colour] of sets) {
    test(`a stored ${editorTheme} gives the ${uiTheme} chrome from the start`, async (t) => {
      const { page } = await openWorkspace(t, { preferences: JSON.stringify({ editorTheme, uiFollowSystem: false }) })
      assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), uiTheme)
      assert.equal(await panelColour(page), colour)
      assert.equal(await page.locator('select[aria-label="Theme"]').inputValue(), editorTheme)
    })
  }

  test('choosing a theme switches the chrome at once and is remembered', async (t) => {
    const { page } = await openWorkspace(t, { preferences: 'not json' })
    assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), 'dark')
    await page.locator('select[aria-label="Theme"]').selectOption('hc-black')
    assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), 'hc')
    assert.equal(await panelColour(page), 'rgb(10, 10, 10)')
    assert.equal(await page.evaluate(() => localStorage.getItem('quorvell-preferences')), '{"editorTheme":"hc-black","uiFollowSystem":false}')
    await page.reload()
    await waitForEditors(page)
    assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), 'hc')
  })

  test('with the follow flag the chrome follows the system scheme, not the editor theme', async (t) => {
    const { page } = await openWorkspace(t, { preferences: '{"editorTheme":"hc-black","uiFollowSystem":true}' })
    await page.emulateMedia({ colorScheme: 'dark' })
    await page.reload()
    await waitForEditors(page)
    assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), 'dark')
    await page.emulateMedia({ colorScheme: 'light' })
    await page.waitForFunction(() => document.documentElement.dataset.uiTheme === 'light')
    await page.locator('select[aria-label="Theme"]').selectOption('vs-dark')
    assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), 'light')
  })
})
