import { useLayoutEffect, useState, type ReactNode, type RefObject } from 'react'
import { createPortal } from 'react-dom'
import { followLayout } from './followLayout'

interface PopoverMenuProps {
  open: boolean
  onClose: () => void
  anchorRef: RefObject<HTMLElement | null>
  width: number
  // Which edge of the anchor the menu lines up with.
  align?: 'start' | 'end'
  role?: 'menu'
  children?: ReactNode
}

export function PopoverMenu({ open, onClose, anchorRef, width, align = 'end', role, children }: PopoverMenuProps) {
  const [position, setPosition] = useState({ top: 0, left: 0 })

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
        role={role}
        className="fixed z-[9999] ui-bg-menu border ui-border rounded-lg shadow-xl overflow-hidden"
        data-preview-cover="visual"
        style={{ top: position.top, left: position.left, width }}
        onMouseDown={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </>,
    document.body,
  )
}

export function MenuHeader({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="px-3 py-2 border-b ui-border">
      <div className="text-xs font-medium ui-text-muted">{title}</div>
      <div className="text-[10px] ui-text-faint mt-0.5 leading-relaxed">{hint}</div>
    </div>
  )
}
