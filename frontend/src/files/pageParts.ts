// What of a page the three panes hold and what they cannot: its running script goes to the JS pane, and what has
// no place in them (the head's links, title and meta tags, script files, the attributes of <html> and <body>, of
// a <style> or a <script>, the head as the place where a script runs) is named, so that Open can say so and Save
// can ask before it writes the page without them.

// The types a browser runs a script element's text as JavaScript for, besides "module".
const JAVASCRIPT_TYPES = new Set([
  'application/ecmascript',
  'application/javascript',
  'application/x-ecmascript',
  'application/x-javascript',
  'text/ecmascript',
  'text/javascript',
  'text/javascript1.0',
  'text/javascript1.1',
  'text/javascript1.2',
  'text/javascript1.3',
  'text/javascript1.4',
  'text/javascript1.5',
  'text/jscript',
  'text/livescript',
  'text/x-ecmascript',
  'text/x-javascript',
])

// As a browser decides it: no type (or an empty one), a JavaScript MIME type, or "module". Any other type
// (templates, JSON, import maps, shaders) is a data block that the page's script reads, not script.
export function runsAsJavaScript(script: Element): boolean {
  const type = script.getAttribute('type')
  const language = script.getAttribute('language')
  if (type === '' || (type === null && !language)) return true
  const kind = (type ?? `text/${language}`).trim().toLowerCase()
  return kind === 'module' || JAVASCRIPT_TYPES.has(kind)
}

// The inline scripts whose text the JS pane holds, in document order.
export function runningInlineScripts(doc: Document): Element[] {
  return Array.from(doc.querySelectorAll('script:not([src])')).filter(runsAsJavaScript)
}

// The head of a saved document: what the program writes itself is no loss when it writes it again.
const OWN_TITLE = 'Tovrin Quillpane Project'
const OWN_VIEWPORT = 'width=device-width, initial-scale=1.0'

// "width=device-width, initial-scale=1" and the saved document's own line say the same.
function viewportTerms(content: string): string {
  return content
    .split(/[,;]/)
    .map((term) => {
      const [key = '', value = ''] = term.split('=').map((part) => part.trim().toLowerCase())
      return `${key}=${value === '' || Number.isNaN(Number(value)) ? value : Number(value)}`
    })
    .filter((term) => term !== '=')
    .sort()
    .join(',')
}

function writtenAgain(meta: Element): boolean {
  // The saved document declares its own charset, and is written in it.
  if (meta.hasAttribute('charset') || meta.getAttribute('http-equiv')?.toLowerCase() === 'content-type') return true
  return (
    meta.getAttribute('name')?.toLowerCase() === 'viewport' &&
    viewportTerms(meta.getAttribute('content') ?? '') === viewportTerms(OWN_VIEWPORT)
  )
}

const counted = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`

// Attributes that say no more than the saved document's bare <style> and <script> do.
function sayNothingMore(element: Element, attribute: Attr): boolean {
  const name = attribute.name
  const value = attribute.value.trim().toLowerCase()
  if (element.localName === 'style') return name === 'type' && (value === '' || value === 'text/css')
  if (name === 'language') return true
  return name === 'type' && value !== 'module'
}

// "the attributes of 2 <script> elements (type="module", defer)": what the pane's one bare element drops.
function attributesWords(elements: readonly Element[], tag: string): string | null {
  const names = new Set<string>()
  let count = 0
  for (const element of elements) {
    const lost = Array.from(element.attributes).filter((attribute) => !sayNothingMore(element, attribute))
    if (lost.length) count++
    for (const attribute of lost) names.add(attribute.name === 'type' ? `type="${attribute.value.trim()}"` : attribute.name)
  }
  return count ? `the attributes of ${counted(count, `<${tag}>`, `<${tag}> elements`)} (${[...names].join(', ')})` : null
}

// "a", "a and b", "a, b and c".
export function listInWords(items: readonly string[]): string {
  return items.length <= 1 ? (items[0] ?? '') : `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`
}

export function leftOutOfPanes(doc: Document): string[] {
  let stylesheets = 0
  let metas = 0
  let others = 0
  let title = false
  let base = false
  const linkKinds: string[] = []
  for (const element of doc.head ? Array.from(doc.head.children) : []) {
    switch (element.localName) {
      case 'style':
      case 'script':
        break
      case 'link': {
        const rel = (element.getAttribute('rel') ?? '').trim().toLowerCase()
        if (rel.split(/\s+/).includes('stylesheet')) stylesheets++
        else linkKinds.push(rel || 'no rel')
        break
      }
      case 'meta':
        if (!writtenAgain(element)) metas++
        break
      case 'title':
        if ((element.textContent ?? '') !== OWN_TITLE) title = true
        break
      case 'base':
        base = true
        break
      default:
        others++
    }
  }
  // A script file's own text is read by that file, not run (a loader's configuration, a demo's code).
  const files = Array.from(doc.querySelectorAll('script[src]')).filter(runsAsJavaScript)
  const inline = runningInlineScripts(doc)
  // The JS pane runs after the whole body: a script of the head no longer runs before it.
  const inHead = inline.filter((script) => doc.head?.contains(script)).length
  const withCode = files.filter((script) => (script.textContent ?? '').trim() !== '').length
  const comments = [doc, doc.documentElement, doc.head]
    .flatMap((parent) => (parent ? Array.from(parent.childNodes) : []))
    .filter((node) => node.nodeType === Node.COMMENT_NODE).length
  const htmlAttributes = doc.documentElement
    ? Array.from(doc.documentElement.attributes).filter((a) => !(a.name === 'lang' && a.value === 'en')).length
    : 0

  const words: string[] = []
  if (stylesheets) words.push(counted(stylesheets, 'stylesheet link', 'stylesheet links'))
  if (linkKinds.length) words.push(`${counted(linkKinds.length, 'link', 'links')} (${[...new Set(linkKinds)].join(', ')})`)
  if (files.length) {
    const code = withCode === 0 ? '' : files.length === 1 ? ' with code inside it' : ` (${withCode} with code inside)`
    words.push(counted(files.length, 'script file', 'script files') + code)
  }
  if (inHead)
    words.push(`the place of ${counted(inHead, 'script', 'scripts')} in <head> (${inHead === 1 ? 'it runs' : 'they run'} at the end of <body>)`)
  for (const attributes of [attributesWords(Array.from(doc.querySelectorAll('style')), 'style'), attributesWords(inline, 'script')])
    if (attributes) words.push(attributes)
  if (metas) words.push(counted(metas, 'meta tag', 'meta tags'))
  if (title) words.push('the title')
  if (base) words.push('the base address')
  if (others) words.push(counted(others, 'other element of <head>', 'other elements of <head>'))
  if (comments) words.push(counted(comments, 'comment outside <body>', 'comments outside <body>'))
  if (htmlAttributes) words.push('the attributes of <html>')
  if (doc.body?.attributes.length) words.push('the attributes of <body>')
  return words
}
