import { useLayoutEffect, useRef, useState, type ButtonHTMLAttributes, type ReactNode, type RefObject } from 'react'
import { createPortal } from 'react-dom'
import { followLayout } from './followLayout'

export function titleWithShortcut(tip: string, shortcut?: string): string {
  return shortcut ? `${tip} (${shortcut})` : tip
}

interface TooltipProps {
  tip: string
  shortcut?: string
  className?: string
  children?: ReactNode
}

// Between the trigger and its bubble, and the least room the bubble keeps from the window's edges.
const BUBBLE_GAP = 6
const WINDOW_MARGIN = 8

// Only a pointer that can hover raises the bubble: keyboard focus and touches never do.
export function Tooltip({ tip, shortcut, className = '', children }: TooltipProps) {
  const wrapper = useRef<HTMLSpanElement>(null)
  const [hovered, setHovered] = useState(false)
  return (
    <span
      ref={wrapper}
      className={`relative inline-flex ${className}`.trimEnd()}
      onPointerEnter={(event) => setHovered(event.pointerType !== 'touch')}
      onPointerLeave={() => setHovered(false)}
    >
      {children}
      {hovered ? <TooltipBubble anchor={wrapper} tip={tip} shortcut={shortcut} /> : null}
    </span>
  )
}

interface Placement {
  top: number
  left: number
}

// Drawn in the page's top layer (a portal into the body), so that no scrolling or clipping box around the
// trigger cuts it. Placed from the trigger's rectangle: centred under it, kept inside the window, and above
// the trigger when the window has no room below it.
function TooltipBubble({ anchor, tip, shortcut }: { anchor: RefObject<HTMLElement | null>; tip: string; shortcut?: string }) {
  const bubble = useRef<HTMLSpanElement>(null)
  const [placement, setPlacement] = useState<Placement | null>(null)

  // After every render: the trigger may have changed its size or place with it.
  useLayoutEffect(() => {
    const place = () => {
      const trigger = anchor.current?.getBoundingClientRect()
      const own = bubble.current?.getBoundingClientRect()
      if (!trigger || !own) return
      const centred = trigger.left + trigger.width / 2 - own.width / 2
      const left = Math.max(WINDOW_MARGIN, Math.min(centred, window.innerWidth - WINDOW_MARGIN - own.width))
      const below = trigger.bottom + BUBBLE_GAP
      const above = trigger.top - BUBBLE_GAP - own.height
      const top = below + own.height > window.innerHeight - WINDOW_MARGIN && above >= WINDOW_MARGIN ? above : below
      setPlacement((last) => (last?.top === top && last.left === left ? last : { top, left }))
    }
    place()
    return followLayout(place)
  })

  return createPortal(
    <span
      ref={bubble}
      role="tooltip"
      data-preview-cover="visual"
      className="fixed z-[10001] w-max max-w-[240px] pointer-events-none px-2.5 py-1.5 rounded-md bg-neutral-950/95 border border-neutral-700 text-[10px] text-neutral-200 shadow-xl text-center leading-snug"
      style={placement ?? { top: 0, left: 0, visibility: 'hidden' }}
    >
      {tip}
      {shortcut ? <span className="block text-[9px] text-neutral-500 mt-1 font-mono">{shortcut}</span> : null}
    </span>,
    document.body,
  )
}

type TipButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> & {
  tip: string
  shortcut?: string
  title?: string
  className?: string
  // The button shows a namedByTip, not a word: assistive technology names it by its tip.
  namedByTip?: boolean
  children?: ReactNode
}

export function TipButton({ tip, shortcut, title, className = '', namedByTip = false, children, ...buttonProps }: TipButtonProps) {
  const fullWidth = className.split(/\s+/).includes('w-full')
  return (
    <Tooltip tip={tip} shortcut={shortcut} className={fullWidth ? 'w-full' : ''}>
      <button
        type="button"
        aria-label={namedByTip ? tip : undefined}
        {...buttonProps}
        className={className}
        title={titleWithShortcut(title ?? tip, shortcut)}
      >
        {children}
      </button>
    </Tooltip>
  )
}
