import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAppStore } from '../store'
import { createConsoleIntake, type ConsoleIntake } from './consoleIntake'
import { consoleLimits } from './protocol'

const line = (text: string) => ({ method: 'log', args: [text] })
const shown = () => useAppStore.getState().consoleEntries.map((e) => e.args[0])

let updates = 0
let unsubscribe = () => {}
let intake: ConsoleIntake
const takeConsoleEntries: ConsoleIntake['takeConsoleEntries'] = (...args) => intake.takeConsoleEntries(...args)
beforeEach(() => {
  intake = createConsoleIntake()
  vi.useFakeTimers()
  useAppStore.setState({ consoleEntries: [], consoleIdCounter: 0 })
  // Well past any batch of an earlier case.
  vi.advanceTimersByTime(1000)
  updates = 0
  unsubscribe = useAppStore.subscribe((s, p) => {
    if (s.consoleEntries !== p.consoleEntries) updates++
  })
})
afterEach(() => {
  intake.dispose()
  unsubscribe()
  vi.useRealTimers()
})

describe('console intake', () => {
  it('shows the first line after a quiet spell at once, and batches what follows it within a frame', () => {
    takeConsoleEntries([line('first')])
    expect(shown()).toEqual(['first'])
    for (const text of ['a', 'b', 'c']) takeConsoleEntries([line(text)])
    expect(shown()).toEqual(['first'])
    vi.advanceTimersByTime(16)
    expect(shown()).toEqual(['first', 'a', 'b', 'c'])
    expect(updates).toBe(2)
    vi.advanceTimersByTime(100)
    takeConsoleEntries([line('after a pause')])
    expect(shown().at(-1)).toBe('after a pause')
    expect(updates).toBe(3)
  })

  it('takes a flood in at most one store update per frame, keeping the newest lines in order', () => {
    for (let i = 1; i <= 1000; i++) {
      takeConsoleEntries([line(`line ${i}`)])
      if (i % 100 === 0) vi.advanceTimersByTime(4)
    }
    vi.advanceTimersByTime(16)
    expect(shown().at(-1)).toBe('line 1000')
    expect(shown()).toEqual([...shown()].sort((a, b) => Number(a.slice(5)) - Number(b.slice(5))))
    // 40 ms of writing: the first line alone, then one batch per 16 ms.
    expect(updates).toBeLessThanOrEqual(4)
  })

  it('bounds each line where it comes in and what one frame brings, with a visible mark', () => {
    const big = 'x'.repeat(1 << 20)
    for (let i = 0; i < 100; i++) takeConsoleEntries([{ method: 'log', args: [big + i, 'tail'] }])
    vi.advanceTimersByTime(16)
    const entries = useAppStore.getState().consoleEntries
    const chars = (e: { method: string; args: string[] }) => e.method.length + e.args.reduce((n, a) => n + a.length + 1, 0)
    // Perhaps the first line alone, then the newest that fit one batch; the ids still count every line.
    expect(updates).toBeLessThanOrEqual(2)
    expect(entries.reduce((n, e) => n + chars(e), 0)).toBeLessThanOrEqual(consoleLimits.batchChars + consoleLimits.entryChars)
    for (const entry of entries) {
      expect(chars(entry)).toBeLessThanOrEqual(consoleLimits.entryChars)
      // The long string takes the line's room: the one after it is counted instead.
      expect(entry.args).toEqual([expect.stringMatching(/^x+… \[\d+ more characters\]$/), '… [1 more argument]'])
    }
    expect(entries.at(-1)!.id).toBe(100)
  })
})
