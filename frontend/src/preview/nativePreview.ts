import { invoke, shellGlobal } from '../host/core'
import { listen } from '../host/event'
import { useAppStore } from '../store'
import type { PreviewReports, PreviewStyle, PreviewTarget } from './previewTarget'
import {
  previewCommands, previewEvents, type AheadToken, type ConsoleBatch, type LastEnd, type LoadArgs, type PrepareArgs, type PreviewEnded,
  type PreviewLayout, type PreviewRect,
} from './protocol'

// The desktop preview: a web view of the host's own, in a web process of its own, laid over the preview area,
// so that the user's page can loop or crash without stalling the editor. Documents go to the host with a
// generation number; console lines come back in batches, of which only the current generation's are taken; the
// host says when it had to end a preview that stopped answering. The document sent ahead follows the sequence
// written down beside the host's side of the protocol (src/shell/preview_protocol.hpp).

// Elements the page draws over the workspace: the host cuts them out of the preview's view so they show.
// A cover marked "input" is a transparent click catcher: it takes the pointer but leaves the preview visible;
// one marked "tint" is a see-through backdrop, whose colour the host lays over the preview.
const COVERS = '[data-preview-cover], .context-view'
const SAFETY_CHECK_MS = 500
const SETTLE_FRAMES = 10

function holdsCover(node: Node): boolean {
  return node instanceof Element && (node.matches(COVERS) || node.querySelector(COVERS) !== null)
}

function intersect(a: DOMRect | PreviewRect, b: PreviewRect): PreviewRect | null {
  const x = Math.max(a.x, b.x)
  const y = Math.max(a.y, b.y)
  const right = Math.min(a.x + a.width, b.x + b.width)
  const bottom = Math.min(a.y + a.height, b.y + b.height)
  return right > x && bottom > y ? { x, y, width: right - x, height: bottom - y } : null
}

// A backdrop's colour as red, green, blue and alpha, each 0 to 1, whatever form the style gives it in.
const tints = new Map<string, [number, number, number, number]>()
function tintOf(colour: string): [number, number, number, number] {
  let tint = tints.get(colour)
  if (!tint) {
    const canvas = document.createElement('canvas')
    canvas.width = canvas.height = 1
    const context = canvas.getContext('2d', { willReadFrequently: true })
    if (!context) return [0, 0, 0, 0.5]
    context.fillStyle = colour
    context.fillRect(0, 0, 1, 1)
    const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data
    tint = [r / 255, g / 255, b / 255, a / 255]
    tints.set(colour, tint)
  }
  return tint
}

function measure(area: HTMLElement, style: PreviewStyle): PreviewLayout {
  const screen = { x: 0, y: 0, width: window.innerWidth, height: window.innerHeight }
  const visible = intersect(area.getBoundingClientRect(), screen)
  const covers: PreviewLayout['covers'] = []
  if (visible) {
    for (const element of document.querySelectorAll<HTMLElement>(COVERS)) {
      const box = element.getBoundingClientRect()
      if (!intersect(box, visible)) continue
      // The whole element, outward to whole pixels, so no sliver of the preview paints over a cover's edge and
      // its corners round where the element's do.
      const x = Math.floor(box.x - visible.x)
      const y = Math.floor(box.y - visible.y)
      const kind = element.dataset.previewCover === 'input' ? 'input' : element.dataset.previewCover === 'tint' ? 'tint' : 'visual'
      const computed = getComputedStyle(element)
      covers.push({
        x,
        y,
        width: Math.ceil(box.x - visible.x + box.width) - x,
        height: Math.ceil(box.y - visible.y + box.height) - y,
        kind,
        radius: parseFloat(computed.borderTopLeftRadius) || 0,
        ...(kind === 'tint' ? { tint: tintOf(computed.backgroundColor) } : {}),
      })
    }
  }
  const rounded = visible && { x: Math.round(visible.x), y: Math.round(visible.y), width: Math.round(visible.width), height: Math.round(visible.height) }
  const pageWidth = window.visualViewport?.width ?? window.innerWidth
  return { area: rounded, covers, background: style.background, viewport: style.viewport, pageWidth }
}

interface Tracking {
  update: () => void
  stop: () => void
}

// Keeps the host's view over `area`: whenever it moves or resizes, whenever a cover comes or goes, and twice a
// second in case something moved unseen.
function track(area: HTMLElement, style: () => PreviewStyle, layout: (next: PreviewLayout) => void): Tracking {
  let frame = 0
  const schedule = () => {
    if (!frame) frame = requestAnimationFrame(update)
  }
  // A cover that came or went is told to the host at once, before the next frame: a click that follows at once
  // (a menu closed, then the preview clicked) goes where the page now shows, however late the frame comes. A
  // cover that just came then settles its place over a few frames (positioning effects, transitions).
  let settling = 0
  const settle = () => {
    layout(measure(area, style()))
    settling = SETTLE_FRAMES
    schedule()
  }
  const update = () => {
    frame = 0
    layout(measure(area, style()))
    if (settling > 0 && --settling > 0) schedule()
  }
  update()
  const resized = new ResizeObserver(schedule)
  resized.observe(area)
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
  return {
    update: schedule,
    stop: () => {
      if (frame) cancelAnimationFrame(frame)
      resized.disconnect()
      mutated.disconnect()
      for (const name of events) window.removeEventListener(name, schedule, true)
      clearInterval(safety)
    },
  }
}

