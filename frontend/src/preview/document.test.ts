import { describe, expect, it } from 'vitest'
import type { LibraryRecord } from '../store'
import { buildFontCss, buildFontStylesheetUrl, buildPreviewDocument, consoleCaptureScript } from './document'

const lines = (text: string) => text.split('\n')
const lib = (id: string, tag: string): LibraryRecord => ({ id, name: id, category: 'js', version: '1', tag })

describe('preview document', () => {
  it('puts the user script on line 43 with one-line CSS and HTML, and no libraries or fonts', () => {
    const doc = lines(buildPreviewDocument('<p>hi</p>', 'p { color: red; }', 'console.log(1)', [], null))
    expect(doc).toHaveLength(48)
    expect(doc[42]).toBe('        try { console.log(1)')
    expect(doc[43]).toBe('        }')
    expect(doc[44]).toMatch(/^ {8}catch \(\w+\) \{ console\.error\('\[Runtime Error\]', String\(\w+\)\); \}$/)
    expect([doc[5], doc[6], doc[9]]).toEqual(['    ', '    ', '        '])
    expect(doc[8]).toBe('        body { margin: 0; padding: 1rem; }')
    expect(doc[10]).toBe('        p { color: red; }')
    expect(doc[14]).toBe('    <p>hi</p>')
    expect(doc[41]).toBe('')
    expect([doc[0], doc.at(-1)]).toEqual(['<!DOCTYPE html>', '</html>'])
  })

  it('has a 25-line prologue, each line indented by at least eight blanks', () => {
    const prologue = lines(consoleCaptureScript)
    expect(prologue).toHaveLength(25)
    for (const line of prologue) expect(line).toMatch(/^ {8,}\S/)
  })

  it('inserts everything unescaped, libraries in order, each further one on its own line', () => {
    const html = '<div title="a&b">"x" <b>y</b></div>'
    const css = 'a::after { content: "<&>"; }'
    const js = "const s = '<b>&amp;</b>';"
    const libs = [lib('a', '<script src="https://x/a.js?x=1&y=2"></script>'), lib('b', '<link rel="stylesheet" href="b.css">')]
    const doc = buildPreviewDocument(html, css, js, libs, null)
    for (const part of [html, css, js, libs[0].tag, libs[1].tag]) expect(doc).toContain(part)
    const l = lines(doc)
    expect(l[5]).toBe('    ' + libs[0].tag)
    expect(l[6]).toBe('    ' + libs[1].tag)
    expect(l[43]).toBe("        try { const s = '<b>&amp;</b>';")
  })

  it('orders the font link before the style, and the body rule, font rules, then user CSS inside it', () => {
    const doc = buildPreviewDocument('x', 'h1 { color: red; }', '', [], { headingFont: 'Playfair Display', bodyFont: 'Lato' })
    const link = doc.indexOf('<link href="https://fonts.googleapis.com/css2?family=Playfair+Display')
    const style = doc.indexOf('<style>')
    expect(link).toBeGreaterThan(0)
    expect(link).toBeLessThan(style)
    const body = doc.indexOf('body { margin: 0')
    const fontRules = doc.indexOf(':root {')
    const user = doc.indexOf('h1 { color: red; }')
    expect(style < body && body < fontRules && fontRules < user).toBe(true)
    expect(lines(doc)).toHaveLength(54)
    expect(lines(doc)[9]).toBe('        ')
  })

  it('lets a last-line comment in the script still close the try block', () => {
    const doc = lines(buildPreviewDocument('x', 'y', 'run() // done', [], null))
    expect(doc[42]).toBe('        try { run() // done')
    expect(doc[43].trim()).toBe('}')
  })
})

