export interface ShortcutRow {
  keys: string
  action: string
}

// Save, Save As, Open and Export are served by the desktop menu bar's accelerators, not by the page. Tab indents
// in an editor: the two editor rows tell a keyboard user the way out (the editors' own Ctrl+M) and where this
// list is found from inside one.
export const shortcutList: readonly ShortcutRow[] = [
  { keys: 'Ctrl + Enter', action: 'Force refresh preview' },
  { keys: 'Ctrl + \\', action: 'Toggle layout orientation' },
  { keys: 'Ctrl + 1 / 2 / 3', action: 'Focus HTML / CSS / JS pane' },
  { keys: 'Ctrl + M', action: 'Tab key in an editor: move focus out / indent' },
  { keys: 'Alt + F1', action: 'Show these shortcuts from an editor' },
  { keys: 'Ctrl + Shift + F', action: 'Format active editor' },
  { keys: 'Ctrl + Shift + E', action: 'Export as ZIP' },
  { keys: 'Ctrl + Shift + C', action: 'Toggle console panel' },
  { keys: 'Ctrl + = / -', action: 'Increase / decrease font size' },
  { keys: 'Ctrl + S', action: 'Save project' },
  { keys: 'Ctrl + Shift + S', action: 'Save as (desktop) / Export (web)' },
  { keys: 'Ctrl + O', action: 'Open file (desktop only)' },
  { keys: 'Escape', action: 'Exit fullscreen preview' },
]
