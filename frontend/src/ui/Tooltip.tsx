import type { ButtonHTMLAttributes, ReactNode } from 'react'

export function titleWithShortcut(tip: string, shortcut?: string): string {
  return shortcut ? `${tip} (${shortcut})` : tip
}

interface TooltipProps {
  tip: string
  shortcut?: string
  className?: string
  children?: ReactNode
}

// Shown by the stylesheet's hover rule alone, so keyboard focus never raises the bubble.
export function Tooltip({ tip, shortcut, className = '', children }: TooltipProps) {
  return (
    <span className={`group/tip relative inline-flex ${className}`.trimEnd()}>
      {children}
      <span
        role="tooltip"
        data-preview-cover="visual"
        className="hidden group-hover/tip:block absolute left-1/2 -translate-x-1/2 top-[calc(100%+6px)] z-[10001] w-max max-w-[240px] pointer-events-none px-2.5 py-1.5 rounded-md bg-neutral-950/95 border border-neutral-700 text-[10px] text-neutral-200 shadow-xl text-center leading-snug"
      >
        {tip}
        {shortcut ? <span className="block text-[9px] text-neutral-500 mt-1 font-mono">{shortcut}</span> : null}
      </span>
    </span>
  )
}

type TipButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> & {
  tip: string
  shortcut?: string
  title?: string
  className?: string
  children?: ReactNode
}

export function TipButton({ tip, shortcut, title, className = '', children, ...buttonProps }: TipButtonProps) {
  const fullWidth = className.split(/\s+/).includes('w-full')
  return (
    <Tooltip tip={tip} shortcut={shortcut} className={fullWidth ? 'w-full' : ''}>
      <button type="button" {...buttonProps} className={className} title={titleWithShortcut(title ?? tip, shortcut)}>
        {children}
      </button>
    </Tooltip>
  )
}
