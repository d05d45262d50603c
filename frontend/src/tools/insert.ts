import type { PaneId } from '../store'

// The editor of that pane puts the text at its cursor; with no such editor mounted it goes nowhere.
export function sendInsert(pane: PaneId, text: string): void {
  window.dispatchEvent(new CustomEvent('quorvell-insert', { detail: { pane, text } }))
}
