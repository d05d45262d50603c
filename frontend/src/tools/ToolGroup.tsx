import type { ReactNode } from 'react'

interface ToolGroupProps {
  label: string
  hint: string
  children?: ReactNode
}

export function ToolGroup({ label, hint, children }: ToolGroupProps) {
  return (
    <div className="flex items-center gap-3 shrink-0">
      <div className="hidden md:block min-w-[120px] max-w-[160px]">
        <div className="text-[10px] font-medium ui-text-muted">{label}</div>
        <div className="text-[9px] ui-text-faint leading-tight">{hint}</div>
      </div>
      {children}
    </div>
  )
}
