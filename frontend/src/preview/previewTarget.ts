import type { PreviewBackground } from '../store'
import type { ConsoleLine, PreviewEndReason } from './protocol'

// Where the preview's documents run: the browser edition's sandboxed frame inside the page, or, in the desktop
// program, the host's own web view laid over the preview area (a web process of its own). PreviewArea drives
// the one its edition gives, and takes what it reports: the console lines of the document shown now, and, from
// the desktop's host, that it had to end a preview.
export interface PreviewStyle {
  background: PreviewBackground
  // The backdrop class of the background, for what the area shows around or under the page.
  backdropClass: string
  // A device width in CSS pixels; none fills the area.
  viewport: number | null
}

// What a preview tells the page. Only lines and ends of the document shown now are reported.
export interface PreviewReports {
  // Documents may be shown.
  ready(): void
  // Console lines as the page wrote them (the browser edition's frame): they are bounded where they come in.
  consoleLines(lines: readonly ConsoleLine[]): void
  // A batch of console lines bounded where they entered (the desktop's host page), and how many older lines of
  // the same document it left out.
  consoleBatch(lines: readonly ConsoleLine[], dropped: number): void
  // The host ended the preview: it stopped answering, crashed or ran out of memory.
  ended(reason: PreviewEndReason): void
  // Escape was pressed in the preview.
  escape(): void
}

// The document one state of the code makes, ahead of its delay. Each state has an edit number of its own,
// never given again: a document shown with that edit is this same text, which a target that took it ahead then
// knows without comparing texts.
export interface Upcoming {
  text: string
  edit: number
}

export interface PreviewTarget {
  // Whether it takes the document that is due next while its delay runs (prepare).
  readonly takesAhead: boolean
  // Starts in `area`, the element that stands for the preview, reporting to `reports`. Returns the end: the page
  // in it stops and nothing is shown.
  attach(area: HTMLElement, style: PreviewStyle, reports: PreviewReports): () => void
  // The document that runs now, or none. The same document and identity again only take the sandbox tokens,
  // which apply from its next load, as a frame's attribute does; a new identity runs the document afresh.
  // `edit`: the edit of the upcoming document this is, when it is one.
  show(documentText: string | null, sandbox: string, identity: string, edit: number | null): void
  // The upcoming document, of the current code (`edit`), due once its delay has run.
  prepare(documentText: string, sandbox: string, edit: number): void
  // The area's style changed.
  place(style: PreviewStyle): void
  // The classes of the area's element.
  areaClass(style: PreviewStyle): string
}
