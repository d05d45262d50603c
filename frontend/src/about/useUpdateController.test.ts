import { act, cleanup, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { UpdateCheckResult } from './updates'
import { useUpdateController } from './useUpdateController'

// One pending host call per command, settled by the test.
interface Pending {
  cmd: string
  resolve: (value: unknown) => void
  reject: (reason: unknown) => void
}
let calls: Pending[]

beforeEach(() => {
  calls = []
  window.__QUILLPANE__ = { desktop: true, invoke: (cmd) => new Promise((resolve, reject) => calls.push({ cmd, resolve, reject })) }
})
afterEach(() => {
  cleanup()
  delete window.__QUILLPANE__
})

const latest = (cmd: string) => calls.filter((c) => c.cmd === cmd).at(-1)!
const reply = (fields: Partial<UpdateCheckResult>): UpdateCheckResult => ({
  available: false, currentVersion: '0.1.0-beta.6', version: null, notes: null, date: null, channel: 'beta', warning: null, ...fields,
})
const settle = (call: Pending, how: 'resolve' | 'reject', value: unknown) => act(async () => call[how](value))

describe('the update controller', () => {
  it.each<[string, 'resolve' | 'reject', unknown, string]>([
    ['an update', 'resolve', reply({ available: true, version: '0.2.0' }), 'Update available: v0.2.0'],
    ['none', 'resolve', reply({}), "You're on the latest version (0.1.0-beta.6)."],
    ["the host's sentence", 'reject', 'network down', 'Update check failed.'],
    ['an error of the page', 'reject', new Error('Broken reply.'), 'Broken reply.'],
  ])('is busy while a check runs, then shows its outcome: %s', async (_, how, value, text) => {
    const { result } = renderHook(() => useUpdateController(false))
    await act(async () => void result.current.check())
    expect(result.current).toMatchObject({ busy: true, statusText: 'Checking for updates…' })
    await settle(latest('check_for_updates'), how, value)
    expect(result.current).toMatchObject({ busy: false, statusText: text, updateOffered: text.startsWith('Update available') })
  })

  it("shows only the latest check's outcome, and ends only a check that still runs", async () => {
    const { result } = renderHook(() => useUpdateController(false))
    await act(async () => void result.current.check())
    const first = latest('check_for_updates')
    await act(async () => void result.current.check())
    await settle(first, 'resolve', reply({ available: true, version: '9.9.9' }))
    expect(result.current).toMatchObject({ busy: true, statusText: 'Checking for updates…' })
    act(() => result.current.endCheck())
    expect(calls.filter((c) => c.cmd === 'cancel_update_check')).toHaveLength(1)
    await settle(latest('check_for_updates'), 'resolve', reply({}))
    act(() => result.current.endCheck())
    expect(calls.filter((c) => c.cmd === 'cancel_update_check')).toHaveLength(1)
  })

  it("gives a failed install's reason as a sentence of its own and leaves the installing state", async () => {
    const { result } = renderHook(() => useUpdateController(false))
    await act(async () => void result.current.install())
    expect(result.current).toMatchObject({ installing: true, stopping: false, busy: true, statusText: 'Downloading update…' })
    act(() => result.current.stopInstall())
    expect(result.current.stopping).toBe(true)
    expect(calls.map((c) => c.cmd)).toEqual(['install_update', 'cancel_update_install'])
    await settle(latest('install_update'), 'reject', 'Update install failed: the download was stopped')
    expect(result.current).toMatchObject({
      installing: false, busy: false, statusText: 'Update install failed.', statusReason: 'The download was stopped.',
    })
  })

  it('checks on mount and on each turn of autoCheck to true, never while it stays true', async () => {
    const { rerender } = renderHook(({ auto }) => useUpdateController(auto), { initialProps: { auto: true } })
    rerender({ auto: true })
    rerender({ auto: false })
    rerender({ auto: true })
    expect(calls.filter((c) => c.cmd === 'check_for_updates')).toHaveLength(2)
  })

  it('drops what arrives after it has gone', async () => {
    const { result, unmount } = renderHook(() => useUpdateController(true))
    unmount()
    await settle(latest('check_for_updates'), 'resolve', reply({ available: true, version: '0.2.0' }))
    expect(result.current.statusText).toBe('Checking for updates…')
  })
})
