// The host mirrors the page's table once (src/shell/host_protocol.hpp): each command and event stands there with
// the same value, and the mirror holds no name the page's table lacks.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import { hostCommands, hostEvents } from './protocol'

const mirror = readFileSync(resolve(process.cwd(), '../src/shell/host_protocol.hpp'), 'utf8')
const snake = (name: string) => name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`)
// The names and values of the mirror's namespace `space`.
function mirrored(space: string): Record<string, string> {
  const block = new RegExp(`namespace ${space} \\{([\\s\\S]*?)\\}  // namespace ${space}`).exec(mirror)?.[1] ?? ''
  return Object.fromEntries([...block.matchAll(/\b(\w+) = "([^"]*)";/g)].map(([, name, value]) => [name, value]))
}
const bySnakeName = (table: Record<string, string>) =>
  Object.fromEntries(Object.entries(table).map(([name, value]) => [snake(name), value]))

describe('the app page protocol on the host', () => {
  it.each([
    ['command', hostCommands],
    ['event', hostEvents],
  ] as const)('has every %s of the page with the same value, and no other', (space, table) => {
    expect(mirrored(space)).toEqual(bySnakeName(table))
  })
})
