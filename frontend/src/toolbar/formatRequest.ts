import { useAppStore } from '../store'

// The pane is read at the moment of the request, so it follows the last focused editor or pane shortcut.
export function requestFormat(): void {
  const pane = useAppStore.getState().activePane
  window.dispatchEvent(new CustomEvent('quorvell-format', { detail: { pane } }))
}
