import { isDesktopShell } from '../files/desktop'
import type { PreviewBackground } from '../store'
import { framePreview } from './framePreview'
import { nativePreview } from './nativePreview'

// Where the preview's documents run: the browser edition's sandboxed frame inside the page, or, in the desktop
// program, the host's own web view laid over the preview area (a web process of its own). PreviewArea drives
// one of them, picked once. Each hands the console lines of the document shown now to the console intake, and
// the desktop's host says through it when it had to end a preview.
export interface PreviewStyle {
  background: PreviewBackground
  // The backdrop class of the background, for what the area shows around or under the page.
  backdropClass: string
  // A device width in CSS pixels; none fills the area.
  viewport: number | null
}

export interface PreviewTarget {
  // Whether it takes the document that is due next while its delay runs (prepare).
  readonly takesAhead: boolean
  // Starts in `area`, the element that stands for the preview; `ready` runs once documents may be shown.
  // Returns the end: the page in it stops and nothing is shown.
  attach(area: HTMLElement, style: PreviewStyle, ready: () => void): () => void
  // The document that runs now, or none. The same document and identity again only take the sandbox tokens,
  // which apply from its next load, as a frame's attribute does; a new identity runs the document afresh.
  show(documentText: string | null, sandbox: string, identity: string): void
  // The document that the current code makes, due once its delay has run.
  prepare(documentText: string, sandbox: string): void
  // The area's style changed.
  place(style: PreviewStyle): void
  // The classes of the area's element.
  areaClass(style: PreviewStyle): string
}

export function pickPreviewTarget(): PreviewTarget {
  return isDesktopShell() ? nativePreview : framePreview
}
