import { invoke, shellGlobal } from '../host/core'
import { listen } from '../host/event'
import { useAppStore, type PreviewBackground, type PreviewHalt } from '../store'
import { takeConsoleEntries, type IncomingConsoleEntry } from './consoleIntake'

// The desktop preview is a web view of the shell's own, in a web process of its own, laid over the preview
// area: the user's page can loop or crash without stalling the editor. This module is the page's side of it:
// documents go to the host with a generation number, console lines come back in batches of the current
// generation only, and the host says when it had to end a preview that stopped answering.

export interface NativeRect {
  x: number
  y: number
  width: number
  height: number
}

export interface NativeLayout {
  area: NativeRect | null
  covers: (NativeRect & { kind: 'visual' | 'input' })[]
  background: PreviewBackground
  viewport: number | null
}

interface ConsoleBatch {
  generation: number
  entries: IncomingConsoleEntry[]
  dropped: number
}

let generation = 0
const starts = new WeakMap<object, Promise<void>>()
let lastLayout = ''

// Once per page (per shell): listens to the host and asks whether the last session's preview ended badly, in
// which case this start holds the preview paused before any of the stored page runs.
export function startNativePreview(): Promise<void> {
  const shell = shellGlobal()
  if (!shell) return Promise.reject(new Error('no desktop shell'))
  let started = starts.get(shell)
  if (started) return started
  started = (async () => {
    // All in one round trip: no document goes out before every answer is in, so their order does not matter.
    const [, , { held }] = await Promise.all([
      listen<ConsoleBatch>('quillpane:preview-console', ({ payload }) => {
        if (payload.generation === generation) takeConsoleEntries(payload.entries, payload.dropped)
      }),
      listen<{ generation: number; reason: PreviewHalt['reason'] }>('quillpane:preview-ended', ({ payload }) => {
        if (payload.generation === generation) useAppStore.getState().setPreviewHalt({ reason: payload.reason, atStart: false })
      }),
      invoke<{ held: PreviewHalt['reason'] | null }>('plugin:preview|attach'),
    ])
    if (held) useAppStore.setState({ previewPaused: true, previewHalt: { reason: held, atStart: true } })
  })()
  starts.set(shell, started)
  return started
}

// The document sent ahead, while its delay runs: at its load the host has it at hand and it is only named. A
// text typed on may be sent ahead at each pause and never run; past this size, sending it in vain would cost
// the typing more than it saves, so it goes with its load.
let ahead: { html: string; sandbox: string } | null = null
export const AHEAD_LIMIT = 512 * 1024

export function prepareNativeDocument(html: string, sandbox: string) {
  if (html.length > AHEAD_LIMIT || (ahead !== null && ahead.html === html && ahead.sandbox === sandbox)) return
  const sent = { html, sandbox }
  ahead = sent
  void invoke('plugin:preview|prepare', sent).catch(() => {
    if (ahead === sent) ahead = null
  })
}

// A new document (or none): everything of the one before it is over, its late console lines included.
export function showNativeDocument(html: string | null, sandbox: string) {
  generation += 1
  const args = { generation, sandbox }
  const named = html !== null && ahead !== null && ahead.html === html && ahead.sandbox === sandbox
  ahead = null
  const send = () => invoke('plugin:preview|load', { ...args, html })
  // A host that no longer holds the document sent ahead is sent it after all.
  void (named ? invoke('plugin:preview|load', { ...args, ahead: true }).catch(send) : send()).catch(() => {})
}

export function placeNativePreview(layout: NativeLayout) {
  const text = JSON.stringify(layout)
  if (text === lastLayout) return
  lastLayout = text
  void invoke('plugin:preview|layout', layout as unknown as Record<string, unknown>).catch(() => {
    lastLayout = ''
  })
}
