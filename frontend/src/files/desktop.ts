// Whether the page runs in the desktop shell, asked two ways: a synchronous test from the injected global
// object (which edition the page boots), and a cached asynchronous one that also asks the shell's own desktop
// flag (the desktop edition's file service).
import type {} from '../host/core'
import { edition } from '../edition'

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
    desktopAnswer = core.shellGlobal()?.desktop === true
  } catch {
    // The global object is there, so this is the shell even if its module failed to load.
    desktopAnswer = true
  }
  return desktopAnswer
}

// While a document is open from a file, the file is the document and no project record is written.
export function isDesktopFileOpen(path: string | null | undefined): boolean {
  return edition().host !== null && typeof path === 'string' && path !== ''
}
