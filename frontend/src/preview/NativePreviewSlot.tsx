import { useEffect, useLayoutEffect, useRef } from 'react'
import { useAppStore, type PreviewBackground } from '../store'
import { placeNativePreview, prepareNativeDocument, showNativeDocument, startNativePreview, type NativeLayout, type NativeRect } from './nativePreview'

// Elements the page draws over the workspace: the host cuts them out of the preview's view so they show.
// A cover marked "input" is a transparent click catcher: it takes the pointer but leaves the preview visible.
const COVERS = '[data-preview-cover], .context-view'
const SAFETY_CHECK_MS = 500
const SETTLE_FRAMES = 10

function holdsCover(node: Node): boolean {
  return node instanceof Element && (node.matches(COVERS) || node.querySelector(COVERS) !== null)
}

interface NativePreviewSlotProps {
  documentText: string
  // The document the current code makes, due once its delay has run: sent ahead meanwhile.
  upcoming: string | null
  sandbox: string
  background: PreviewBackground
  viewport: number | null
  // A new identity runs the document afresh, as a replaced frame does.
  identity: string
}

function intersect(a: DOMRect | NativeRect, b: NativeRect): NativeRect | null {
  const x = Math.max(a.x, b.x)
  const y = Math.max(a.y, b.y)
  const right = Math.min(a.x + a.width, b.x + b.width)
  const bottom = Math.min(a.y + a.height, b.y + b.height)
  return right > x && bottom > y ? { x, y, width: right - x, height: bottom - y } : null
}

function measure(slot: HTMLElement, background: PreviewBackground, viewport: number | null): NativeLayout {
  const screen = { x: 0, y: 0, width: window.innerWidth, height: window.innerHeight }
  const area = intersect(slot.getBoundingClientRect(), screen)
  const covers: NativeLayout['covers'] = []
  if (area) {
    for (const element of document.querySelectorAll<HTMLElement>(COVERS)) {
      const part = intersect(element.getBoundingClientRect(), area)
      if (!part) continue
      // Outward to whole pixels, so no sliver of the preview paints over a cover's edge.
      const x = Math.floor(part.x - area.x)
      const y = Math.floor(part.y - area.y)
      covers.push({
        x,
        y,
        width: Math.ceil(part.x - area.x + part.width) - x,
        height: Math.ceil(part.y - area.y + part.height) - y,
        kind: element.dataset.previewCover === 'input' ? 'input' : 'visual',
      })
    }
  }
  const rounded = area && { x: Math.round(area.x), y: Math.round(area.y), width: Math.round(area.width), height: Math.round(area.height) }
  return { area: rounded, covers, background, viewport }
}

// Stands in the preview area of the desktop app: the shell lays the preview's own view over this element.
export function NativePreviewSlot({ documentText, upcoming, sandbox, background, viewport, identity }: NativePreviewSlotProps) {
  const slot = useRef<HTMLDivElement>(null)
  const attached = useRef(false)
  const sandboxNow = useRef(sandbox)
  sandboxNow.current = sandbox
  const documentNow = useRef(documentText)
  documentNow.current = documentText

  // Layout effects, and the first document sent as soon as the host has answered: at start the editors'
  // creation holds the page's thread for a long while, and the preview's own process runs the document
  // meanwhile.
  useLayoutEffect(() => {
    let live = true
    // A held start has paused the preview by now: this slot is on its way out and shows nothing.
    const ready = () => {
      if (!live || useAppStore.getState().previewPaused) return
      attached.current = true
      showNativeDocument(documentNow.current, sandboxNow.current)
    }
    startNativePreview().then(ready, ready)
    return () => {
      live = false
      // The frame goes with this element: the page in it stops, and nothing is shown.
      showNativeDocument(null, sandboxNow.current)
      placeNativePreview({ area: null, covers: [], background: 'white', viewport: null })
    }
  }, [])

  // The sandbox tokens take effect with the next document, as a frame's attribute does. Handed over with the
  // render that made it, not after the page's next paint: the delay before a document runs is the designed one.
  useLayoutEffect(() => {
    if (attached.current) showNativeDocument(documentText, sandboxNow.current)
  }, [documentText, identity])

  useEffect(() => {
    if (attached.current && upcoming !== null && upcoming !== documentNow.current) prepareNativeDocument(upcoming, sandboxNow.current)
  }, [upcoming])

  useEffect(() => {
    const element = slot.current
    if (!element) return
    let frame = 0
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(update)
    }
    // A cover that just came settles its place over a few frames (positioning effects, transitions).
    let settling = 0
    const settle = () => {
      settling = SETTLE_FRAMES
      schedule()
    }
    const update = () => {
      frame = 0
      placeNativePreview(measure(element, background, viewport))
      if (settling > 0 && --settling > 0) schedule()
    }
    update()
    const resized = new ResizeObserver(schedule)
    resized.observe(element)
    resized.observe(document.documentElement)
    // Menus and dialogs come and go with the DOM; the editors' own churn (every keystroke) is not looked at.
    const mutated = new MutationObserver((records) => {
      if (records.some((r) => r.type === 'attributes' || [...r.addedNodes, ...r.removedNodes].some(holdsCover))) settle()
    })
    mutated.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-preview-cover'] })
    // Hover-only bubbles come and go with the pointer.
    const events = ['resize', 'pointerover', 'pointerout', 'transitionend', 'animationend', 'scroll'] as const
    for (const name of events) window.addEventListener(name, schedule, true)
    const safety = setInterval(schedule, SAFETY_CHECK_MS)
    return () => {
      if (frame) cancelAnimationFrame(frame)
      resized.disconnect()
      mutated.disconnect()
      for (const name of events) window.removeEventListener(name, schedule, true)
      clearInterval(safety)
    }
  }, [background, viewport])

  // The host page draws the backdrop with the document; until then the area shows the chrome's background.
  return <div ref={slot} className="h-full ui-bg-base" data-preview-slot="" />
}
