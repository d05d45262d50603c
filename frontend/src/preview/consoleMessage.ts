import { CONSOLE_MESSAGE_TYPE } from './document'

export interface ConsoleMessage {
  type: typeof CONSOLE_MESSAGE_TYPE
  method: string
  args: string[]
  timestamp?: number
}

// The user's own page can post anything with this type; keep only what an entry can hold.
export function asConsoleMessage(data: unknown): ConsoleMessage | null {
  if (typeof data !== 'object' || data === null) return null
  const message = data as Record<string, unknown>
  if (message.type !== CONSOLE_MESSAGE_TYPE) return null
  if (typeof message.method !== 'string') return null
  if (!Array.isArray(message.args) || !message.args.every((arg) => typeof arg === 'string')) return null
  return message as unknown as ConsoleMessage
}

export function countByMethod(entries: readonly { method: string }[], method: string): number {
  let count = 0
  for (const entry of entries) if (entry.method === method) count++
  return count
}
