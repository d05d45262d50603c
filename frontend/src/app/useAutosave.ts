import { useEffect, useRef } from 'react'
import { flushPendingEdits, watchPendingEdits } from '../editor/pendingEdits'
import { isDesktopFileOpen } from '../files/desktop'
import { autosaveOpenProject, storeBeforeQuit } from '../projects/session'
import { AUTOSAVE_DELAY_MS, AUTOSAVE_MAX_WAIT_MS, fullRecord } from '../projects/storage'
import { useAppStore, type AppState } from '../store'

// What a write stored, compared by identity, so that the flush of a long burst does not write it twice.
function writtenSnapshot(state: AppState): unknown[] {
  return [state.currentProjectId, ...Object.values(fullRecord(state))]
}

// Whether anything that autosave stores changed: the fields of the project's full record.
function recordChanged(state: AppState, previous: AppState): boolean {
  const now = fullRecord(state)
  const before = fullRecord(previous)
  return (Object.keys(now) as (keyof typeof now)[]).some((field) => now[field] !== before[field])
}

const sameSnapshot = (a: unknown[] | null, b: unknown[]) => a !== null && a.every((value, i) => value === b[i])

// Stores the open project a second after its texts, libraries or fonts last changed, and during a long burst
// of changes (or of keys not yet published) at most a few seconds after the burst began.
export function useAutosave(): void {
  const timer = useRef<number | undefined>(undefined)
  const burstStart = useRef<number | null>(null)
  const lastWritten = useRef<unknown[] | null>(null)

  const schedule = useRef(() => {
    const now = Date.now()
    burstStart.current ??= now
    window.clearTimeout(timer.current)
    const wait = Math.min(AUTOSAVE_DELAY_MS, burstStart.current + AUTOSAVE_MAX_WAIT_MS - now)
    timer.current = window.setTimeout(() => {
      burstStart.current = null
      flushPendingEdits()
      const state = useAppStore.getState()
      const snapshot = writtenSnapshot(state)
      // An open file's unsaved copy is written each time: the copy can have gone since (a save) with the texts unchanged.
      if (!isDesktopFileOpen(state.currentFilePath) && sameSnapshot(lastWritten.current, snapshot)) return
      try {
        autosaveOpenProject(state)
        lastWritten.current = snapshot
      } catch {
        // The project button says why; the next change tries again.
      }
    }, Math.max(0, wait))
  }).current

  // Watched outside rendering: a keystroke's publication must not render the whole app again.
  useEffect(() => {
    schedule()
    return useAppStore.subscribe((state, previous) => {
      if (recordChanged(state, previous)) schedule()
    })
  }, [schedule])

  useEffect(() => {
    const unwatch = watchPendingEdits(schedule)
    return () => {
      unwatch()
      window.clearTimeout(timer.current)
    }
  }, [schedule])
}

// The program is about to quit: store at once what autosave would, with the keys typed last.
export function storeOnQuit(): void {
  flushPendingEdits()
  try {
    storeBeforeQuit(useAppStore.getState())
  } catch {
    // Nothing more can be done; the program ends all the same.
  }
}
