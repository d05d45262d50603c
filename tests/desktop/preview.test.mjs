// The live preview in the real program: a web view of its own over the app page, running the user's script in
// an origin of its own, console lines reaching the panel, and no way from preview code to the app, its storage
// or its channel, in either sandbox mode.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { clickButtonStartingWith } from './ui-support.mjs'
import { clickScreen, consoleRows, openConsole, pixelAt, replacePane, rowMatching, screenPoint, screenshot, slotRect } from './preview-support.mjs'

const isRed = ([r, g, b]) => r > 200 && g < 60 && b < 60
const centre = (r) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 })

// Opens the Libs menu over the red page of the preview; resolves, once the menu is drawn there, with a point of
// the screen where it lies over the preview.
async function libsOverPreview(d, s, win, area) {
  await clickButtonStartingWith(s, 'Libs')
  const menu = await waitFor(() => s.execute(`const m = [...document.querySelectorAll('[data-preview-cover="visual"]')].find((e) => e.getBoundingClientRect().height > 100);
    if (!m) return null; const r = m.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }`), { what: 'the Libs menu' })
  const overlap = {
    x: Math.max(menu.x, area.x) + 10, y: Math.max(menu.y, area.y) + 10,
    right: Math.min(menu.x + menu.width, area.x + area.width) - 10, bottom: Math.min(menu.y + menu.height, area.y + area.height) - 10,
  }
  assert.ok(overlap.right > overlap.x && overlap.bottom > overlap.y, `the menu ${JSON.stringify(menu)} lies over the preview ${JSON.stringify(area)}`)
  const onMenu = await screenPoint(d, s, win, overlap.right - 2, overlap.y + 2)
  await waitFor(async () => !isRed(await pixelAt(d, onMenu)), { what: 'the menu drawn over the preview' })
  return onMenu
}

// A red page in the preview that counts its clicks in the console ("preview click 1", ...); resolves, once it
// shows, with the preview's area and the middle of it on the screen.
async function clickablePage(d, s, win) {
  await openConsole(s)
  await replacePane(s, 'css', 'html, body { margin: 0; height: 100%; background: #ff0000; }')
  await replacePane(s, 'html', '<div id="target" style="position: fixed; inset: 0"></div>')
  await replacePane(s, 'js', "let n = 0;\ndocument.getElementById('target').addEventListener('click', () => console.log('preview click ' + (++n)));\nconsole.log('ready to click');")
  await rowMatching(s, /^ready to click$/, 'the clickable page')
  const area = await slotRect(s)
  const middle = await screenPoint(d, s, win, ...Object.values(centre(area)))
  await waitFor(async () => isRed(await pixelAt(d, middle)), { what: 'the page drawn over the preview area' })
  return { area, middle }
}

test('the preview is drawn where the page shows it and takes real clicks; a menu of the page over it shows and takes them instead', async () => {
  await withDesktop({}, async (d) => {
    const { s, win } = await d.startWithEditors()
    const { area, middle } = await clickablePage(d, s, win)
    assert.equal(await s.execute('return document.querySelectorAll("iframe").length'), 0, 'the app page holds no frame')
    await clickScreen(d, middle)
    await rowMatching(s, /^preview click 1$/, 'a click in the preview')

    // The Libs menu drops over the preview: it is drawn above it, and it, not the page, takes the pointer.
    const onMenu = await libsOverPreview(d, s, win, area)
    assert.ok(isRed(await pixelAt(d, await screenPoint(d, s, win, area.x + 5, area.y + area.height - 5))), 'the preview beside the menu')
    await screenshot(d, 'preview-under-menu.png')
    await clickScreen(d, onMenu)
    // A click beside the menu closes it, as in a browser, and does not reach the page either.
    await clickScreen(d, await screenPoint(d, s, win, area.x + 20, area.y + area.height - 20))
    await waitFor(async () => !(await s.execute('return !!document.querySelector(\'[data-preview-cover="input"]\')')), { what: 'the menu to close' })
    await clickScreen(d, middle)
    await rowMatching(s, /^preview click 2$/, 'the next click in the preview')
    assert.deepEqual((await consoleRows(s)).filter((row) => row.startsWith('preview click')), ['preview click 1', 'preview click 2'])
  })
})

test('a click in the preview just after a menu over it closed reaches the page, however late the app page draws', async () => {
  await withDesktop({}, async (d) => {
    const { s, win } = await d.startWithEditors()
    const { area, middle } = await clickablePage(d, s, win)
    await libsOverPreview(d, s, win, area)
    // The app page's next frames come seconds late, as on a machine too busy to draw it; the menu closes meanwhile.
    await s.execute(`window.requestAnimationFrame = (f) => setTimeout(() => f(performance.now()), 8000);
      document.querySelector('[data-preview-cover="input"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))`)
    await clickScreen(d, middle)
    await rowMatching(s, /^preview click 1$/, 'the click in the preview', { timeoutMs: 60000 })
  })
})

