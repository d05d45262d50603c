import { useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent, type ReactNode, type RefObject } from 'react'
import { createPortal } from 'react-dom'
import { followLayout } from './followLayout'

interface PopoverMenuProps {
  open: boolean
  onClose: () => void
  anchorRef: RefObject<HTMLElement | null>
  width: number
  // Which edge of the anchor the menu lines up with.
  align?: 'start' | 'end'
  // The menu's accessible name: its header's title.
  label?: string
  children?: ReactNode
}

const ITEMS = '[role="menuitem"]:not(:disabled), [role="menuitemcheckbox"]:not(:disabled)'

// The button that opens the menu: the anchor itself or the button inside it.
function anchorButton(anchor: HTMLElement | null): HTMLElement | null {
  return anchor?.matches('button') ? anchor : (anchor?.querySelector('button') ?? anchor)
}

// A menu in the ARIA pattern: it takes the focus on its first item when it opens, the arrows, Home and End move
// among its items, Escape closes it with the focus back on its button, Tab closes it and goes on from the button,
// and it closes when the focus goes anywhere else. Text fields inside it keep their own keys.
export function PopoverMenu({ open, onClose, anchorRef, width, align = 'end', label, children }: PopoverMenuProps) {
  const [position, setPosition] = useState({ top: 0, left: 0 })
  const box = useRef<HTMLDivElement>(null)

  useLayoutEffect(() => {
    if (!open) return
    const place = () => {
      const anchor = anchorRef.current
      if (!anchor) return
      const rect = anchor.getBoundingClientRect()
      setPosition({ top: rect.bottom + 4, left: align === 'start' ? rect.left : Math.max(8, rect.right - width) })
    }
    place()
    return followLayout(place)
  }, [open, anchorRef, width, align])

  useLayoutEffect(() => {
    if (!open) return
    const menu = box.current
    menu?.querySelector<HTMLElement>(ITEMS)?.focus({ preventScroll: true })
    return () => {
      // A choice that closed the menu took its item away with it: the focus goes back to the button.
      const active = document.activeElement
      if (!active || active === document.body || menu?.contains(active)) anchorButton(anchorRef.current)?.focus({ preventScroll: true })
    }
  }, [open, anchorRef])

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement
    if (target.matches('input, textarea, select')) return
    const items = [...(box.current?.querySelectorAll<HTMLElement>(ITEMS) ?? [])]
    const at = items.indexOf(target)
    const moveTo = (index: number) => {
      event.preventDefault()
      items[(index + items.length) % items.length]?.focus()
    }
    switch (event.key) {
      case 'ArrowDown':
        return moveTo(at + 1)
      case 'ArrowUp':
        return moveTo(at < 0 ? -1 : at - 1)
      case 'Home':
        return moveTo(0)
      case 'End':
        return moveTo(-1)
      case 'Escape':
        event.preventDefault()
        event.stopPropagation()
        anchorButton(anchorRef.current)?.focus()
        return onClose()
      case 'Tab':
        // Focused before the key's own move, so that Tab goes on from the button as if the menu were not there.
        anchorButton(anchorRef.current)?.focus()
        return onClose()
    }
  }

  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    const next = event.relatedTarget as HTMLElement | null
    // A prompt that a choice asks comes over the menu and takes the focus; the menu waits under it.
    if (!next || box.current?.contains(next) || next.closest('[role="dialog"]')) return
    if (anchorRef.current?.contains(next)) return
    onClose()
  }

  if (!open) return null
  return createPortal(
    <>
      <div
        className="fixed inset-0 z-[9998]"
        aria-hidden="true"
        data-preview-cover="input"
        onMouseDown={(event) => {
          event.preventDefault()
          onClose()
        }}
      />
      <div
        ref={box}
        role="menu"
        aria-label={label}
        className="fixed z-[9999] ui-bg-menu border ui-border rounded-lg shadow-xl overflow-hidden"
        data-preview-cover="visual"
        style={{ top: position.top, left: position.left, width }}
        onMouseDown={(event) => event.stopPropagation()}
        onKeyDown={onKeyDown}
        onBlur={onBlur}
      >
        {children}
      </div>
    </>,
    document.body,
  )
}

export function MenuHeader({ title, hint }: { title: string; hint: string }) {
  return (
    <div role="presentation" className="px-3 py-2 border-b ui-border">
      <div className="text-xs font-medium ui-text-muted">{title}</div>
      <div className="text-[10px] ui-text-faint mt-0.5 leading-relaxed">{hint}</div>
    </div>
  )
}
