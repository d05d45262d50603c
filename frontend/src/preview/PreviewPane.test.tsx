import { act, cleanup, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAppStore, type AppFields } from '../store'
import { PreviewPane } from './PreviewPane'
import { AHEAD_LIMIT } from './nativePreview'

// Counts the renders of the pane's chrome around the document.
const chromeRenders = vi.hoisted(() => ({ toolbar: 0, console: 0 }))
vi.mock('./PreviewToolbar', async (importOriginal) => {
  const real = await importOriginal<typeof import('./PreviewToolbar')>()
  return {
    PreviewToolbar: (props: Parameters<typeof real.PreviewToolbar>[0]) => {
      chromeRenders.toolbar += 1
      return real.PreviewToolbar(props)
    },
  }
})
vi.mock('./ConsolePanel', async (importOriginal) => {
  const real = await importOriginal<typeof import('./ConsolePanel')>()
  return {
    ConsolePanel: () => {
      chromeRenders.console += 1
      return <real.ConsolePanel />
    },
  }
})

const initial: AppFields = { ...useAppStore.getState() }
const state = () => useAppStore.getState()
const frame = () => document.querySelector<HTMLIFrameElement>('iframe[title="Live Preview"]')!
// Posts as the frame would, then lets the page take the batch (it flushes once per frame).
const post = (data: unknown, source: MessageEventSource | null) =>
  act(() => {
    window.dispatchEvent(new MessageEvent('message', { data, source }))
    vi.advanceTimersByTime(20)
  })

// The panel library measures its groups; jsdom has no layout to observe.
class NoResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', NoResizeObserver)
  vi.useFakeTimers()
  useAppStore.setState({ ...initial, consoleEntries: [], consoleIdCounter: 0 })
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
  vi.unstubAllGlobals()
  delete window.__QUILLPANE__
})

describe('console messages', () => {
  it.each([
    ['a well-formed message', { type: 'quorvell-console', method: 'warn', args: ['a', 'b'] }, [['warn', ['a', 'b']]]],
    ['a method of its own', { type: 'quorvell-console', method: 'debug', args: [] }, [['debug', []]]],
    ['a method that is not a string', { type: 'quorvell-console', method: 3, args: ['x'] }, []],
    ['args that are not a list', { type: 'quorvell-console', method: 'log', args: 'x' }, []],
    ['args holding a non-string', { type: 'quorvell-console', method: 'log', args: ['x', 1] }, []],
    ['another type', { type: 'other', method: 'log', args: [] }, []],
    ['no object', 'quorvell-console', []],
    ['null', null, []],
  ])('from the frame: %s', (_name, data, expected) => {
    render(<PreviewPane />)
    post(data, frame().contentWindow)
    expect(state().consoleEntries.map((e) => [e.method, e.args])).toEqual(expected)
  })

  it('ignores the page itself and any other frame, and follows the frame to its replacement', () => {
    render(<PreviewPane />)
    const other = document.body.appendChild(document.createElement('iframe'))
    const message = { type: 'quorvell-console', method: 'log', args: ['x'] }
    post(message, window)
    post(message, null)
    post(message, other.contentWindow)
    const first = frame()
    act(() => state().forceRefreshPreview())
    expect(frame()).not.toBe(first)
    expect(state().consoleEntries).toEqual([])
    post(message, frame().contentWindow)
    expect(state().consoleEntries).toHaveLength(1)
    other.remove()
  })
})

describe('document timing', () => {
  it('builds the first document at once and a changed code 500 ms after its last change', () => {
    render(<PreviewPane />)
    expect(frame().getAttribute('srcdoc')).toContain(state().htmlCode)
    act(() => state().setCode('html', '<p>one</p>'))
    act(() => void vi.advanceTimersByTime(300))
    act(() => state().setCode('html', '<p>two</p>'))
    act(() => void vi.advanceTimersByTime(499))
    expect(frame().getAttribute('srcdoc')).not.toContain('<p>two</p>')
    act(() => void vi.advanceTimersByTime(1))
    expect(frame().getAttribute('srcdoc')).toContain('    <p>two</p>')
    expect(frame().getAttribute('srcdoc')).not.toContain('<p>one</p>')
  })

  // A publication at each pause in typing must cost no more than its document.
  it('renders neither the toolbar nor the console again when the code changes', () => {
    useAppStore.setState({ consoleOpen: true })
    render(<PreviewPane />)
    const before = { ...chromeRenders }
    act(() => state().setCode('html', '<p>typed</p>'))
    act(() => void vi.advanceTimersByTime(500))
    expect(frame().getAttribute('srcdoc')).toContain('    <p>typed</p>')
    expect(chromeRenders).toEqual(before)
  })

  it('applies libraries and fonts at once, and shows no frame while paused', () => {
    render(<PreviewPane />)
    act(() => state().setFontPairing('editorial'))
    expect(frame().getAttribute('srcdoc')).toContain('family=Playfair+Display')
    act(() => state().togglePreviewPaused())
    expect(document.querySelector('iframe')).toBeNull()
    expect(document.body.textContent).toContain('Ctrl + Enter')
  })

  it('gives the frame the sandbox tokens of the mode', () => {
    render(<PreviewPane />)
    expect(frame().getAttribute('sandbox')).toBe('allow-scripts')
    act(() => state().setPreviewSandbox('relaxed'))
    expect(frame().getAttribute('sandbox')).toBe('allow-scripts allow-forms allow-modals allow-popups allow-same-origin')
  })
})

