// The host mirrors the preview's table once (src/shell/preview_protocol.hpp): each name and limit the page
// speaks stands there with the same value.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { CONSOLE_MESSAGE_TYPE, consoleLimits, hostPage, previewCommands, previewErrors, previewEvents } from './protocol'

const mirror = readFileSync(resolve(process.cwd(), '../src/shell/preview_protocol.hpp'), 'utf8')
const snake = (name: string) => name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)
// The value of `name` in the mirror's namespace `space`.
function mirrored(space: string, name: string): string | undefined {
  const block = new RegExp(`namespace ${space} \\{([\\s\\S]*?)\\}  // namespace ${space}`).exec(mirror)?.[1] ?? ''
  return new RegExp(`\\b${name} = ("(?:[^"\\\\]|\\\\.)*"|\\d+);`).exec(block)?.[1]?.replace(/^"|"$/g, '')
}

describe('the preview protocol on the host', () => {
  it('has every command, event, error, limit and host page message of the page with the same value', () => {
    const plugin = /inline constexpr std::string_view plugin = "([^"]+)";/.exec(mirror)?.[1]
    for (const [name, full] of Object.entries(previewCommands)) expect(`plugin:${plugin}|${mirrored('command', snake(name))}`).toBe(full)
    for (const [name, value] of Object.entries(previewEvents)) expect(mirrored('event', snake(name))).toBe(value)
    for (const [name, value] of Object.entries(previewErrors)) expect(mirrored('error', snake(name))).toBe(value)
    for (const [name, value] of Object.entries(consoleLimits)) expect(Number(mirrored('limit', snake(name)))).toBe(value)
    expect(/console_message_type = "([^"]+)"/.exec(mirror)?.[1]).toBe(CONSOLE_MESSAGE_TYPE)
    expect([mirrored('host_page', 'handler'), mirrored('host_page', 'inbox')]).toEqual([hostPage.handler, hostPage.inbox])
    for (const [name, value] of Object.entries(hostPage.toPage)) expect(mirrored('to_page', name)).toBe(value)
    for (const [name, value] of Object.entries(hostPage.fromPage)) expect(mirrored('from_page', name)).toBe(value)
  })
})
