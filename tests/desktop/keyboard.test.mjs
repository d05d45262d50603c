// The whole window by keyboard alone, in the real program: real key presses (XTEST on X11, another client's
// keyboard on Wayland) walk every control with Tab and Shift+Tab, the editors let the keyboard out once told to
// (Ctrl+M, which the shortcuts list names), dialogs take and hold the focus and give it back, the menus answer the
// arrows and Escape, and Escape leaves the full-screen preview from inside the user's page.
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { clickScreen, LONG, screenPoint, slotRect } from './preview-support.mjs'
import { menuKeys, onEachBackend, press } from './ui-support.mjs'

// What has the keyboard in the app page, as its accessible name (or visible text), or null for none.
const focused = (s) =>
  s.execute(`const e = document.activeElement
    if (!e || e === document.body) return null
    return e.getAttribute('aria-label') || (e.querySelector('.sr-only') ?? e).textContent.trim() || e.getAttribute('title') || e.tagName`)

async function keys(d, win, s, ...names) {
  for (const name of names) await menuKeys(d, win, name)
  return focused(s)
}

// The names focused, one per press of `key`, until `stop` names one or `limit` presses. Every stop has a
// name of its own, so each press is read once the focus has left the last one (or after a bound, when the
// keyboard went where the app page cannot see it).
async function walk(d, win, s, key, stop, limit = 60) {
  const seen = []
  let last = await focused(s)
  for (let i = 0; i < limit; i++) {
    await press(d, win, key)
    const name = await waitFor(async () => {
      const now = (await focused(s)) ?? '(none)'
      return now !== last && now
    }, { what: `the focus to leave ${last} (seen: ${seen.join(' | ')})`, timeoutMs: 10000 }).catch(() => last ?? '(none)')
    seen.push(name)
    last = name
    // Three presses that moved nothing: the keyboard is held (an editor's Tab), so the walk ends there.
    if (stop(name) || (seen.length >= 3 && seen.slice(-3).every((n) => n === name))) break
  }
  return seen
}

// Each of `wanted` is in `seen`, in this order.
function inOrder(seen, wanted) {
  let at = -1
  for (const name of wanted) {
    const next = seen.findIndex((n, i) => i > at && (typeof name === 'string' ? n === name : name.test(n)))
    assert.ok(next > at, `${name} after ${seen[at]} in: ${seen.join(' | ')}`)
    at = next
  }
}

onEachBackend('Tab reaches every control, the editors let it out after Ctrl+M, and Shift+Tab goes back', async (_, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    await waitFor(() => s.execute('return !!document.querySelector("nav button")'), LONG)
    const first = await walk(d, win, s, 'Tab', (n) => n === 'HTML editor')
    inOrder(first, [
      /^My Project/, /^Freeze the live preview/, /^Reload the preview/, 'Format',
      'A-', 'A+', 'Theme', /^Switch editor panes/, /^Expand the preview/,
      'Templates', 'Libs', 'Share', 'Export', 'Reset', /^View keyboard shortcuts/, /^HTML: Maximize/, 'HTML editor',
    ])
    // Tab indents in the editor: the document is changed and the keyboard stays.
    assert.equal(await keys(d, win, s, 'Tab'), 'HTML editor')
    assert.equal(await keys(d, win, s, 'ctrl+z'), 'HTML editor')
    await press(d, win, 'ctrl+m')
    const rest = await walk(d, win, s, 'Tab', (n) => /^Insert the formatted color/.test(n), 60)
    inOrder(rest, [
      'Resize HTML and CSS panes', /^CSS: Maximize/, 'CSS editor', 'Resize CSS and JS panes', /^JS: Maximize/, 'JS editor',
      'Resize editors and preview', 'Full', 'Mobile 375', 'Tablet 768',
      'Desktop 1024', 'Sandbox', /^Preview background/, 'Console', 'Choose a color visually.', 'Color format', /^Insert the formatted color/,
    ])
    const back = await walk(d, win, s, 'shift+Tab', (n) => n === 'Console', 10)
    assert.deepEqual(back, ['Color format', 'Choose a color visually.', 'Console'])
    await press(d, win, 'ctrl+m')
  })
})

