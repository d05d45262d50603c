import { act, cleanup, renderHook } from '@testing-library/react'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { hostCommands, hostEvents } from '../host/protocol'
import { installFakeShell, removeFakeShell, type FakeShell } from '../files/fakeShell'
import { useDesktopBridge, type BridgeHandlers } from './useDesktopBridge'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

const EVENTS = [
  hostEvents.showAbout,
  hostEvents.checkUpdates,
  hostEvents.fileOpen,
  hostEvents.fileSave,
  hostEvents.fileSaveAs,
  hostEvents.fileExport,
  hostEvents.fileClose,
  hostEvents.closeRequested,
  hostEvents.pendingFiles,
  hostEvents.openFile,
  hostEvents.beforeQuit,
]

let shell: FakeShell
let nextId = 0
let listening: Map<string, number>
let pending: unknown
let refuse: string | undefined
// Module loads and host answers take some turns of the event loop: wait until the calls settle.
const flush = () =>
  act(async () => {
    let seen = -1
    for (let round = 0; round < 100 && seen !== shell.calls.length; round++) {
      seen = shell.calls.length
      await new Promise((resolve) => setTimeout(resolve, 30))
    }
  })

// Delivers an event the way the shell does, through the dispatcher that the event module installs.
function emit(event: string, payload: unknown = null) {
  const id = listening.get(event)!
  const global = window.__QUILLPANE__ as unknown as { __deliver: (ids: number[], e: string, p: unknown) => void }
  global.__deliver([id], event, payload)
}

function handlers(): BridgeHandlers & { log: string[] } {
  const log: string[] = []
  const note = (name: string) => vi.fn(async (...args: unknown[]) => { log.push(args.length && args[0] !== undefined ? `${name}(${String(args[0])})` : name) })
  return {
    log,
    openDocument: note('open'),
    saveDocument: note('save') as unknown as () => Promise<boolean>,
    saveDocumentAs: note('saveAs') as unknown as () => Promise<boolean>,
    exportDocument: note('export'),
    startCloseFlow: note('close'),
    storeOnQuit: () => void log.push('storeOnQuit'),
    setAboutOpen: (open) => log.push(`aboutOpen=${open}`),
    setAboutAutoCheck: (check) => log.push(`autoCheck=${check}`),
  }
}

// The bridge loads the shell modules on first use; load them once here so every test starts warm.
beforeAll(async () => {
  await Promise.all([import('../host/event'), import('../host/core')])
})

beforeEach(() => {
  shell = installFakeShell()
  listening = new Map()
  pending = []
  refuse = undefined
  shell.invoke.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) => {
    shell.calls.push({ cmd, args })
    if (cmd === 'plugin:event|listen') {
      if (args.event === refuse) throw 'event.listen not allowed'
      listening.set(args.event as string, ++nextId)
      return nextId
    }
    if (cmd === 'plugin:event|unlisten') return null
    if (cmd === 'take_pending_open_files') {
      if (pending instanceof Error) throw 'poisoned lock: another task failed inside'
      return pending
    }
    throw `unexpected ${cmd}`
  })
})
afterEach(() => {
  cleanup()
  removeFakeShell()
})

describe('useDesktopBridge', () => {
  it('subscribes one after the other in order, then takes the waiting files once and opens the first', async () => {
    pending = ['/home/u/a.html', '/home/u/b.html']
    const h = handlers()
    renderHook(() => useDesktopBridge(h))
    await flush()
    expect(shell.calls.map((c) => (c.cmd === 'plugin:event|listen' ? c.args.event : c.cmd))).toEqual([...EVENTS, hostCommands.takePendingOpenFiles])
    expect(h.log).toEqual(['open(/home/u/a.html)'])
  })

  it('maps every event to its action', async () => {
    const h = handlers()
    renderHook(() => useDesktopBridge(h))
    await flush()
    for (const event of EVENTS.slice(0, 8)) emit(event)
    emit('quillpane:pending-files', ['/p/1.html', '/p/2.css', '/p/3.js'])
    emit('quillpane:open-file', '/p/one.md')
    emit('quillpane:pending-files', [])
    emit('quillpane:open-file', 42)
    // The host waits for this delivery to return before it quits: the project is stored by then.
    emit('quillpane:before-quit')
    expect(h.log.at(-1)).toBe('storeOnQuit')
    await flush()
    expect(h.log).toEqual([
      'autoCheck=false', 'aboutOpen=true',
      'autoCheck=true', 'aboutOpen=true',
      'open', 'save', 'saveAs', 'export', 'close', 'close',
      'open(/p/1.html)', 'open(/p/one.md)', 'storeOnQuit',
    ])
  })

  it('stops at a refused subscription: no later ones and no take of the waiting files', async () => {
    refuse = 'quillpane:file-save'
    renderHook(() => useDesktopBridge(handlers()))
    await flush()
    expect([...listening.keys()]).toEqual(EVENTS.slice(0, 3))
    expect(shell.calls.some((c) => c.cmd === 'take_pending_open_files')).toBe(false)
  })

  it('ignores a failing take of the waiting files', async () => {
    pending = new Error()
    const h = handlers()
    renderHook(() => useDesktopBridge(h))
    await flush()
    expect(h.log).toEqual([])
  })

  it('unsubscribes everything at teardown, also a subscription that answers after it', async () => {
    const h = handlers()
    let answered = 0
    const listen = shell.invoke.getMockImplementation() as (cmd: string, args?: Record<string, unknown>) => Promise<unknown>
    shell.invoke.mockImplementation(async (cmd: string, args?: Record<string, unknown>) => {
      const result = await listen(cmd, args)
      // Tear down while the third subscription is on its way back.
      if (cmd === 'plugin:event|listen' && ++answered === 3) hook.unmount()
      return result
    })
    const hook = renderHook(() => useDesktopBridge(h))
    await flush()
    const listened = shell.calls.filter((c) => c.cmd === 'plugin:event|listen').length
    const unlistened = shell.calls.filter((c) => c.cmd === 'plugin:event|unlisten').length
    expect(listened).toBe(3)
    expect(unlistened).toBe(listened)
    expect(shell.calls.some((c) => c.cmd === 'take_pending_open_files')).toBe(false)
  })

  it('does nothing in a plain browser', async () => {
    removeFakeShell()
    renderHook(() => useDesktopBridge(handlers()))
    await flush()
    expect(shell.calls).toEqual([])
  })
})
