import { useAppStore } from '../store'
import { consoleLimits, type ConsoleLine } from './protocol'

// Where the preview's console lines enter the page. In the browser edition they come one message at a time from
// the frame: here each is bounded (a long string is shortened with a visible mark), only the newest lines that
// one batch may carry wait, and they reach the store at most once per frame; the first line after a quiet frame
// goes at once, there being nothing to batch it with. In the desktop program the host page's bridge has bounded
// them and the host delivers at most one batch per frame: they go to the store as they come.

export type IncomingConsoleEntry = ConsoleLine

const FRAME_MS = 16

// Room an entry keeps for the mark of the strings it drops, which also fits the mark of a shortened one.
const MARK_ROOM = 40

// "… [N more characters]": what a shortened string ends with.
export function shortened(text: string, room: number): string {
  if (text.length <= room) return text
  const mark = (rest: number) => `… [${rest} more characters]`
  const keep = Math.max(0, room - mark(text.length).length)
  return text.slice(0, keep) + mark(text.length - keep)
}

// One entry within its room: the method and the strings share it; strings past it are dropped with a mark.
export function boundedEntry(entry: ConsoleLine): ConsoleLine {
  const method = shortened(entry.method, 64)
  let room = consoleLimits.entryChars - method.length - MARK_ROOM
  const args: string[] = []
  for (let i = 0; i < entry.args.length; i++) {
    let text = entry.args[i]
    if (text.length + 1 > room) {
      if (room - 1 < MARK_ROOM) {
        const rest = entry.args.length - i
        args.push(`… [${rest} more argument${rest === 1 ? '' : 's'}]`)
        break
      }
      text = shortened(text, room - 1)
    }
    args.push(text)
    room -= text.length + 1
  }
  return { method, args, timestamp: entry.timestamp }
}

export function entryChars(entry: ConsoleLine): number {
  let chars = entry.method.length
  for (const arg of entry.args) chars += arg.length + 1
  return chars
}

let pending: ConsoleLine[] = []
let pendingChars = 0
let skipped = 0
let scheduled = false
let lastFlush = -Infinity
// Lines written before the console was last emptied belong to what the user cleared away.
let clearedAt = -Infinity

const clearedAway = (entry: ConsoleLine) => typeof entry.timestamp === 'number' && entry.timestamp < clearedAt

function flush() {
  scheduled = false
  lastFlush = Date.now()
  const batch = pending
  const dropped = skipped
  pending = []
  pendingChars = 0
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

// The browser edition's frame: lines as the page wrote them. `droppedBefore`: older lines of the same document
// that the sender already left out.
export function takeConsoleEntries(entries: readonly ConsoleLine[], droppedBefore = 0) {
  let fresh = 0
  for (const entry of entries) {
    if (clearedAway(entry)) continue
    const bounded = boundedEntry(entry)
    pending.push(bounded)
    pendingChars += entryChars(bounded)
    fresh++
  }
  if (fresh === 0) return
  skipped += droppedBefore
  // Only the newest lines that one batch carries can be shown.
  let oldest = 0
  while (pending.length - oldest > consoleLimits.entries || (pendingChars > consoleLimits.batchChars && pending.length - oldest > 1)) {
    pendingChars -= entryChars(pending[oldest])
    oldest++
  }
  if (oldest > 0) {
    skipped += oldest
    pending = pending.slice(oldest)
  }
  schedule()
}

// The desktop host's batch: bounded and paced already.
export function storeConsoleBatch(entries: readonly ConsoleLine[], dropped: number) {
  const fresh = entries.filter((entry) => !clearedAway(entry))
  if (fresh.length === 0) return
  useAppStore.getState().addConsoleEntries(fresh, dropped)
}

// Emptying the console (Clear, a forced refresh, a project reset) also empties what is on its way.
useAppStore.subscribe((state, previous) => {
  if (state.consoleEntries !== previous.consoleEntries && state.consoleEntries.length === 0 && state.consoleIdCounter === 0) {
    pending = []
    pendingChars = 0
    skipped = 0
    clearedAt = Date.now()
  }
})
