import { afterEach, describe, expect, it, vi } from 'vitest'

const loader = vi.hoisted(() => ({ config: vi.fn(), init: vi.fn() }))
vi.mock('@monaco-editor/react', () => ({ loader }))
vi.mock('monaco-editor', () => ({ marker: 'the page’s own monaco' }))
const workerClass = (name: string) => ({ default: class { kind = name } })
vi.mock('monaco-editor/esm/vs/editor/editor.worker?worker', () => workerClass('base'))
vi.mock('monaco-editor/esm/vs/language/css/css.worker?worker', () => workerClass('css'))
vi.mock('monaco-editor/esm/vs/language/html/html.worker?worker', () => workerClass('html'))
vi.mock('monaco-editor/esm/vs/language/typescript/ts.worker?worker', () => workerClass('ts'))

const setup = await import('./monacoSetup')

afterEach(() => vi.restoreAllMocks())

describe('worker routing', () => {
  it.each([
    ['css', 'css'],
    ['html', 'html'],
    ['javascript', 'ts'],
    ['typescript', 'base'],
    ['json', 'base'],
    ['editorWorkerService', 'base'],
    ['toString', 'base'],
  ])('label %s gets the %s worker, a new one per call', (label, kind) => {
    setup.installWorkerRouting()
    const environment = self.MonacoEnvironment!
    const first = environment.getWorker!('workerMain.js', label) as unknown as { kind: string }
    const second = environment.getWorker!('workerMain.js', label)
    expect(first.kind).toBe(kind)
    expect(second).not.toBe(first)
  })
})

describe('editor loader', () => {
  it('is configured with the imported module, never a CDN path', async () => {
    setup.configureLoader()
    expect(loader.config).toHaveBeenCalledExactlyOnceWith({ monaco: await import('monaco-editor') })
  })

  it.each([
    ['an Error mentioning cancel', new Error('operation is manually canceled'), false],
    ['another Error', new Error('network down'), true],
    ['a non-Error value with cancel', 'cancel', true],
  ])('a failure with %s is logged: %s', async (_name, error, logged) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    loader.init.mockReturnValueOnce(Promise.reject(error))
    setup.startLoader()
    await new Promise((resolve) => setTimeout(resolve, 0))
    if (logged) expect(log).toHaveBeenCalledExactlyOnceWith('[monacoSetup] Failed to initialize Monaco:', error)
    else expect(log).not.toHaveBeenCalled()
  })
})
