// Editors publish their text 150 ms after the last keystroke. Anything that reads the texts to save,
// share, export or close flushes first, so the last keys typed are never missing from what is written.
const flushers = new Set<() => void>()
// Told of every keystroke, published or not: a long burst of typing publishes nothing until it ends.
const editWatchers = new Set<() => void>()

function subscribe(set: Set<() => void>, callback: () => void): () => void {
  set.add(callback)
  return () => {
    set.delete(callback)
  }
}

function callAll(set: Set<() => void>): void {
  for (const callback of [...set]) callback()
}

export const registerPendingEdit = (flush: () => void) => subscribe(flushers, flush)
export const flushPendingEdits = () => callAll(flushers)
export const watchPendingEdits = (watcher: () => void) => subscribe(editWatchers, watcher)
export const notePendingEdit = () => callAll(editWatchers)
