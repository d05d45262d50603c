import { asConsoleMessage } from './consoleMessage'
import { ESCAPE_MESSAGE_TYPE } from './protocol'
import type { PreviewReports, PreviewStyle, PreviewTarget } from './previewTarget'

// The browser edition's preview: a sandboxed srcdoc frame inside the page, a frame of its own per document, so
// that the lines a replaced document still had queued come from a window that is no longer shown and are
// dropped with it. Around it the area shows the backdrop, and for a device width a white card of that width.

// A srcdoc document resolves relative addresses against the editor's own page: a link to "index.html" (or a
// "#part" one) would load the editor into the frame, blank there. Against about:srcdoc only in-page links
// resolve; a click on any other relative link is held back, so the page stays as it is. Put on the <head> line,
// so that the document's line numbers stay those that error reports quote.
const FRAME_HEAD =
  '<head><base href="about:srcdoc"><script>addEventListener("click",function(e){' +
  'var a=e.target instanceof Element&&e.target.closest("a[href],area[href]");if(!a)return;' +
  'var h=a.getAttribute("href");if(/^\\s*#/.test(h))return;try{new URL(h)}catch(_){e.preventDefault()}},true)</script>'

const framed = (text: string | null) => (text ?? '').replace('<head>', () => FRAME_HEAD)

const FULL_BOX = 'h-full'
const DEVICE_BOX = 'h-full overflow-auto flex justify-center items-start p-2'
const DEVICE_CARD = 'bg-white rounded shadow-lg h-full shrink-0'

// A target of its own for each preview area.
export function createFramePreview(): PreviewTarget {
  // In the area (which shows the backdrop): the box, which scrolls a device-wide card, and the card holding the frame.
  let box: HTMLDivElement | null = null
  let card: HTMLDivElement | null = null
  let frame: HTMLIFrameElement | null = null
  let shown: { text: string | null; identity: string } | null = null
  let reports: PreviewReports | null = null

  function onMessage(event: MessageEvent) {
    // Only the frame shown now may report; not the page, other frames or a replaced frame.
    const frameWindow = frame?.contentWindow
    if (!frameWindow || event.source !== frameWindow) return
    if ((event.data as { type?: unknown } | null)?.type === ESCAPE_MESSAGE_TYPE) return reports?.escape()
    const message = asConsoleMessage(event.data)
    if (message) reports?.consoleLines([message])
  }

  function style(next: PreviewStyle) {
    if (!box || !card) return
    box.className = next.viewport === null ? FULL_BOX : DEVICE_BOX
    card.className = next.viewport === null ? 'h-full' : DEVICE_CARD
    card.style.width = next.viewport === null ? '' : `${next.viewport}px`
  }

  return {
    takesAhead: false,
    attach(element, initial, attachedReports) {
      box = element.ownerDocument.createElement('div')
      card = element.ownerDocument.createElement('div')
      box.appendChild(card)
      element.replaceChildren(box)
      style(initial)
      reports = attachedReports
      window.addEventListener('message', onMessage)
      attachedReports.ready()
      return () => {
        window.removeEventListener('message', onMessage)
        element.replaceChildren()
        box = card = frame = null
        shown = null
        reports = null
      }
    },
    show(text, sandbox, identity) {
      if (!card) return
      if (frame && shown && shown.text === text && shown.identity === identity) {
        frame.setAttribute('sandbox', sandbox)
        return
      }
      shown = { text, identity }
      const next = card.ownerDocument.createElement('iframe')
      next.title = 'Live Preview'
      next.className = 'w-full h-full border-0'
      next.setAttribute('sandbox', sandbox)
      next.setAttribute('srcdoc', framed(text))
      card.replaceChildren(next)
      frame = next
    },
    prepare() {},
    place: style,
    areaClass: (next) => `h-full ${next.backdropClass}`,
  }
}
