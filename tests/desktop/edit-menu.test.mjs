// The menu bar's predefined items in the real program: Edit › Cut, Copy, Paste and Select All picked from the
// menu do their work in the view that has the focus (an editor, a field of the user's page in the preview) and
// send the page no menu event; the Window menu's items minimise, maximise and fill the screen.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { waitFor, withDesktop } from './harness.mjs'
import { clickScreen, replacePane, screenPoint, slotRect } from './preview-support.mjs'
import { holdSelection, menuKeys, onEachBackend, paneShows, selectionText } from './ui-support.mjs'

const clipboardHolds = (d, text, what) => waitFor(async () => (await selectionText(d, 'clipboard')) === text, { what })
// The other programs that hold the clipboard: a GTK program and xclip on X11, wl-copy on Wayland.
const HOLDERS = { x11: ['gtk', 'xclip'], wayland: ['wl-copy', 'wl-copy'] }

// F10 opens File; Right moves on to Edit with no item highlighted, and each Down highlights the next of Cut,
// Copy, Paste and Select All.
const EDIT = { cut: 1, copy: 2, paste: 3, selectAll: 4 }
const pickEdit = (d, win, item) => menuKeys(d, win, 'F10', 'Right', ...Array(EDIT[item]).fill('Down'), 'Return')

// Every host event that reaches the page, from here on.
const RECORD_EVENTS = `window.__events = []
  const shell = window.__QUILLPANE__, deliver = shell.__deliver
  shell.__deliver = function (ids, event) { window.__events.push(event); return deliver.apply(this, arguments) }`

onEachBackend('Edit › Cut, Copy, Paste and Select All work in the focused editor and in a field of the preview', async (t, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    await s.execute(RECORD_EVENTS)

    await replacePane(s, 'css', 'qp-menu-text')
    await paneShows(s, 'css', 'qp-menu-text')
    const line = await s.execute(`const ed = document.querySelector('#editor-css .monaco-editor')
      const e = ed.getBoundingClientRect(), l = ed.querySelector('.view-lines').getBoundingClientRect()
      return { x: Math.max(e.left, l.left) + 20, y: e.top + 20 }`)
    await clickScreen(d, await screenPoint(d, s, win, line.x, line.y))
    await pickEdit(d, win, 'selectAll')
    await pickEdit(d, win, 'copy')
    await clipboardHolds(d, 'qp-menu-text', 'the editor\'s text copied')
    await pickEdit(d, win, 'cut')
    await paneShows(s, 'css', '')
    const owner = await holdSelection(d, HOLDERS[backend][0], 'clipboard', 'qp-from-another-program')
    t.after(() => owner.kill())
    await pickEdit(d, win, 'paste')
    await paneShows(s, 'css', 'qp-from-another-program')
    owner.kill()

    // A field of the user's page, in the preview's own view.
    await replacePane(s, 'html', '<input id="f" value="qp-field" style="font-size:20px;width:300px">')
    const slot = await slotRect(s)
    const field = await screenPoint(d, s, win, slot.x + 40, slot.y + 20)
    await waitFor(async () => {
      await clickScreen(d, field)
      await pickEdit(d, win, 'selectAll')
      await pickEdit(d, win, 'copy')
      return clipboardHolds(d, 'qp-field', 'the field copied').then(() => true, () => false)
    }, { timeoutMs: 120000, what: 'the preview\'s field to be selected and copied from the menu' })
    const other = await holdSelection(d, HOLDERS[backend][1], 'clipboard', 'qp-pasted')
    t.after(() => other.kill())
    await pickEdit(d, win, 'selectAll')
    await pickEdit(d, win, 'paste')
    other.kill()
    await pickEdit(d, win, 'selectAll')
    await pickEdit(d, win, 'copy')
    await clipboardHolds(d, 'qp-pasted', 'the pasted field copied again')

    const menuEvents = (await s.execute('return window.__events')).filter((e) => /^quillpane:(file-|show-about|check-updates)/.test(e))
    assert.deepEqual(menuEvents, [], 'menu events sent')
  })
})

// The window's state as the window manager records it.
const netState = async (d, win) => (await d.x('xprop', ['-id', win, '_NET_WM_STATE'])).trim()
const wmState = async (d, win) => (await d.x('xprop', ['-id', win, 'WM_STATE'])).trim()

test('the Window menu minimises, maximises and fills the screen', async (t) => {
  await withDesktop({}, async (d) => {
    // A window manager carries the requests out.
    const wm = spawn('openbox', ['--sm-disable'], { env: d.env, stdio: 'ignore' })
    t.after(() => wm.kill())
    const { win } = await d.startWithEditors()
    // F10 opens File; Right twice reaches Window, whose items are Minimize, Maximize and Toggle Full Screen.
    const pick = (...keys) => menuKeys(d, win, 'F10', 'Right', 'Right', ...keys)
    await pick('Down', 'Down', 'Return')
    await waitFor(async () => /MAXIMIZED_VERT/.test(await netState(d, win)), { what: 'the window maximised' })
    await pick('Down', 'Down', 'Return')
    await waitFor(async () => !/MAXIMIZED/.test(await netState(d, win)), { what: 'the window back to its size' })
    await pick('Up', 'Return')
    await waitFor(async () => /FULLSCREEN/.test(await netState(d, win)), { what: 'the window full screen' })
    await pick('Up', 'Return')
    await waitFor(async () => !/FULLSCREEN/.test(await netState(d, win)), { what: 'the window out of full screen' })
    await pick('Down', 'Return')
    await waitFor(async () => /Iconic/.test(await wmState(d, win)), { what: 'the window minimised' })
  })
})
