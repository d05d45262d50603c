import { describe, expect, it } from 'vitest'
import {
  CSS_PLACEHOLDER_HTML,
  JS_PLACEHOLDER_HTML,
  TEXT_FILE_CSS,
  buildSavedHtml,
  escapeHtml,
  parseOpenedFile,
  splitHtmlDocument,
} from './savedDocument'

describe('buildSavedHtml', () => {
  it('writes the fixed frame with the texts unchanged, LF only and no final line feed', () => {
    expect(buildSavedHtml('<p>a & b</p>', 'p {\n  color: red;\n}', 'let x = "<b>"')).toBe(
      [
        '<!DOCTYPE html>',
        '<html lang="en">',
        '<head>',
        '    <meta charset="UTF-8">',
        '    <meta name="viewport" content="width=device-width, initial-scale=1.0">',
        '    <title>Tovrin Quillpane Project</title>',
        '    <style>',
        'p {',
        '  color: red;',
        '}',
        '    </style>',
        '</head>',
        '<body>',
        '<p>a & b</p>',
        '    <script>',
        'let x = "<b>"',
        '    </script>',
        '</body>',
        '</html>',
      ].join('\n'),
    )
  })

  it('leaves one empty line for an empty stylesheet', () => {
    expect(buildSavedHtml('', '', '')).toContain('    <style>\n\n    </style>')
  })
})

describe('saved document read back', () => {
  // [case, html, css, js, expected html, expected css, expected js]; the frame's indented closing lines
  // leave their white space inside a joined text.
  it.each([
    ['plain single-line texts come back exactly', '<p>Hi</p>', 'p{color:red}', 'console.log(1)', '<p>Hi</p>', 'p{color:red}', 'console.log(1)'],
    ['trailing empty lines are trimmed', '<p>Hi</p>\n', 'p{color:red}\n', 'console.log(1)\n', '<p>Hi</p>', 'p{color:red}', 'console.log(1)'],
    ['markup comes back in the parser\u2019s serialised form', '<P CLASS=a>x<br/></P>', 'a{}', 'b()', '<p class="a">x<br></p>', 'a{}', 'b()'],
    ['a style element in the markup joins the css and stays in the markup', '<style>h1{}</style><h1>t</h1>', 'p{}', '', '<style>h1{}</style><h1>t</h1>', 'p{}\n    \n\nh1{}', ''],
    ['an inline script in the markup moves into js, before the saved script', '<p>x</p><script>first()</script>', '', 'second()', '<p>x</p>', '', 'first()\n\n\nsecond()'],
    ['an external script in the markup is lost', '<script src="a.js"></script><p>x</p>', '', 'run()', '<p>x</p>', '', 'run()'],
    ['a data block in the markup stays there', '<script type="text/template"><b>t</b></script>', '', 'run()', '<script type="text/template"><b>t</b></script>', '', 'run()'],
  ])('%s', (_case, html, css, js, outHtml, outCss, outJs) => {
    expect(parseOpenedFile(buildSavedHtml(html, css, js), '/home/u/page.html')).toMatchObject({ html: outHtml, css: outCss, js: outJs })
  })

  it('opens whole: the saved document\u2019s own head is written again, so nothing is left out', () => {
    expect(parseOpenedFile(buildSavedHtml('<p>x</p>', 'a{}', 'b()'), 'x.html').leftOut).toEqual([])
    expect(parseOpenedFile(buildSavedHtml('<script src="a.js">cfg()</script>', '', ''), 'x.html').leftOut).toEqual(['1 script file with code inside it'])
  })

  it('an end tag inside the css closes the style early and the rest lands in the body', () => {
    const back = parseOpenedFile(buildSavedHtml('<p>x</p>', 'a{}</STYLE><i>leak</i>', ''), 'x.html')
    expect(back.css).toBe('a{}')
    expect(back.html).toContain('<i>leak</i>')
  })
})

describe('parseOpenedFile by extension', () => {
  const text = 'a < b & c > "d"\nline 2'
  const asText = { html: `<pre class="text-file">a &lt; b &amp; c &gt; "d"\nline 2</pre>`, css: TEXT_FILE_CSS, js: '', leftOut: [] }
  it.each([
    ['/p/style.css', { html: CSS_PLACEHOLDER_HTML, css: text, js: '', leftOut: [] }],
    ['/p/STYLE.CSS', { html: CSS_PLACEHOLDER_HTML, css: text, js: '', leftOut: [] }],
    ['/p/app.js', { html: JS_PLACEHOLDER_HTML, css: '', js: text, leftOut: [] }],
    ['/p/App.Js', { html: JS_PLACEHOLDER_HTML, css: '', js: text, leftOut: [] }],
    ['/p/notes.txt', asText],
    ['/p/NOTES.TXT', asText],
    ['/p/readme.md', asText],
    ['/p/README.MD', asText],
  ])('%s', (path, expected) => {
    expect(parseOpenedFile(text, path)).toEqual(expected)
  })

  it.each(['/p/page.html', '/p/page.HTM', '/p/noextension', '/p/archive.zip', '/p/my.css.folder/file'])(
    '%s is read as an HTML document',
    (path) => {
      expect(parseOpenedFile('<style>s{}</style><b>x</b><script>y()</script>', path)).toEqual({ html: '<b>x</b>', css: 's{}', js: 'y()', leftOut: [] })
    },
  )

  it('uses an em dash in the stylesheet placeholder', () => {
    expect(CSS_PLACEHOLDER_HTML).toBe('<p>Edit your stylesheet \u2014 preview updates live.</p>')
  })
})

