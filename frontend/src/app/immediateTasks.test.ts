import { describe, expect, it } from 'vitest'
import { installImmediateTasks } from './immediateTasks'

const tick = () => new Promise((ok) => setTimeout(ok, 20))

describe('immediate tasks', () => {
  it('runs each task after the current one, in order, and lets other messages pass untouched', async () => {
    const target: { setImmediate?: (task: () => void) => void } = {}
    installImmediateTasks(target, window)
    const seen: string[] = []
    const other = (event: MessageEvent) => seen.push(`message ${event.data}`)
    window.addEventListener('message', other)
    target.setImmediate!(() => seen.push('first'))
    target.setImmediate!(() => seen.push('second'))
    window.postMessage('from the page', '*')
    seen.push('sync')
    await tick()
    window.removeEventListener('message', other)
    expect(seen).toEqual(['sync', 'first', 'second', 'message from the page'])
  })

  it('keeps a setImmediate that exists', () => {
    const own = () => {}
    const target = { setImmediate: own }
    installImmediateTasks(target, window)
    expect(target.setImmediate).toBe(own)
  })
})
