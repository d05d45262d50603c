import { Separator } from 'react-resizable-panels'

// `label`: what the separator sizes, for assistive technology (the arrows move it once it has the focus).
export function ResizeHandle({ direction, label }: { direction: 'horizontal' | 'vertical'; label: string }) {
  const horizontal = direction === 'horizontal'
  return (
    <Separator
      aria-label={label}
      className={
        horizontal
          ? 'group/handle relative flex items-center justify-center w-1.5 cursor-col-resize bg-[#1b1f27] hover:bg-indigo-500/30 active:bg-indigo-500/50 transition-colors duration-150'
          : 'group/handle relative flex items-center justify-center h-1.5 cursor-row-resize bg-[#1b1f27] hover:bg-indigo-500/30 active:bg-indigo-500/50 transition-colors duration-150'
      }
    >
      <div
        className={
          horizontal
            ? 'w-0.5 h-8 rounded-full bg-[#30363d] group-hover/handle:bg-indigo-400 group-active/handle:bg-indigo-300 transition-colors duration-150'
            : 'h-0.5 w-8 rounded-full bg-[#30363d] group-hover/handle:bg-indigo-400 group-active/handle:bg-indigo-300 transition-colors duration-150'
        }
      />
    </Separator>
  )
}