// A stand-in for the shell: records the page's calls and hands broadcasts to the page's listeners.
// `lostAhead`: it refuses every name of a document sent ahead, `refuseMs` after the call.
function fakeShell(held: string | null = null, { lostAhead = false, refuseMs = 0 } = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = []
  const listeners = new Map<string, number>()
  let nextId = 1
  let tokens = 0
  const shell = {
    desktop: true,
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args })
      if (cmd === 'plugin:event|listen') {
        listeners.set(args.event as string, nextId)
        return nextId++
      }
      if (cmd === 'plugin:preview|last_end') return { held }
      if (cmd === 'plugin:preview|prepare') return ++tokens
      if (cmd === 'plugin:preview|load' && args.token !== undefined && lostAhead) {
        if (refuseMs) await new Promise((done) => setTimeout(done, refuseMs))
        throw 'The preview holds no document sent ahead.'
      }
      return null
    },
  } as { desktop: boolean; invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>; __deliver?: (ids: number[], event: string, payload: unknown) => void }
  window.__QUILLPANE__ = shell
  const emit = (event: string, payload: unknown) => act(() => shell.__deliver?.([listeners.get(event)!], event, payload))
  type Args = { generation: number; html?: string | null; token?: number; sandbox: string }
  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args as Args)
  return { calls, emit, loads: () => of('plugin:preview|load'), prepares: () => of('plugin:preview|prepare') }
}
// Lets the page's awaited host calls settle.
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(20)))

