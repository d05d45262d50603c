import type { PaneId } from '../store'

export type GlobalKeyAction =
  | { type: 'togglePreviewFullscreen' }
  | { type: 'requestFormat' }
  | { type: 'toggleConsole' }
  | { type: 'forceRefreshPreview' }
  | { type: 'toggleLayout' }
  | { type: 'setActivePane'; pane: PaneId }
  | { type: 'increaseFontSize' }
  | { type: 'decreaseFontSize' }

export type KeyInput = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>

export interface GlobalKeyState {
  saveDialogOpen: boolean
  previewFullscreen: boolean
}

const plainCombos: Readonly<Record<string, GlobalKeyAction>> = {
  Enter: { type: 'forceRefreshPreview' },
  '\\': { type: 'toggleLayout' },
  '1': { type: 'setActivePane', pane: 'html' },
  '2': { type: 'setActivePane', pane: 'css' },
  '3': { type: 'setActivePane', pane: 'js' },
  '=': { type: 'increaseFontSize' },
  '+': { type: 'increaseFontSize' },
  '-': { type: 'decreaseFontSize' },
}

// Keys are compared by the character they produce, never by physical key code; Alt is not looked at.
export function globalKeyAction(event: KeyInput, state: GlobalKeyState): GlobalKeyAction | null {
  if (state.saveDialogOpen) return null
  if (event.key === 'Escape') return state.previewFullscreen ? { type: 'togglePreviewFullscreen' } : null
  if (!event.ctrlKey && !event.metaKey) return null
  if (event.shiftKey) {
    if (event.key === 'F' || event.key === 'f') return { type: 'requestFormat' }
    if (event.key === 'C' || event.key === 'c') return { type: 'toggleConsole' }
  }
  return Object.hasOwn(plainCombos, event.key) ? plainCombos[event.key] : null
}

export interface GlobalKeyActions {
  togglePreviewFullscreen: () => void
  requestFormat: () => void
  toggleConsole: () => void
  forceRefreshPreview: () => void
  toggleLayout: () => void
  setActivePane: (pane: PaneId) => void
  increaseFontSize: () => void
  decreaseFontSize: () => void
}

export function runGlobalKeyAction(action: GlobalKeyAction, actions: GlobalKeyActions): void {
  if (action.type === 'setActivePane') actions.setActivePane(action.pane)
  else actions[action.type]()
}

// The window's keydown handler for the workspace shortcuts; the root makes a new one when either state flag changes.
export function createGlobalKeyHandler(state: GlobalKeyState, actions: GlobalKeyActions) {
  return function handleGlobalKey(event: KeyboardEvent): void {
    const action = globalKeyAction(event, state)
    if (!action) return
    event.preventDefault()
    runGlobalKeyAction(action, actions)
  }
}
