// Files the user brings, in the real program under Xvfb: read in their own encoding, opened without losing a word
// about what the panes cannot hold, saved as themselves, and never written over without asking first when
// writing would lose something (what Open left out, text that did not decode, another program's change).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { desktop, waitFor } from './harness.mjs'
import { choosePath, pageText, paneShows, press } from './ui-support.mjs'
import { WAIT, confirmSaveDialog, htmlLine, typeHtml, typeInPane } from './documents-support.mjs'

const saved = (html, css, js) =>
  ['<!DOCTYPE html>', '<html lang="en">', '<head>', '    <meta charset="UTF-8">',
    '    <meta name="viewport" content="width=device-width, initial-scale=1.0">', '    <title>Tovrin Quillpane Project</title>',
    '    <style>', css, '    </style>', '</head>', '<body>', html, '    <script>', js, '    </script>', '</body>', '</html>'].join('\n')

const GREETING = 'Caf\u00e9 na\u00efve Gr\u00fc\u00dfe'
const TEMPLATE = '<script type="text/template" id="row"><li>{{name}}</li></script>'
const LATIN1_PAGE = [
  '<!DOCTYPE html><html lang="de"><head><meta charset="iso-8859-1"><title>Gr\u00fc\u00dfe</title>',
  '<link rel="stylesheet" href="a.css"><link rel="stylesheet" href="b.css"><script src="lib.js">setup()</script>',
  `${TEMPLATE}<script>var ready = 1</script></head>`,
  `<body class="manpage"><p>${GREETING}</p><script type="application/json" id="data">{"a":1}</script><script>run()</script></body></html>`,
].join('\n')
const LEFT_OUT = '2 stylesheet links, 1 script file with code inside it, the title, the attributes of <html> and the attributes of <body>'

const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')])
// What another program does to the file: here a shell that writes it.
const writtenElsewhere = (t, path, text) => promisify(execFile)('/bin/sh', ['-c', 'printf %s "$1" > "$2"', 'sh', text, path], { env: t.env })

const shows = (s, text, what) => waitFor(async () => (await pageText(s)).includes(text), { what })

test('a page in ISO-8859-1 and one in UTF-16 read as written; what the panes leave out is said, and Save asks before writing over it', async () => {
  const t = await desktop()
  try {
    const page = join(t.home, 'page.html')
    const original = Buffer.from(LATIN1_PAGE, 'latin1')
    await writeFile(page, original)
    const { s, win } = await t.startWithEditors({ args: [page] })
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 page.html', { ...WAIT, what: 'the opened page' })
    // The template stays markup, first, as the panes have no head; the JS pane holds only what runs.
    // The editor wraps the long line onto view lines of its own.
    const markup = `${TEMPLATE}<p>${GREETING}</p><script type="application/json" id="data">{"a":1}</script>`
    await waitFor(async () => (await htmlLine(s)) === markup, { what: 'the markup in the HTML pane' })
      .catch(async (e) => assert.fail(`${e.message}; it held ${JSON.stringify(await htmlLine(s))}`))
    await paneShows(s, 'js', 'var ready = 1\n\nrun()')
    await shows(s, `page.html: it opened without ${LEFT_OUT}, which the editors do not hold. Save asks before writing over the file.`, 'the notice')

    // Save asks first, naming what would go; Enter takes Save As, and the page stays as it was.
    await typeHtml(t, s, win, 'edited')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over page.html?', 'the question')
    assert.match(await pageText(s), new RegExp(`It opened without ${LEFT_OUT.replace(/[()]/g, '\\$&')}, which the editors do not hold; saving here removes them from the file\\.`))
    await press(t, win, 'Return')
    const copy = join(t.home, 'copy.html')
    await choosePath(t, 'Save File', copy)
    await waitFor(async () => (await readFile(copy, 'utf8').catch(() => '')) !== '', { what: 'the copy' })
    assert.equal(await readFile(copy, 'utf8'), saved('edited', '', 'var ready = 1\n\nrun()'))
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 copy.html', { what: 'the copy as the document' })
    assert.deepEqual(await readFile(page), original)

    // A UTF-16 file with its byte-order mark.
    const wide = join(t.home, 'wide.html')
    await writeFile(wide, utf16le(`<p>${GREETING} &amp; <b>fett</b></p>`))
    await press(t, win, 'ctrl+o')
    await choosePath(t, 'Open File', wide, 'ctrl+l')
    await paneShows(s, 'html', `<p>${GREETING} &amp; <b>fett</b></p>`)

    // Bytes that are not text: a notice, and Save asks before it writes the replacement characters.
    const broken = join(t.home, 'broken.txt')
    const bytes = Buffer.from([0x6f, 0x6b, 0x20, 0xff, 0xfe, 0x21])
    await writeFile(broken, bytes)
    await press(t, win, 'ctrl+o')
    await choosePath(t, 'Open File', broken, 'ctrl+l')
    await shows(s, 'broken.txt: part of it is not readable as UTF-8 and shows as \uFFFD. Save asks before writing over the file.', 'the notice')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over broken.txt?', 'the question')
    assert.match(await pageText(s), /Part of it is not readable as UTF-8 and shows as \uFFFD; saving here writes that in place of the original text\./)
    await s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent === "Cancel").click()')
    await waitFor(async () => !(await pageText(s)).includes('Save over broken.txt?'), { what: 'the question to go' })
    assert.deepEqual(await readFile(broken), bytes)
  } finally {
    await t.close()
  }
})

