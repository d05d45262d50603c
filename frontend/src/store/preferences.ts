import type { EditorTheme, PreferencesRecord, UiTheme } from './types'

export const PREFERENCES_KEY = 'quorvell-preferences'

export const DEFAULT_PREFERENCES: Readonly<PreferencesRecord> = Object.freeze({
  editorTheme: 'vs-dark',
  uiFollowSystem: false,
})

const editorThemes: readonly EditorTheme[] = ['vs-dark', 'vs-light', 'hc-black']

function defaults(): PreferencesRecord {
  return { ...DEFAULT_PREFERENCES }
}

export function loadPreferences(): PreferencesRecord {
  try {
    const text = localStorage.getItem(PREFERENCES_KEY)
    if (!text) return defaults()
    const stored: unknown = JSON.parse(text)
    if (typeof stored !== 'object' || stored === null) return defaults()
    const record = stored as Record<string, unknown>
    const theme = record.editorTheme
    if (typeof theme !== 'string' || !editorThemes.includes(theme as EditorTheme)) return defaults()
    return { editorTheme: theme as EditorTheme, uiFollowSystem: record.uiFollowSystem === true }
  } catch {
    return defaults()
  }
}

export function savePreferences(changes: Partial<PreferencesRecord>): void {
  try {
    const next = { ...loadPreferences(), ...changes }
    // Exactly the two known keys, editorTheme first.
    const record: PreferencesRecord = { editorTheme: next.editorTheme, uiFollowSystem: next.uiFollowSystem }
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify(record))
  } catch {
    // A full or unavailable storage keeps the former record; the new theme still applies for this page.
  }
}

export function uiThemeOf(theme: EditorTheme): UiTheme {
  if (theme === 'vs-light') return 'light'
  if (theme === 'hc-black') return 'hc'
  return 'dark'
}
