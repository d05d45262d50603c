// Keyboard focus helpers of the dialogs and the menus.

const TABBABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',')

// The elements that Tab reaches inside `root`, in document order.
export function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter((element) => element.tabIndex >= 0 && !element.closest('[hidden], [inert]'))
}

// Tab and Shift+Tab wrap round inside `root`; true when the key was taken.
export function cycleTab(root: HTMLElement, event: KeyboardEvent): boolean {
  if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return false
  const stops = tabbables(root)
  event.preventDefault()
  if (stops.length === 0) {
    root.focus()
    return true
  }
  const at = stops.indexOf(document.activeElement as HTMLElement)
  const next = event.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : at === -1 || at === stops.length - 1 ? 0 : at + 1
  stops[next].focus()
  return true
}

// While a modal is open, everything in the body beside its own layer is inert: no focus, no clicks, nothing
// read out. Modals stack (the save prompt may come over a dialog); only the newest one stays live.
const openLayers: HTMLElement[] = []
const madeInert = new Set<Element>()

function applyInert() {
  for (const element of madeInert) element.removeAttribute('inert')
  madeInert.clear()
  const top = openLayers.at(-1)
  if (!top) return
  for (const child of document.body.children) {
    if (child === top || child.hasAttribute('inert')) continue
    child.setAttribute('inert', '')
    madeInert.add(child)
  }
}

// Makes the rest of the page inert while `layer` is open; the returned function ends that.
export function holdModal(layer: HTMLElement): () => void {
  openLayers.push(layer)
  applyInert()
  // What opens later in the body (a menu's portal, a tooltip) is inert too while the modal is up.
  const watcher = new MutationObserver(applyInert)
  watcher.observe(document.body, { childList: true })
  return () => {
    watcher.disconnect()
    openLayers.splice(openLayers.indexOf(layer), 1)
    applyInert()
  }
}
