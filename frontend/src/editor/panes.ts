import type { editor } from 'monaco-editor'
import type { AppFields, PaneId } from '../store'
import type { UiTipKey } from '../ui'

export const paneOrder: readonly PaneId[] = ['html', 'css', 'js']

export const paneLanguages: Readonly<Record<PaneId, string>> = { html: 'html', css: 'css', js: 'javascript' }
export const paneLabels: Readonly<Record<PaneId, string>> = { html: 'HTML', css: 'CSS', js: 'JS' }
export const paneColors: Readonly<Record<PaneId, string>> = { html: '#e34c26', css: '#264de4', js: '#f7df1e' }
export const paneTips: Readonly<Record<PaneId, UiTipKey>> = { html: 'paneHtml', css: 'paneCss', js: 'paneJs' }
export const paneFields = { html: 'htmlCode', css: 'cssCode', js: 'jsCode' } as const satisfies Record<
  PaneId,
  keyof AppFields
>

export const editorOptions: editor.IStandaloneEditorConstructionOptions = {
  minimap: { enabled: false },
  // The same pixels without a compositing layer of their own for each editor's lines and margin: those layers
  // held some 30-50 MiB of the app page's memory at start where GL is a software rasterizer.
  disableLayerHinting: true,
  fontSize: 15,
  fontFamily: 'JetBrains Mono, Fira Code, monospace',
  wordWrap: 'on',
  automaticLayout: true,
  formatOnPaste: true,
  formatOnType: true,
  scrollBeyondLastLine: false,
  smoothScrolling: true,
  tabSize: 2,
  bracketPairColorization: { enabled: true },
  guides: { bracketPairs: true, indentation: true },
  padding: { top: 12 },
  lineNumbers: 'on',
  renderLineHighlight: 'line',
  cursorBlinking: 'smooth',
  cursorSmoothCaretAnimation: 'on',
  // The editor's own paste and drop handlers read the transfer's list of types, which WebKitGTK leaves empty for
  // what another program holds: its paste then inserts nothing, and a file dropped from a file manager becomes
  // a path snippet in the text. Without them a paste takes the text as the text field receives it, and a dropped
  // file changes no text (the window admits it to the file access instead).
  pasteAs: { enabled: false },
  dropIntoEditor: { enabled: false },
}

export interface InsertDetail {
  pane: PaneId
  text: string
}

export interface FormatDetail {
  pane: PaneId
}

export const INSERT_EVENT = 'quorvell-insert'
export const FORMAT_EVENT = 'quorvell-format'
// An editor's Alt+F1 asks the toolbar for its shortcuts dialog.
export const SHORTCUTS_HELP_EVENT = 'quorvell-shortcuts-help'
