import { useEffect } from 'react'
import { autosaveOpenProject } from '../projects/session'
import { AUTOSAVE_DELAY_MS } from '../projects/storage'
import { useAppStore } from '../store'

// Stores the open project a second after its texts, libraries or fonts last changed.
export function useAutosave(): void {
  const htmlCode = useAppStore((s) => s.htmlCode)
  const cssCode = useAppStore((s) => s.cssCode)
  const jsCode = useAppStore((s) => s.jsCode)
  const activeLibraries = useAppStore((s) => s.activeLibraries)
  const fontPairingId = useAppStore((s) => s.fontPairingId)
  const customHeadingFont = useAppStore((s) => s.customHeadingFont)
  const customBodyFont = useAppStore((s) => s.customBodyFont)

  useEffect(() => {
    const timer = window.setTimeout(() => {
      try {
        autosaveOpenProject(useAppStore.getState())
      } catch {
        // A full storage is tried again at the next change.
      }
    }, AUTOSAVE_DELAY_MS)
    return () => window.clearTimeout(timer)
  }, [htmlCode, cssCode, jsCode, activeLibraries, fontPairingId, customHeadingFont, customBodyFont])
}
