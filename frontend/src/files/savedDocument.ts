import { htmlPage } from './htmlPage'
import { leftOutOfPanes, runningInlineScripts, runsAsJavaScript } from './pageParts'
import { stylesheetAsWritten } from './textDecoding'

export const PRODUCT_TITLE = 'Tovrin Quillpane'

export const ACCEPTED_EXTENSIONS = ['html', 'htm', 'txt', 'css', 'js', 'md'] as const

export interface PaneTexts {
  html: string
  css: string
  js: string
}

export function buildSavedHtml(html: string, css: string, js: string): string {
  return htmlPage([`    <title>${PRODUCT_TITLE} Project</title>`, '    <style>', css, '    </style>'], [html, '    <script>', js, '    </script>'])
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

export const CSS_PLACEHOLDER_HTML = '<p>Edit your stylesheet \u2014 preview updates live.</p>'
export const JS_PLACEHOLDER_HTML = '<p>JavaScript preview runs below.</p>'
export const TEXT_FILE_CSS = [
  'pre.text-file {',
  '  white-space: pre-wrap;',
  '  word-break: break-word;',
  '  font-family: ui-monospace, monospace;',
  '  font-size: 0.95rem;',
  '  line-height: 1.6;',
  '  margin: 0;',
  '}',
].join('\n')

// The part after the last "."; a path without one gives the whole path, which matches no known row.
export function fileExtension(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase()
}

// How a file is read into the panes and saved back: a page, or a stylesheet, script or text file of its own form.
export type FileForm = 'html' | 'css' | 'js' | 'text'

export function fileForm(path: string): FileForm {
  switch (fileExtension(path)) {
    case 'css':
      return 'css'
    case 'js':
      return 'js'
    case 'txt':
    case 'md':
      return 'text'
    default:
      return 'html'
  }
}

// What a page opened into the panes: their three texts, and in words what of it they do not hold ("2
// stylesheet links", "the title"); an empty list when it opened whole.
export interface SplitPage extends PaneTexts {
  leftOut: string[]
}

export function splitHtmlDocument(text: string): SplitPage {
  const doc = new DOMParser().parseFromString(text, 'text/html')
  const joined = (elements: Iterable<Element>) =>
    Array.from(elements, (element) => element.textContent ?? '')
      .join('\n\n')
      .trim()
  const css = joined(doc.querySelectorAll('style'))
  const js = joined(runningInlineScripts(doc))
  let html = ''
  if (doc.body) {
    const body = doc.body.cloneNode(true) as HTMLElement
    for (const script of Array.from(body.querySelectorAll('script'))) if (runsAsJavaScript(script)) script.remove()
    // The head's data blocks (templates, JSON, import maps) come first in the markup, as the panes have no head.
    const headData = doc.head ? Array.from(doc.head.querySelectorAll('script')).filter((script) => !runsAsJavaScript(script)) : []
    body.prepend(...headData.flatMap((script) => [script.cloneNode(true), '\n']))
    html = body.innerHTML.trim()
  }
  return { html, css, js, leftOut: leftOutOfPanes(doc) }
}

export function parseOpenedFile(text: string, path: string): SplitPage {
  switch (fileForm(path)) {
    case 'css':
      return { html: CSS_PLACEHOLDER_HTML, css: text, js: '', leftOut: [] }
    case 'js':
      return { html: JS_PLACEHOLDER_HTML, css: '', js: text, leftOut: [] }
    case 'text':
      return { html: `<pre class="text-file">${escapeHtml(text)}</pre>`, css: TEXT_FILE_CSS, js: '', leftOut: [] }
    case 'html':
      return splitHtmlDocument(text)
  }
}

const blank = (text: string) => text.trim() === ''

// The text of a text file's `pre` element while the HTML pane is still exactly that element; null once it holds
// markup or anything beside it.
function preText(html: string): string | null {
  const match = /^\s*<pre class="text-file">([^<]*)<\/pre>\s*$/.exec(html)
  if (!match) return null
  // Character references decoded one by one as the parser would, so line breaks stay exactly as typed.
  const decoder = document.createElement('textarea')
  return match[1].replace(/&(?:#x[0-9a-f]+|#[0-9]+|[a-z][a-z0-9]*);/gi, (reference) => {
    decoder.innerHTML = reference
    return decoder.value
  })
}

// What Save writes to a file of `form`: the saved document for a page, a stylesheet's or a script's own pane,
// a text file's text. Null when the panes hold more than that form keeps.
export function savedText(form: FileForm, { html, css, js }: PaneTexts): string | null {
  switch (form) {
    case 'html':
      return buildSavedHtml(html, css, js)
    case 'css':
      return blank(js) && (blank(html) || html === CSS_PLACEHOLDER_HTML) ? stylesheetAsWritten(css) : null
    case 'js':
      return blank(css) && (blank(html) || html === JS_PLACEHOLDER_HTML) ? js : null
    case 'text':
      return blank(js) && (blank(css) || css === TEXT_FILE_CSS) ? preText(html) : null
  }
}
