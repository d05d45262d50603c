// The toolbar's control classes, shared by its sections.
export const controlBase = 'px-2 py-1 text-[11px] rounded-md transition-colors'
export const plainColours = 'ui-bg-elevated ui-text-muted hover:ui-text hover:bg-[var(--ui-border)]'
export const plainControl = `${controlBase} ${plainColours}`
export const fontStepColours = 'px-1 py-1 text-[10px] ui-bg-elevated ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] transition-colors'
