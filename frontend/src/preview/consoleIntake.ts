import { MAX_CONSOLE_ENTRIES, useAppStore } from '../store'

// The preview's console lines reach the store in batches, at most one per frame: a page that logs in a tight loop
// costs the editor one store update and one panel render per frame, not one per line. The first line after a quiet
// frame goes at once: there is nothing to batch it with.

export interface IncomingConsoleEntry {
  method: string
  args: string[]
  // The preview frame's clock at the call, when it sent one.
  timestamp?: number | null
}

const FRAME_MS = 16

let pending: IncomingConsoleEntry[] = []
let skipped = 0
let scheduled = false
let lastFlush = -Infinity
// Lines written before the console was last emptied belong to what the user cleared away.
let clearedAt = -Infinity

function flush() {
  scheduled = false
  lastFlush = Date.now()
  const batch = pending
  const dropped = skipped
  pending = []
  skipped = 0
  useAppStore.getState().addConsoleEntries(batch, dropped)
}

function schedule() {
  if (scheduled) return
  // Never longer than a frame, whatever the clock did meanwhile.
  const wait = Math.min(FRAME_MS, lastFlush + FRAME_MS - Date.now())
  if (wait <= 0) return flush()
  scheduled = true
  setTimeout(flush, wait)
}

// `droppedBefore`: older lines of the same document that the sender already left out.
export function takeConsoleEntries(entries: readonly IncomingConsoleEntry[], droppedBefore = 0) {
  let fresh = 0
  for (const entry of entries) {
    if (typeof entry.timestamp === 'number' && entry.timestamp < clearedAt) continue
    pending.push(entry)
    fresh++
  }
  if (fresh === 0) return
  skipped += droppedBefore
  if (pending.length > 2 * MAX_CONSOLE_ENTRIES) {
    skipped += pending.length - MAX_CONSOLE_ENTRIES
    pending = pending.slice(-MAX_CONSOLE_ENTRIES)
  }
  schedule()
}

// Emptying the console (Clear, a forced refresh, a project reset) also empties what is on its way.
useAppStore.subscribe((state, previous) => {
  if (state.consoleEntries !== previous.consoleEntries && state.consoleEntries.length === 0 && state.consoleIdCounter === 0) {
    pending = []
    skipped = 0
    clearedAt = Date.now()
  }
})
