export function isMacPlatform(): boolean {
  if (typeof navigator === 'undefined') return false
  const platform = (navigator.platform ?? '').toLowerCase()
  const userAgent = (navigator.userAgent ?? '').toLowerCase()
  return ['mac', 'iphone', 'ipod', 'ipad'].some((word) => platform.includes(word)) || userAgent.includes('mac os x')
}

export function modifierLabel(): string {
  return isMacPlatform() ? '\u2318' : 'Ctrl'
}

export function macifyShortcut(text: string): string {
  return isMacPlatform() ? text.replace(/\bCtrl\b/g, '\u2318') : text
}

export function shortcutComboLabel(key: string, options: { shift?: boolean } = {}): string {
  const parts = [modifierLabel()]
  if (options.shift) parts.push('Shift')
  parts.push(key)
  return parts.join(' + ')
}