test('a stylesheet saves as itself; a change another program made is asked about; panes it cannot hold go to a page beside it', async () => {
  const t = await desktop()
  try {
    const { s, win } = await t.startWithEditors()
    const sheet = join(t.home, 'nature.css')
    await writeFile(sheet, 'body { margin: 0 }')
    await press(t, win, 'ctrl+o')
    await choosePath(t, 'Open File', sheet, 'ctrl+l')
    await paneShows(s, 'css', 'body { margin: 0 }')

    await typeInPane(t, s, win, 'css', 'main-edited')
    await press(t, win, 'ctrl+s')
    await waitFor(async () => (await readFile(sheet, 'utf8')) === 'main-edited', { what: 'the stylesheet written back' })
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 nature.css', { what: 'the saved title' })

    // Another program changes the file; Save asks, Cancel keeps that change, Replace File writes over it.
    await writtenElsewhere(t, sheet, 'changed elsewhere')
    await typeInPane(t, s, win, 'css', 'second-edit')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over nature.css?', 'the question')
    assert.match(await pageText(s), /Another program has changed the file since it was last opened or saved here; saving here replaces that change\./)
    await s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent === "Cancel").click()')
    await waitFor(async () => !(await pageText(s)).includes('Save over nature.css?'), { what: 'the question to go' })
    assert.equal(await readFile(sheet, 'utf8'), 'changed elsewhere')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over nature.css?', 'the question again')
    await s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent === "Replace File").click()')
    await waitFor(async () => (await readFile(sheet, 'utf8')) === 'second-edit', { what: 'the stylesheet written over the change' })

    // Markup in the HTML pane is more than a stylesheet keeps: Save offers an HTML page beside it.
    await typeHtml(t, s, win, 'some markup')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save nature.css as a page?', 'the form question')
    await press(t, win, 'Return')
    await confirmSaveDialog(t)
    const beside = join(t.home, 'nature.html')
    await waitFor(async () => (await readFile(beside, 'utf8').catch(() => '')) !== '', { what: 'the page beside it' })
    assert.equal(await readFile(beside, 'utf8'), saved('some markup', 'second-edit', ''))
    assert.equal(await readFile(sheet, 'utf8'), 'second-edit')
  } finally {
    await t.close()
  }
})