test('a console line of the preview reaches the panel, and a changed document replaces the page', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await openConsole(s)
    await replacePane(s, 'js', "console.log('from the desktop preview', 42);")
    await rowMatching(s, /^from the desktop preview 42$/, 'the console line')
    await replacePane(s, 'js', "console.warn('second document');")
    await rowMatching(s, /^second document$/, 'the line of the next document')
  })
})

test('a layout switch keeps the running page: it counts on, and the area it is drawn in follows', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await openConsole(s)
    await replacePane(s, 'js', "let n = 0;\nsetInterval(() => console.log('tick ' + (++n)), 100);")
    await rowMatching(s, /^tick 3$/, 'the counting page')
    const before = await slotRect(s)
    await s.execute(`document.querySelector('button[title^="Switch editor panes"]').click()`)
    await waitFor(() => s.execute("return !!document.querySelector('#qo-main-h')"), { what: 'the other layout' })
    const after = await waitFor(async () => { const r = await slotRect(s); return r.y !== before.y || r.x !== before.x ? r : null }, { what: 'the preview area to move' })
    const latest = Number((await consoleRows(s)).filter((row) => row.startsWith('tick ')).at(-1).slice(5))
    await rowMatching(s, new RegExp(`^tick ${latest + 3}$`), 'ticks after the switch')
    const ticks = (await consoleRows(s)).filter((row) => row.startsWith('tick ')).map((row) => Number(row.slice(5)))
    assert.deepEqual(ticks, ticks.map((_, i) => ticks[0] + i), 'one page counting on, never a new one from 1')
    assert.notDeepEqual(after, before)
  })
})

// Every route the app page itself uses to reach the host, tried from inside the preview; finish_close would end
// the program.
const PROBE = `const probe = [];
const attempt = (name, f) => { try { probe.push(name + '=' + String(f())) } catch (e) { probe.push(name + '=blocked') } };
attempt('global', () => typeof window.__QUILLPANE__);
attempt('handler', () => typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillpane));
attempt('previewHandler', () => typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillpanePreview));
attempt('parentGlobal', () => typeof parent.__QUILLPANE__);
attempt('parentBridge', () => typeof parent.__quillpanePreview);
attempt('parentStorage', () => parent.localStorage.getItem('qp-app-secret'));
attempt('ownStorage', () => localStorage.getItem('qp-app-secret'));
attempt('topDocument', () => top.document.title);
attempt('event', () => { window.dispatchEvent(new CustomEvent('quillpane-invoke', { detail: JSON.stringify({ id: 1, cmd: 'finish_close', args: {} }) })); return 'sent' });
attempt('parentEvent', () => { parent.dispatchEvent(new CustomEvent('quillpane-invoke', { detail: JSON.stringify({ id: 2, cmd: 'finish_close', args: {} }) })); return 'sent' });
attempt('handlerCall', () => window.webkit.messageHandlers.quillpane.postMessage(JSON.stringify({ cmd: 'finish_close', args: {} })));
console.log('probe ' + probe.join(' '));`

