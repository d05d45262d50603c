export const RECENT_FILES_KEY = 'quillpane_recent_files'
export const MAX_RECENT_FILES = 8

export function readRecentFiles(): string[] {
  try {
    const text = localStorage.getItem(RECENT_FILES_KEY)
    if (!text) return []
    const value: unknown = JSON.parse(text)
    if (!Array.isArray(value)) return []
    return value.filter((entry): entry is string => typeof entry === 'string' && entry !== '')
  } catch {
    return []
  }
}

export function addRecentFile(path: string): string[] {
  const trimmed = path.trim()
  if (!trimmed) return readRecentFiles()
  const list = [trimmed, ...readRecentFiles().filter((entry) => entry !== trimmed)].slice(0, MAX_RECENT_FILES)
  try {
    localStorage.setItem(RECENT_FILES_KEY, JSON.stringify(list))
  } catch {
    // The list is a convenience; a full storage must not fail the save that added to it.
  }
  return list
}

export function baseName(path: string): string {
  const normalised = path.replace(/\\/g, '/')
  const last = normalised.slice(normalised.lastIndexOf('/') + 1)
  return last === '' ? path : last
}

export function displayFileName(path: string | null | undefined): string {
  return path ? baseName(path) : 'Untitled'
}
