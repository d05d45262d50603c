import { htmlPage } from './htmlPage'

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

export function splitHtmlDocument(text: string): PaneTexts {
  const doc = new DOMParser().parseFromString(text, 'text/html')
  const joined = (elements: Iterable<Element>) =>
    Array.from(elements, (element) => element.textContent ?? '')
      .join('\n\n')
      .trim()
  const css = joined(doc.querySelectorAll('style'))
  const js = joined(doc.querySelectorAll('script:not([src])'))
  let html = ''
  if (doc.body) {
    const body = doc.body.cloneNode(true) as HTMLElement
    for (const script of Array.from(body.querySelectorAll('script'))) script.remove()
    html = body.innerHTML.trim()
  }
  return { html, css, js }
}

export function parseOpenedFile(text: string, path: string): PaneTexts {
  switch (fileExtension(path)) {
    case 'css':
      return { html: CSS_PLACEHOLDER_HTML, css: text, js: '' }
    case 'js':
      return { html: JS_PLACEHOLDER_HTML, css: '', js: text }
    case 'txt':
    case 'md':
      return { html: `<pre class="text-file">${escapeHtml(text)}</pre>`, css: TEXT_FILE_CSS, js: '' }
    default:
      return splitHtmlDocument(text)
  }
}

// Files that are not HTML documents: saving the HTML document over one would replace its own format.
export function isForeignFormat(path: string): boolean {
  return ['css', 'js', 'txt', 'md'].includes(fileExtension(path))
}
