// A copy of an open file's unsaved text, stored as autosave stores a project, so that neither a page that had to
// be restarted nor a program that was killed loses it. It goes once the file is saved or its changes given up.
export const UNSAVED_COPY_KEY = 'quillpane_unsaved_file'

export interface UnsavedCopy {
  path: string
  htmlCode: string
  cssCode: string
  jsCode: string
}

export function readUnsavedCopy(): UnsavedCopy | null {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(UNSAVED_COPY_KEY) ?? 'null')
    if (typeof value !== 'object' || value === null) return null
    const { path, htmlCode, cssCode, jsCode } = value as Record<string, unknown>
    const texts = [htmlCode, cssCode, jsCode]
    if (typeof path !== 'string' || path === '' || !texts.every((text) => typeof text === 'string')) return null
    return { path, htmlCode: htmlCode as string, cssCode: cssCode as string, jsCode: jsCode as string }
  } catch {
    return null
  }
}

export function storeUnsavedCopy(copy: UnsavedCopy): void {
  try {
    localStorage.setItem(UNSAVED_COPY_KEY, JSON.stringify(copy))
  } catch {
    // A full storage keeps no copy; the file itself is the document, and closing asks about its changes.
  }
}

export function dropUnsavedCopy(): void {
  try {
    localStorage.removeItem(UNSAVED_COPY_KEY)
  } catch {
    // Storage that cannot be reached holds no copy to offer either.
  }
}
