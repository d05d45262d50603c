import { act, cleanup, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAppStore, type AppFields } from '../store'
import { PreviewPane } from './PreviewPane'
import { SHELL_PREVIEW_URL } from './PreviewFrame'

const initial: AppFields = { ...useAppStore.getState() }
const state = () => useAppStore.getState()
const frame = () => document.querySelector<HTMLIFrameElement>('iframe[title="Live Preview"]')!
const post = (data: unknown, source: MessageEventSource | null) =>
  act(() => void window.dispatchEvent(new MessageEvent('message', { data, source })))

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

describe('in the desktop shell', () => {
  beforeEach(() => {
    window.__QUILLPANE__ = { desktop: true, invoke: async () => null }
  })

  it('loads the shell loader and answers only its own frame’s ready message with the current document', () => {
    render(<PreviewPane />)
    expect(frame().getAttribute('src')).toBe(SHELL_PREVIEW_URL)
    expect(frame().hasAttribute('srcdoc')).toBe(false)
    const target = frame().contentWindow!
    const sent = vi.spyOn(target, 'postMessage').mockImplementation(() => {})
    post({ type: 'quillpane-preview-ready' }, window)
    expect(sent).not.toHaveBeenCalled()
    post({ type: 'quillpane-preview-ready' }, target)
    expect(sent).toHaveBeenCalledExactlyOnceWith({ type: 'quillpane-preview-document', html: expect.stringContaining(state().htmlCode) }, '*')
  })

  it('reloads the loader for each new document and hands over the newest text', () => {
    render(<PreviewPane />)
    const loads = vi.fn()
    const original = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, 'src')!
    Object.defineProperty(frame(), 'src', { configurable: true, get: () => SHELL_PREVIEW_URL, set: loads })
    try {
      act(() => state().setCode('html', '<p>next</p>'))
      act(() => void vi.advanceTimersByTime(500))
      expect(loads).toHaveBeenCalledExactlyOnceWith(SHELL_PREVIEW_URL)
      const sent = vi.spyOn(frame().contentWindow!, 'postMessage').mockImplementation(() => {})
      post({ type: 'quillpane-preview-ready' }, frame().contentWindow)
      expect(sent.mock.calls[0][0]).toMatchObject({ html: expect.stringContaining('    <p>next</p>') })
    } finally {
      Object.defineProperty(HTMLIFrameElement.prototype, 'src', original)
    }
  })
})