describe('in the desktop shell', () => {
  it('asks the host first, then hands over each document with a generation of its own, and no frame of its own', async () => {
    const shell = fakeShell()
    render(<PreviewPane />)
    expect(document.querySelector('iframe')).toBeNull()
    expect(shell.loads()).toEqual([])
    await settle()
    const commands = shell.calls.map((c) => c.cmd).filter((cmd) => cmd !== 'plugin:preview|layout')
    expect(commands.slice(0, 5)).toEqual(['plugin:event|listen', 'plugin:event|listen', 'plugin:event|listen', 'plugin:preview|last_end', 'plugin:preview|load'])
    const [first] = shell.loads()
    expect(first).toMatchObject({ html: expect.stringContaining(state().htmlCode), sandbox: 'allow-scripts' })
    act(() => state().setPreviewSandbox('relaxed'))
    const relaxed = 'allow-scripts allow-forms allow-modals allow-popups allow-same-origin'
    // Each new text goes ahead at once; the one that is due 500 ms after the last change is then only named.
    act(() => state().setCode('html', '<p>nex</p>'))
    await settle()
    act(() => state().setCode('html', '<p>next</p>'))
    await settle()
    expect(shell.prepares().map((p) => p.html?.includes('    <p>nex</p>') ?? false)).toEqual([true, false])
    expect(shell.prepares().at(-1)).toEqual({ html: expect.stringContaining('    <p>next</p>'), sandbox: relaxed })
    expect(shell.loads()).toHaveLength(1)
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)))
    // By the token the host gave the last one sent ahead.
    expect(shell.loads().slice(1)).toEqual([{ generation: first.generation + 1, token: shell.prepares().length, sandbox: relaxed }])
    act(() => state().togglePreviewPaused())
    expect(shell.loads().at(-1)).toMatchObject({ html: null })
  })

  it('sends the whole document when the host no longer holds the one sent ahead', async () => {
    const shell = fakeShell(null, { lostAhead: true })
    render(<PreviewPane />)
    await settle()
    act(() => state().setCode('js', 'console.log(1)'))
    await act(async () => void (await vi.advanceTimersByTimeAsync(520)))
    const [named, whole] = shell.loads().slice(-2)
    expect(named).toMatchObject({ token: expect.any(Number) })
    expect(whole).toMatchObject({ generation: named.generation, html: expect.stringContaining('console.log(1)') })
  })

  it('sends nothing whole for a refused name once a later document has gone', async () => {
    const shell = fakeShell(null, { lostAhead: true, refuseMs: 10 })
    render(<PreviewPane />)
    await settle()
    act(() => state().setCode('js', 'console.log(1)'))
    await settle()
    // Due 500 ms after the change: its name goes, and before the host's refusal is in, the preview is paused.
    await act(async () => void (await vi.advanceTimersByTimeAsync(480)))
    const named = shell.loads().at(-1)!
    expect(named).toMatchObject({ token: expect.any(Number) })
    act(() => state().togglePreviewPaused())
    await settle()
    expect(shell.loads().slice(-2)).toEqual([named, { generation: named.generation + 1, html: null, sandbox: 'allow-scripts' }])
  })

  it('names only the document of the edit it sent ahead, and sends any other whole', async () => {
    const shell = fakeShell()
    render(<PreviewPane />)
    await settle()
    act(() => state().setCode('html', '<p>typed</p>'))
    await settle()
    // Fonts apply at once, to the code shown until its delay has run: a document never sent ahead.
    act(() => state().setFontPairing('editorial'))
    await settle()
    const whole = shell.loads().at(-1)!
    expect(whole).toMatchObject({ html: expect.stringContaining('family=Playfair+Display') })
    expect(whole.html).not.toContain('<p>typed</p>')
    // The typed code with those fonts went ahead in its turn, and its load names that one's token.
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)))
    expect(shell.prepares()).toEqual([
      expect.objectContaining({ html: expect.not.stringContaining('Playfair') }),
      expect.objectContaining({ html: expect.stringContaining('family=Playfair+Display') }),
    ])
    expect(shell.loads().at(-1)).toEqual({ generation: whole.generation + 1, token: 2, sandbox: 'allow-scripts' })
  })

  it('sends a very large document with its load only, not ahead of it', async () => {
    const shell = fakeShell()
    render(<PreviewPane />)
    await settle()
    const large = `<p>${'x'.repeat(AHEAD_LIMIT)}</p>`
    act(() => state().setCode('html', large))
    await act(async () => void (await vi.advanceTimersByTimeAsync(520)))
    expect(shell.prepares()).toEqual([])
    expect(shell.loads().at(-1)).toMatchObject({ html: expect.stringContaining(large) })
  })

  it('takes console batches of the current document only', async () => {
    const shell = fakeShell()
    render(<PreviewPane />)
    await settle()
    const { generation } = shell.loads().at(-1)!
    const line = (text: string) => ({ method: 'log', args: [text], timestamp: Date.now() })
    shell.emit('quillpane:preview-console', { generation, entries: [line('a'), line('b')], dropped: 3 })
    shell.emit('quillpane:preview-console', { generation: generation - 1, entries: [line('old')], dropped: 0 })
    await settle()
    expect(state().consoleEntries.map((e) => [e.id, e.args[0]])).toEqual([[4, 'a'], [5, 'b']])
    act(() => state().forceRefreshPreview())
    await settle()
    shell.emit('quillpane:preview-console', { generation, entries: [line('late')], dropped: 0 })
    await settle()
    expect(state().consoleEntries).toEqual([])
  })

  it('says so when the host ended the preview, and runs the next document again', async () => {
    const shell = fakeShell()
    render(<PreviewPane />)
    await settle()
    const { generation } = shell.loads().at(-1)!
    shell.emit('quillpane:preview-ended', { generation, reason: 'unresponsive' })
    expect(document.body.textContent).toContain('The preview stopped responding and was ended.')
    expect(shell.loads().at(-1)).toMatchObject({ html: null })
    act(() => state().setCode('js', 'let i = 0'))
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)))
    expect(document.body.textContent).not.toContain('stopped responding')
    expect(shell.loads().at(-1)).toMatchObject({ html: expect.stringContaining('try { let i = 0') })
  })

  it('tells the host of a cover that comes or goes before the next frame', async () => {
    const shell = fakeShell()
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 400, 300))
    render(<PreviewPane />)
    await settle()
    const covers = () => (shell.calls.filter((c) => c.cmd === 'plugin:preview|layout').at(-1)?.args as { covers: unknown[] }).covers
    expect(covers()).toEqual([])
    const menu = document.createElement('div')
    menu.dataset.previewCover = 'input'
    // No frame passes: only the mutation's own callback runs.
    act(() => void document.body.append(menu))
    await Promise.resolve()
    expect(covers()).toEqual([expect.objectContaining({ kind: 'input', width: 400, height: 300 })])
    act(() => menu.remove())
    await Promise.resolve()
    expect(covers()).toEqual([])
  })

  it('holds a start paused when the last preview ended badly, and runs nothing until resumed', async () => {
    const shell = fakeShell('crashed')
    render(<PreviewPane />)
    await settle()
    expect(state().previewPaused).toBe(true)
    expect(document.body.textContent).toContain('Paused at start: the preview crashed last time.')
    expect(shell.loads().filter((l) => l.html !== null)).toEqual([])
    act(() => state().togglePreviewPaused())
    await settle()
    expect(shell.loads().at(-1)).toMatchObject({ html: expect.stringContaining(state().htmlCode) })
  })
})