export const AHEAD_LIMIT = 4 * 1024 * 1024

export interface NativePreview extends PreviewTarget {
  // Once per page: listens to the host and asks whether the last session's preview ended badly, in which case
  // this start holds the preview paused before any of the stored page runs.
  start(): Promise<void>
}

// One per page: the host has one preview view, whose documents' generations run on across the areas shown.
export function createNativePreview(): NativePreview {
  let generation = 0
  let started: Promise<void> | null = null
  // Those of the last area attached: a preview that ends after its area went (its document, none, is still the
  // current one) says so all the same.
  let reports: PreviewReports | null = null

  function start(): Promise<void> {
    if (!shellGlobal()) return Promise.reject(new Error('no desktop shell'))
    started ??= (async () => {
      // All in one round trip: no document goes out before every answer is in, so their order does not matter.
      const [, , , { held }] = await Promise.all([
        listen<ConsoleBatch>(previewEvents.console, ({ payload }) => {
          if (payload.generation === generation) reports?.consoleBatch(payload.entries, payload.dropped)
        }),
        listen<PreviewEnded>(previewEvents.ended, ({ payload }) => {
          if (payload.generation === generation) reports?.ended(payload.reason)
        }),
        listen(previewEvents.escape, () => reports?.escape()),
        invoke<LastEnd>(previewCommands.lastEnd),
      ])
      if (held) useAppStore.setState({ previewPaused: true, previewHalt: { reason: held, atStart: true } })
    })()
    return started
  }

  // The document sent ahead, while its delay runs: at its load the host has it at hand and it is only named, so
  // not even a large one crosses two processes after its delay. A text typed on may be sent ahead at each pause
  // and never run; past AHEAD_LIMIT (several megabytes), sending it in vain would cost the typing more than it
  // saves, so it goes with its load. Of it the page keeps what names it, not its text: the edit it came from
  // (the same edit, the same text), its sandbox, and once the host has answered, the host's token for it.
  let ahead: { edit: number; sandbox: string; token: AheadToken | null } | null = null

  function prepare(html: string, sandbox: string, edit: number) {
    if (html.length > AHEAD_LIMIT || (ahead !== null && ahead.edit === edit && ahead.sandbox === sandbox)) return
    const sent = { edit, sandbox, token: null as AheadToken | null }
    ahead = sent
    void invoke<AheadToken>(previewCommands.prepare, { html, sandbox } satisfies PrepareArgs).then(
      (token) => {
        sent.token = token
      },
      () => {
        if (ahead === sent) ahead = null
      },
    )
  }

  // A new document (or none): everything of the one before it is over, its late console lines included.
  function load(html: string | null, sandbox: string, edit: number | null) {
    const current = ++generation
    // Named only once the host has answered with its token; until then it goes whole.
    const token = html !== null && edit !== null && ahead?.edit === edit && ahead.sandbox === sandbox ? ahead.token : null
    ahead = null
    const send = () => invoke(previewCommands.load, { generation: current, sandbox, html } satisfies LoadArgs)
    // A host that no longer holds the document sent ahead is sent it whole after all, unless a later document
    // went meanwhile: this one would run in its place.
    const named = (token: AheadToken) =>
      invoke(previewCommands.load, { generation: current, sandbox, token } satisfies LoadArgs).catch(() => (current === generation ? send() : undefined))
    void (token !== null ? named(token) : send()).catch(() => {})
  }

  let lastLayout = ''
  function layout(next: PreviewLayout) {
    const text = JSON.stringify(next)
    if (text === lastLayout) return
    lastLayout = text
    void invoke(previewCommands.layout, next as unknown as Record<string, unknown>).catch(() => {
      lastLayout = ''
    })
  }

  let shown: { text: string | null; identity: string } | null = null
  let attached: { style: PreviewStyle; tracking: Tracking | null } | null = null

  return {
    start,
    takesAhead: true,
    attach(area, style, attachedReports) {
      const current = { style, tracking: null as Tracking | null }
      attached = current
      reports = attachedReports
      let live = true
      // The first document goes as soon as the host has answered: at start the editors' creation holds the
      // page's thread for a long while, and the preview's own process runs the document meanwhile. A held start
      // has paused the preview by then: this area is on its way out and shows nothing.
      const go = () => {
        if (live && !useAppStore.getState().previewPaused) attachedReports.ready()
      }
      start().then(go, go)
      current.tracking = track(area, () => current.style, layout)
      return () => {
        live = false
        current.tracking?.stop()
        if (attached === current) attached = null
        // The view goes with this element: the page in it stops, and nothing is shown.
        shown = null
        load(null, 'allow-scripts', null)
        layout({ area: null, covers: [], background: 'white', viewport: null })
      }
    },
    show(text, sandbox, identity, edit) {
      // The sandbox tokens take effect with the next document, as a frame's attribute does.
      if (shown && shown.text === text && shown.identity === identity) return
      shown = { text, identity }
      load(text, sandbox, edit)
    },
    prepare,
    place(style) {
      if (!attached) return
      attached.style = style
      attached.tracking?.update()
    },
    // The host page draws the backdrop with the document; until then the area shows the chrome's background.
    areaClass: () => 'h-full ui-bg-base',
  }
}
