import type { EditorTheme } from '../store'

export const themeOptions: ReadonlyArray<{ value: EditorTheme; label: string }> = [
  { value: 'vs-dark', label: 'Dark (editor + UI)' },
  { value: 'vs-light', label: 'Light (editor + UI)' },
  { value: 'hc-black', label: 'High contrast' },
]
