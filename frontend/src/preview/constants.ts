import type { PreviewBackground, PreviewSandbox } from '../store'

export const PREVIEW_DELAY_MS = 500

export const previewViewports: readonly { label: string; value: number | null }[] = [
  { label: 'Full', value: null },
  { label: 'Mobile', value: 375 },
  { label: 'Tablet', value: 768 },
  { label: 'Desktop', value: 1024 },
]

export const previewBackgrounds: Readonly<Record<PreviewBackground, string>> = {
  white: 'bg-white',
  dark: 'bg-neutral-900',
  checkerboard: 'bg-checkerboard',
}

export const previewBackgroundIcons: Readonly<Record<PreviewBackground, string>> = {
  white: '\u2600',
  dark: '\u263E',
  checkerboard: '\u25A6',
}

export const sandboxTokens: Readonly<Record<PreviewSandbox, string>> = {
  strict: 'allow-scripts',
  relaxed: 'allow-scripts allow-forms allow-modals allow-popups allow-same-origin',
}

export interface ConsoleStyle {
  border: string
  text: string
  background: string
}

export const consoleStyles: Readonly<Record<'log' | 'info' | 'warn' | 'error', ConsoleStyle>> = {
  log: { border: 'border-l-neutral-600', text: 'ui-text', background: '' },
  info: { border: 'border-l-blue-500', text: 'text-blue-300', background: 'bg-blue-500/5' },
  warn: { border: 'border-l-amber-500', text: 'text-amber-300', background: 'bg-amber-500/5' },
  error: { border: 'border-l-red-500', text: 'text-red-300', background: 'bg-red-500/5' },
}

export function consoleStyleOf(method: string): ConsoleStyle {
  return Object.hasOwn(consoleStyles, method) ? consoleStyles[method as keyof typeof consoleStyles] : consoleStyles.log
}