describe('splitHtmlDocument', () => {
  // Only the joined whole is trimmed, so white space inside each element's text stays.
  it('joins two style elements from head and body with one empty line', () => {
    const doc = '<html><head><style>\n a{} \n</style></head><body><p>x</p><style>b{}</style></body></html>'
    expect(splitHtmlDocument(doc)).toEqual({ html: '<p>x</p><style>b{}</style>', css: 'a{} \n\n\nb{}', js: '', leftOut: [] })
  })

  it('drops external scripts, joins the inline scripts that run, and keeps data blocks as markup in their place', () => {
    const doc = [
      '<head><script src="https://cdn.example/lib.js"></script><script type="module">import "./m.js"</script>',
      '<script type="importmap">{"imports":{}}</script></head>',
      '<body><div>x</div><script type="application/json">{"a":1}</script><script src="local.js"></script>',
      '<script type=" TEXT/JavaScript ">a()</script><script language="javascript">b()</script><script type="">c()</script>',
      '<script type="text/x-template" id="t"><li>{{ x }}</li></script><script type="x-shader/x-vertex">void main(){}</script></body>',
    ].join('')
    expect(splitHtmlDocument(doc)).toEqual({
      html: '<script type="importmap">{"imports":{}}</script>\n<div>x</div><script type="application/json">{"a":1}</script>' +
        '<script type="text/x-template" id="t"><li>{{ x }}</li></script><script type="x-shader/x-vertex">void main(){}</script>',
      css: '',
      js: 'import "./m.js"\n\na()\n\nb()\n\nc()',
      leftOut: ['2 script files', 'the place of 1 script in <head> (it runs at the end of <body>)', 'the attributes of 1 <script> (type="module")'],
    })
  })

  // [case, the page, what the panes do not hold]
  it.each([
    ['a whole page', '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="initial-scale=1, width=device-width"><style>a{}</style></head><body><p>x</p></body></html>', []],
    ['head, links and body attributes',
      '<html lang="de" class="x"><head><title>T</title><meta name="description" content="d"><link rel="stylesheet" href="a.css"><link rel="Stylesheet" href="b.css"><link rel="canonical" href="/c"><link rel="icon" href="i.png"><base href="/"><!-- note --><noscript><link rel="preload" href="p"></noscript></head><body class="manpage" id="top"><p>x</p></body></html>',
      ['2 stylesheet links', '2 links (canonical, icon)', '1 meta tag', 'the title', 'the base address', '1 other element of <head>', '1 comment outside <body>', 'the attributes of <html>', 'the attributes of <body>']],
    ['script files, one of them with code inside it', '<script src="require.js"></script><script src="boot.js">$("#a").accordion()</script><p>x</p>', ['2 script files (1 with code inside)']],
    ['a script file of a data type is markup, not a script file', '<script type="text/template" src="t.html"></script>', []],
    ['scripts of the head, which the JS pane runs after the body',
      '<head><script>first()</script><script type="text/javascript">second()</script><script type="application/json">{}</script></head><body><script>third()</script></body>',
      ['the place of 2 scripts in <head> (they run at the end of <body>)']],
    ['attributes of <style> and <script>, in head and body',
      '<head><style media="print">a{}</style><style type="text/css">b{}</style><script src="x.js" defer></script></head><body><style nonce="n" type="TEXT/CSS">c{}</style><script type="module" async>m()</script><script defer nonce="n" language="JavaScript">d()</script><script type="text/template" id="t"></script></body>',
      ['1 script file', 'the attributes of 2 <style> elements (media, nonce)', 'the attributes of 2 <script> elements (type="module", async, defer, nonce)']],
  ])('names what it leaves out: %s', (_case, doc, leftOut) => {
    expect(splitHtmlDocument(doc).leftOut).toEqual(leftOut)
  })

  it('drops everything outside the body but styles and scripts', () => {
    const doc = '<head><title>T</title><meta name="x"><link rel="stylesheet" href="s.css"></head><body> <h1>Y</h1> </body>'
    expect(splitHtmlDocument(doc)).toMatchObject({ html: '<h1>Y</h1>', css: '', js: '' })
  })

  it('gives empty panes for an empty text', () => {
    expect(splitHtmlDocument('')).toEqual({ html: '', css: '', js: '', leftOut: [] })
  })
})

describe('escapeHtml', () => {
  it.each([
    ['a & b', 'a &amp; b'],
    ['<a href="x">\'q\'</a>', '&lt;a href="x"&gt;\'q\'&lt;/a&gt;'],
    ['&lt;', '&amp;lt;'],
  ])('%j', (input, output) => {
    expect(escapeHtml(input)).toBe(output)
  })
})
