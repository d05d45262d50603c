import { useAppStore } from '../store'
import { boundedEntry, entryChars, keepNewest, type ConsoleQueue } from './consoleBounds'
import { consoleLimits, type ConsoleLine } from './protocol'

// Where the preview's console lines enter the page. In the browser edition they come one message at a time from
// the frame: here each is bounded (a long string is shortened with a visible mark), only the newest lines that
// one batch may carry wait, and they reach the store at most once per frame; the first line after a quiet frame
// goes at once, there being nothing to batch it with. The bounds are consoleBounds.js, which the desktop's host
// page runs where its lines enter: in the desktop program the bridge has bounded them and the host delivers at
// most one batch per frame, so they go to the store as they come.

export type IncomingConsoleEntry = ConsoleLine

const FRAME_MS = 16

export interface ConsoleIntake {
  // The browser edition's frame: lines as the page wrote them. `droppedBefore`: older lines of the same document
  // that the sender already left out.
  takeConsoleEntries(entries: readonly ConsoleLine[], droppedBefore?: number): void
  // The desktop host's batch: bounded where its lines entered, and paced.
  storeConsoleBatch(entries: readonly ConsoleLine[], dropped: number): void
  // Stops watching the console; lines already waiting still reach the store.
  dispose(): void
}

// The intake of one preview area, made and disposed with it.
export function createConsoleIntake(): ConsoleIntake {
  let waiting: ConsoleQueue = { entries: [], chars: 0, dropped: 0 }
  let scheduled = false
  let lastFlush = -Infinity
  // Lines written before the console was last emptied belong to what the user cleared away.
  let clearedAt = -Infinity

  const clearedAway = (entry: ConsoleLine) => typeof entry.timestamp === 'number' && entry.timestamp < clearedAt

  function flush() {
    scheduled = false
    lastFlush = Date.now()
    const { entries, dropped } = waiting
    waiting = { entries: [], chars: 0, dropped: 0 }
    useAppStore.getState().addConsoleEntries(entries, dropped)
  }

  function schedule() {
    if (scheduled) return
    // Never longer than a frame, whatever the clock did meanwhile.
    const wait = Math.min(FRAME_MS, lastFlush + FRAME_MS - Date.now())
    if (wait <= 0) return flush()
    scheduled = true
    setTimeout(flush, wait)
  }

  // Emptying the console (Clear, a forced refresh, a project reset) also empties what is on its way.
  const dispose = useAppStore.subscribe((state, previous) => {
    if (state.consoleEntries !== previous.consoleEntries && state.consoleEntries.length === 0 && state.consoleIdCounter === 0) {
      waiting = { entries: [], chars: 0, dropped: 0 }
      clearedAt = Date.now()
    }
  })

  return {
    takeConsoleEntries(entries, droppedBefore = 0) {
      let fresh = 0
      for (const entry of entries) {
        if (clearedAway(entry)) continue
        const bounded = boundedEntry(entry, consoleLimits)
        waiting.entries.push(bounded)
        waiting.chars += entryChars(bounded)
        fresh++
      }
      if (fresh === 0) return
      waiting.dropped += droppedBefore
      // Only the newest lines that one batch carries can be shown.
      keepNewest(waiting, consoleLimits)
      schedule()
    },
    storeConsoleBatch(entries, dropped) {
      const fresh = entries.filter((entry) => !clearedAway(entry))
      if (fresh.length === 0) return
      useAppStore.getState().addConsoleEntries(fresh, dropped)
    },
    dispose,
  }
}
