import { useEffect, useLayoutEffect, useRef, useState, type HTMLAttributes, type MouseEvent } from 'react'
import { createPortal } from 'react-dom'
import { cycleTab, holdModal, tabbables } from './focus'

// A prompt comes over the dialogs and the menus, since a menu's action may ask it with the menu still open.
const LAYERS = { dialog: 'z-50', prompt: 'z-[10000]' } as const

const PANEL_WIDTHS = { narrow: 'max-w-sm', wide: 'max-w-md' } as const

type ModalProps = Pick<HTMLAttributes<HTMLDivElement>, 'aria-label' | 'aria-labelledby' | 'children'> & {
  // Escape and a click beside the panel call it; without it the modal closes through its own buttons only.
  onDismiss?: () => void
  layer?: keyof typeof LAYERS
  width: keyof typeof PANEL_WIDTHS
  backdropTestId?: string
}

// A dialog panel over a dimmed, blurred backdrop. Over the desktop preview the backdrop is a tint cover, whose
// colour the host lays over the live page, and the panel a visual cover with its rounded corners.
// It is modal for the keyboard too: it takes the focus when it opens (its default answer, else its first
// control), Tab cycles inside it, the rest of the page is inert, and the focus goes back where it was when it
// closes.
export function Modal({ onDismiss, layer = 'dialog', width, backdropTestId, children, ...aria }: ModalProps) {
  const outer = useRef<HTMLDivElement>(null)
  const backdrop = useRef<HTMLDivElement>(null)
  const panel = useRef<HTMLDivElement>(null)
  // Read as the modal first renders: a default answer (autoFocus) has the focus before the layout effect runs.
  const [returnTo] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null))

  useLayoutEffect(() => {
    const layerElement = outer.current
    const panelElement = panel.current
    if (!layerElement || !panelElement) return
    const release = holdModal(layerElement)
    if (!panelElement.contains(document.activeElement)) (tabbables(panelElement)[0] ?? panelElement).focus({ preventScroll: true })
    const onKeyDown = (event: KeyboardEvent) => {
      cycleTab(panelElement, event)
    }
    panelElement.addEventListener('keydown', onKeyDown)
    return () => {
      panelElement.removeEventListener('keydown', onKeyDown)
      release()
      if (returnTo?.isConnected) returnTo.focus({ preventScroll: true })
    }
  }, [returnTo])

  useEffect(() => {
    if (!onDismiss) return
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onDismiss()
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [onDismiss])

  const dismissBeside = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget || event.target === backdrop.current) onDismiss?.()
  }

  return createPortal(
    <div ref={outer} className={`fixed inset-0 ${LAYERS[layer]} flex items-center justify-center`} onClick={onDismiss ? dismissBeside : undefined}>
      <div ref={backdrop} className="absolute inset-0 bg-black/60 backdrop-blur-sm" data-testid={backdropTestId} data-preview-cover="tint" />
      <div
        ref={panel}
        data-preview-cover="visual"
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        {...aria}
        className={`relative w-full ${PANEL_WIDTHS[width]} mx-4 overflow-hidden rounded-xl border ui-border ui-bg-panel shadow-2xl outline-none`}
      >
        {children}
      </div>
    </div>,
    document.body,
  )
}
