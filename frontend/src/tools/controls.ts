// Shared looks of the tool strip's small controls.
export const selectClass = 'text-[10px] ui-bg-elevated border ui-border rounded px-1.5 py-1 ui-text-muted outline-none cursor-pointer'
export const readoutClass = 'text-[10px] font-mono ui-bg-base border ui-border rounded px-2 py-1 ui-text'
export const insertButtonClass = 'px-2 py-1 text-[10px] rounded transition-colors'
