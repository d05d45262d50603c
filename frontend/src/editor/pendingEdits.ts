// Editors publish their text 150 ms after the last keystroke. Anything that reads the texts to save,
// share, export or close flushes first, so the last keys typed are never missing from what is written.
const flushers = new Set<() => void>()

export function registerPendingEdit(flush: () => void): () => void {
  flushers.add(flush)
  return () => {
    flushers.delete(flush)
  }
}

export function flushPendingEdits(): void {
  for (const flush of [...flushers]) flush()
}