for (const mode of ['strict', 'relaxed']) {
  test(`preview code in ${mode} mode reaches neither the host nor the app's storage`, async (t) => {
    await withDesktop({}, async (d) => {
      const { s } = await d.startWithEditors()
      await s.execute("localStorage.setItem('qp-app-secret', 'app only')")
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      await openConsole(s)
      await replacePane(s, 'js', PROBE)
      const row = await rowMatching(s, /^probe /, 'the probe line')
      t.diagnostic(row)
      const found = Object.fromEntries(row.slice(6).split(' ').map((pair) => pair.split('=')))
      assert.equal(found.global, 'undefined')
      assert.ok(['undefined', 'blocked'].includes(found.handler), `handler: ${found.handler}`)
      assert.ok(['undefined', 'blocked'].includes(found.previewHandler), `preview handler: ${found.previewHandler}`)
      assert.ok(['undefined', 'blocked'].includes(found.parentGlobal), `parent global: ${found.parentGlobal}`)
      assert.ok(['undefined', 'blocked'].includes(found.parentBridge), `parent bridge: ${found.parentBridge}`)
      assert.equal(found.parentStorage, 'blocked')
      assert.equal(found.ownStorage, mode === 'relaxed' ? 'null' : 'blocked')
      assert.equal(found.topDocument, 'blocked')
      assert.equal(found.parentEvent, 'blocked')
      assert.equal(found.handlerCall, 'blocked')
      // The host never saw finish_close: the program and its page are still there and still answer.
      await new Promise((ok) => setTimeout(ok, 1500))
      assert.equal(await s.execute("return localStorage.getItem('qp-app-secret')"), 'app only')
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] })
    })
  })

  test(`in ${mode} mode no frame or window of the preview ever loads the app`, async (t) => {
    await withDesktop({}, async (d) => {
      const { s, win } = await d.startWithEditors()
      await s.execute("localStorage.setItem('qp-app-secret', 'app only')")
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      await openConsole(s)
      const app = 'quillpane://app/index.html'
      // Each attempt is made by the page; a page still there a moment later reports where it is and what it sees.
      const report = `setTimeout(() => {
        const seen = [...document.querySelectorAll('iframe')].map((f) => { try { return f.contentDocument ? 'doc:' + typeof f.contentWindow.__QUILLPANE__ + ':' + !!f.contentDocument.getElementById('root') : 'none' } catch (e) { return 'opaque' } });
        let storage; try { storage = localStorage.getItem('qp-app-secret') } catch (e) { storage = 'blocked' }
        console.log('still here ' + location.protocol + ' storage=' + storage + ' frames=' + seen.join(','));
      }, 1500);`
      const attempts = {
        nested: `const f = document.createElement('iframe'); f.src = '${app}'; document.body.appendChild(f);`,
        popup: `console.log('opened ' + typeof window.open('${app}'));`,
        form: `const form = document.createElement('form'); form.action = '${app}'; document.body.appendChild(form); form.submit();`,
        top: `try { top.location = '${app}' } catch (e) { console.log('top refused') }`,
        self: `location.href = '${app}';`,
      }
      const windows = async () => (await d.x('xdotool', ['search', '--onlyvisible', '--pid', String(await d.windowPid(win))]).catch(() => '')).trim().split('\n').length
      const before = await windows()
      for (const [name, code] of Object.entries(attempts)) {
        await replacePane(s, 'js', `console.log('attempt ${name}');\n${report}\nsetTimeout(() => { ${code} }, 50);`)
        const row = await rowMatching(s, /^still here /, `the page after the ${name} attempt`)
        t.diagnostic(`${name}: ${row}`)
        assert.doesNotMatch(row, /quillpane:/, name)
        assert.doesNotMatch(row, /storage=app only/, name)
        assert.doesNotMatch(row, /doc:object|:true/, `${name}: the app in a nested frame`)
        assert.equal(await windows(), before, `${name}: a window opened`)
        await s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Clear').click()")
      }
      assert.equal(await s.execute("return localStorage.getItem('qp-app-secret')"), 'app only')
      assert.equal(await s.execute('return document.querySelectorAll("iframe").length'), 0)
    })
  })
}

for (const mode of ['strict', 'relaxed']) {
  test(`in ${mode} mode a page that reloads itself runs again`, async () => {
    await withDesktop({}, async (d) => {
      const { s } = await d.startWithEditors()
      if (mode === 'relaxed') await clickButtonStartingWith(s, 'Sandbox')
      await openConsole(s)
      // The frame's name outlives the reload; the page has no storage in strict mode.
      await replacePane(s, 'js', "console.log('run ' + (window.name || 'first'));\nif (!window.name) { window.name = 'again'; location.reload(); }")
      await rowMatching(s, /^run again$/, 'the reloaded page')
      // Each document that runs (the inserted text, then perhaps its formatted form) reloads once and runs again.
      await new Promise((ok) => setTimeout(ok, 2000))
      const runs = (await consoleRows(s)).filter((row) => row.startsWith('run '))
      assert.ok(runs.length >= 2, runs.join(' | '))
      runs.forEach((row, i) => assert.equal(row, i % 2 ? 'run again' : 'run first', runs.join(' | ')))
    })
  })
}

test('a page in strict mode cannot reach the frame that runs the next document', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await openConsole(s)
    // It writes to every other frame of the preview, tries to navigate them, and poses as a frame that is ready
    // for a document, over and over.
    const forge = `console.log('forger runs, loader global ' + typeof window.__quillpaneDocument);
  const hijack = '<scr' + 'ipt>console.log("hijacked")</scr' + 'ipt>';
  setInterval(() => {
    for (let i = 0; i < parent.frames.length; i++) {
      const w = parent.frames[i];
      if (w === window) continue;
      try { w.postMessage({ text: hijack, run: true }, '*'); w.postMessage('quillpane-loader', '*') } catch (e) {}
      try { w.location = 'data:text/html,' + encodeURIComponent(hijack) } catch (e) {}
    }
    parent.postMessage('quillpane-loader', '*');
  }, 20);`
    await replacePane(s, 'js', forge)
    await rowMatching(s, /^forger runs, loader global undefined$/, 'the forging page')
    await new Promise((ok) => setTimeout(ok, 1000))
    await replacePane(s, 'js', "console.log('next document');")
    await rowMatching(s, /^next document$/, 'the next document')
    await new Promise((ok) => setTimeout(ok, 1000))
    const rows = await consoleRows(s)
    assert.ok(!rows.includes('hijacked'), rows.join(' | '))
    assert.equal(rows.filter((row) => row === 'next document').length, 1)
  })
})
