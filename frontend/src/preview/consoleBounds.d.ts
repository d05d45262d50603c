import type { ConsoleLine, consoleLimits } from './protocol'

export type ConsoleBoundsLimits = { readonly [K in keyof typeof consoleLimits]: number }

// Entries waiting for their batch, the oldest first, their characters, and the older ones left out.
export interface ConsoleQueue {
  entries: ConsoleLine[]
  chars: number
  dropped: number
}

export function boundedEntry(entry: ConsoleLine, limits: ConsoleBoundsLimits): ConsoleLine
export function entryChars(entry: ConsoleLine): number
export function keepNewest(queue: ConsoleQueue, limits: ConsoleBoundsLimits): void