describe('the whole preview document', () => {
  const libs = [lib('a', '<script src="a.js"></script>'), lib('b', '<link rel="stylesheet" href="b.css">')]
  const fonts = { headingFont: 'Playfair Display', bodyFont: 'Lato' }
  it.each([
    ['no libraries or fonts', [], null, ['    ', '    ', '    <style>', '        body { margin: 0; padding: 1rem; }', '        ', '        p { color: red; }', '    </style>']],
    [
      'two libraries and a font pairing',
      libs,
      fonts,
      [
        '    <script src="a.js"></script>',
        '    <link rel="stylesheet" href="b.css">',
        '    <link href="https://fonts.googleapis.com/css2?family=Playfair+Display:wght@400;600;700&family=Lato:wght@400;600;700&display=swap" rel="stylesheet">',
        '    <style>',
        '        body { margin: 0; padding: 1rem; }',
        '        ',
        '    :root {',
        "      --font-heading: 'Playfair Display', serif;",
        "      --font-body: 'Lato', sans-serif;",
        '    }',
        '    h1, h2, h3, h4, h5, h6 { font-family: var(--font-heading); }',
        '    body { font-family: var(--font-body); }',
        '        p { color: red; }',
        '    </style>',
      ],
    ],
  ] as const)('with %s, byte for byte', (_case, libraries, pairing, head) => {
    expect(buildPreviewDocument('<p>hi</p>', 'p { color: red; }', 'run()', libraries, pairing)).toBe(
      [
        '<!DOCTYPE html>',
        '<html lang="en">',
        '<head>',
        '    <meta charset="UTF-8">',
        '    <meta name="viewport" content="width=device-width, initial-scale=1.0">',
        ...head,
        '</head>',
        '<body>',
        '    <p>hi</p>',
        '    <script>',
        consoleCaptureScript,
        '',
        '        try { run()',
        '        }',
        "        catch (err) { console.error('[Runtime Error]', String(err)); }",
        '    </script>',
        '</body>',
        '</html>',
      ].join('\n'),
    )
  })
})

describe('font address', () => {
  it.each([
    [
      'Playfair Display',
      'Lato',
      'https://fonts.googleapis.com/css2?family=Playfair+Display:wght@400;600;700&family=Lato:wght@400;600;700&display=swap',
    ],
    ['Inter', 'Inter', 'https://fonts.googleapis.com/css2?family=Inter:wght@400;600;700&display=swap'],
    ['Inter', 'inter', 'https://fonts.googleapis.com/css2?family=Inter:wght@400;600;700&family=inter:wght@400;600;700&display=swap'],
    ['A  B&c', 'Ö', 'https://fonts.googleapis.com/css2?family=A++B&c:wght@400;600;700&family=Ö:wght@400;600;700&display=swap'],
  ])('%j + %j', (headingFont, bodyFont, url) => {
    expect(buildFontStylesheetUrl({ headingFont, bodyFont })).toBe(url)
  })
})

describe('font rules', () => {
  it('writes the six lines after a line break, with generic families by name', () => {
    expect(buildFontCss({ headingFont: 'Cormorant Garamond', bodyFont: 'Proza Libre' })).toBe(
      [
        '',
        '    :root {',
        "      --font-heading: 'Cormorant Garamond', serif;",
        "      --font-body: 'Proza Libre', sans-serif;",
        '    }',
        '    h1, h2, h3, h4, h5, h6 { font-family: var(--font-heading); }',
        '    body { font-family: var(--font-body); }',
      ].join('\n'),
    )
  })

  it.each([
    ['Source Serif 4', 'serif'],
    ['Libre Baskerville', 'serif'],
    ['Playfair Display', 'serif'],
    ['serif lowercase', 'sans-serif'],
    ['Inter', 'sans-serif'],
  ])('%s is %s', (name, generic) => {
    expect(buildFontCss({ headingFont: name, bodyFont: name })).toContain(`--font-heading: '${name}', ${generic};`)
  })

  it('inserts names unescaped', () => {
    expect(buildFontCss({ headingFont: "O'Brien", bodyFont: 'x' })).toContain("'O'Brien'")
  })
})