onEachBackend('dialogs and menus by keyboard: focus in, Tab held inside, arrows, Escape, and the focus back', async (_, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    await waitFor(() => s.execute('return !!document.querySelector("nav button")'), LONG)
    await s.execute("document.querySelector('button[title^=\"Replace your project\"]').focus()")
    assert.equal(await focused(s), 'Templates')

    // Templates: Enter opens it on its first item, the arrows and End move, Escape closes it onto its button.
    assert.match(await keys(d, win, s, 'Return'), /^Blank/)
    const moved = [await keys(d, win, s, 'Down'), await keys(d, win, s, 'End'), await keys(d, win, s, 'Home'), await keys(d, win, s, 'Up')]
    assert.match(moved[2], /^Blank/)
    assert.notEqual(moved[0], moved[1])
    assert.equal(moved[3], moved[1])
    assert.equal(await keys(d, win, s, 'Escape'), 'Templates')
    assert.equal(await s.execute('return document.querySelectorAll("[role=menu]").length'), 0)
    // Libs: its items come right after its button, and Tab leaves and closes it.
    assert.equal(await keys(d, win, s, 'Tab'), 'Libs')
    const item = await keys(d, win, s, 'Return')
    assert.match(item, /^Tailwind/)
    assert.match(await keys(d, win, s, 'space'), /^Tailwind.*ON$/)
    assert.equal(await s.execute('return document.querySelector("[role=menuitemcheckbox]").getAttribute("aria-checked")'), 'true')
    assert.equal(await keys(d, win, s, 'Tab'), 'Share')
    assert.equal(await s.execute('return document.querySelectorAll("[role=menu]").length'), 0)

    // The shortcuts dialog holds the keyboard: its one button again and again, and Escape gives it back.
    await s.execute("document.querySelector('button[title^=\"View keyboard shortcuts\"]').focus()")
    assert.equal(await keys(d, win, s, 'Return'), 'Esc')
    assert.equal(await keys(d, win, s, 'Tab'), 'Esc')
    assert.equal(await keys(d, win, s, 'shift+Tab'), 'Esc')
    assert.match(await keys(d, win, s, 'Escape'), /^View keyboard shortcuts/)

    // About from the menu bar (F10, Help, its last item): focus on its first control, Tab cycles round it.
    await menuKeys(d, win, 'F10', 'Left', 'Up', 'Return')
    await waitFor(() => s.execute('return !!document.querySelector("[role=dialog][aria-modal=true]")'), { what: 'the About dialog' })
    const inside = await walk(d, win, s, 'Tab', () => false, 8)
    const inDialog = await s.execute('return [...document.querySelectorAll("[role=dialog] a, [role=dialog] button")].map((e) => e.getAttribute("aria-label") || e.textContent.trim())')
    assert.ok(inside.every((name) => inDialog.includes(name)), `${inside.join(' | ')} within ${inDialog.join(' | ')}`)
    await keys(d, win, s, 'Escape')
    await waitFor(() => s.execute('return !document.querySelector("[role=dialog]")'), { what: 'About to close' })
  })
})

onEachBackend('Escape leaves the full-screen preview while the page in it has the keyboard', async (_, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    await s.execute("document.querySelector('button[title^=\"Expand the preview\"]').focus()")
    await keys(d, win, s, 'Return')
    await waitFor(() => s.execute('return !!document.querySelector("button[title^=\\"Exit fullscreen preview\\"]")'), { what: 'full screen' })
    const area = await slotRect(s)
    // A click into the user's page gives its view the keyboard.
    await clickScreen(d, await screenPoint(d, s, win, area.x + area.width / 2, area.y + area.height - 20))
    await new Promise((ok) => setTimeout(ok, 500))
    await press(d, win, 'Escape')
    await waitFor(() => s.execute('return document.querySelectorAll(".monaco-editor").length === 3'), { what: 'the editors back', ...LONG })
  })
})
