// Two tests for the desktop shell: a synchronous one from the injected global object, and a cached
// asynchronous one that also asks the shell's own desktop flag.
import type {} from '../host/core'

let desktopAnswer: boolean | undefined

export function isDesktopShell(): boolean {
  if (typeof window === 'undefined') return false
  if (desktopAnswer === true) return true
  return window.__QUILLPANE__ !== undefined
}

export async function detectDesktop(): Promise<boolean> {
  if (desktopAnswer !== undefined) return desktopAnswer
  if (typeof window === 'undefined' || window.__QUILLPANE__ === undefined) {
    desktopAnswer = false
    return false
  }
  try {
    const core = await import('../host/core')
    desktopAnswer = core.isShellDesktop()
  } catch {
    // The global object is there, so this is the shell even if its module failed to load.
    desktopAnswer = true
  }
  return desktopAnswer
}

// While a document is open from a file, the file is the document and no project record is written.
export function isDesktopFileOpen(path: string | null | undefined): boolean {
  return isDesktopShell() && typeof path === 'string' && path !== ''
}
