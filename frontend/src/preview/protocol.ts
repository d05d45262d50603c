import type { PreviewBackground, PreviewHalt } from '../store/types'

// The preview's protocol as the app page speaks it: the desktop host's commands and events with their
// payloads, the console message of the capture script, and the console's limits; and the names of the channel
// between the host and the preview's own host page. The host mirrors this table once
// (src/shell/preview_protocol.hpp); the browser edition uses the message and the limits only.

export const previewCommands = {
  // How the last run's preview ended, when it ended badly: a start then holds the preview paused.
  lastEnd: 'plugin:preview|last_end',
  layout: 'plugin:preview|layout',
  prepare: 'plugin:preview|prepare',
  load: 'plugin:preview|load',
} as const

export const previewEvents = {
  console: 'quillpane:preview-console',
  ended: 'quillpane:preview-ended',
  // Escape was pressed in the preview, which has the keyboard: the app's Escape keys never see it.
  escape: 'quillpane:preview-escape',
} as const

export const previewErrors = {
  noneAhead: 'The preview holds no document sent ahead.',
} as const

// The console's limits belong to the store, which keeps the lines; the table carries them to the host.
export { consoleLimits } from '../store/consoleLimits'

export const CONSOLE_MESSAGE_TYPE = 'quorvell-console'
// The capture script's word that Escape was pressed in the browser edition's frame.
export const ESCAPE_MESSAGE_TYPE = 'quorvell-escape'

// The desktop host and the preview's own host page speak these, the app page never: the host hands them to the
// host page's bridge (src/shell/gtk/preview/bridge.js). Each message is an object whose `type` is its name; the
// payloads are written beside the host's mirror.
export const hostPage = {
  // The bridge's message handler, and what the bridge posts to ask for its inbox.
  handler: 'quillpanePreview',
  inbox: 'inbox',
  // Host -> host page, in its inbox.
  toPage: { show: 'show', prepare: 'prepare', style: 'style', dialog: 'dialog', taken: 'taken', ping: 'ping' },
  // Host page -> host.
  fromPage: { ready: 'ready', shown: 'shown', pong: 'pong', resend: 'resend', console: 'console' },
} as const

export type PreviewEndReason = PreviewHalt['reason']

export interface PreviewRect {
  x: number
  y: number
  width: number
  height: number
}

// layout: where the preview's view goes in the app view, what the page draws over it, and its style.
export interface PreviewLayout {
  area: PreviewRect | null
  // Relative to the area; a visual cover's corners round with `radius`, a tint's colour is red, green, blue
  // and alpha from 0 to 1.
  covers: (PreviewRect & { kind: 'visual' | 'input' | 'tint'; radius?: number; tint?: [number, number, number, number] })[]
  background: PreviewBackground
  viewport: number | null
  // The page's own width in CSS pixels, unrounded: the host finds from it the zoom the engine gives the page.
  pageWidth?: number
}

// prepare: the document due next. The host answers with the token that names it in its load: opaque to the
// page, and never given twice.
export interface PrepareArgs {
  html: string
  sandbox: string
}
export type AheadToken = number

// load: the document that runs now, whole, none (null), or named by its token when it was sent ahead.
export type LoadArgs = { generation: number; sandbox: string } & ({ html: string | null } | { token: AheadToken })

export interface ConsoleLine {
  method: string
  args: string[]
  // The preview's clock at the call, when it sent one.
  timestamp?: number | null
}

// The console event: lines of one document, and how many older ones of it were left out.
export interface ConsoleBatch {
  generation: number
  entries: ConsoleLine[]
  dropped: number
}

export interface PreviewEnded {
  generation: number
  reason: PreviewEndReason
}

export interface LastEnd {
  held: PreviewEndReason | null
}
