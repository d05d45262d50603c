import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell, removeFakeShell } from '../files/fakeShell'
import { useAppStore } from '../store'
import { SaveChangesDialog } from './SaveChangesDialog'
import { useCloseFlow, type CloseFlow } from './closeFlow'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

const initial = useAppStore.getState()

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

function setup(saveResults: Array<boolean | 'fail'> = []) {
  const saveDocument = vi.fn(async () => {
    const next = saveResults.shift() ?? true
    if (next === 'fail') throw 'No space left on device (os error 28)'
    return next
  })
  const finishClose = vi.fn(async () => {})
  const hook = renderHook(() => useCloseFlow(saveDocument, finishClose))
  const flow = () => hook.result.current as CloseFlow
  return { saveDocument, finishClose, flow }
}

beforeEach(() => {
  useAppStore.setState(initial, true)
  installFakeShell()
})
afterEach(() => {
  cleanup()
  removeFakeShell()
})

describe('the close flow', () => {
  // [case, dirty, steps, expected prompt open, finish_close calls, saves]
  type Step = 'request' | 'cancel' | 'discard' | 'save' | 'clean'
  it.each<[string, boolean, Step[], Array<boolean | 'fail'>, boolean, number, number]>([
    ['Idle, clean request: closes at once', false, ['request'], [], false, 1, 0],
    ['Idle, dirty request: asks', true, ['request'], [], true, 0, 0],
    ['Asking, another dirty request: still asking', true, ['request', 'request'], [], true, 0, 0],
    ['Asking, saved meanwhile, request: closes and leaves the prompt', true, ['request', 'clean', 'request'], [], true, 1, 0],
    ['Asking, Cancel: idle, nothing closes', true, ['request', 'cancel'], [], false, 0, 0],
    ['Asking, Don\u2019t Save: closes without saving', true, ['request', 'discard'], [], false, 1, 0],
    ['Asking, Save that saved: closes', true, ['request', 'save'], [true], false, 1, 1],
    ['Asking, Save dismissed: still asking', true, ['request', 'save'], [false], true, 0, 1],
    ['Asking, Save failed: still asking', true, ['request', 'save'], ['fail'], true, 0, 1],
    ['Asking, Save dismissed, then saved: closes', true, ['request', 'save', 'save'], [false, true], false, 1, 2],
    ['Cancel, then the next request asks again', true, ['request', 'cancel', 'request'], [], true, 0, 0],
  ])('%s', async (_case, dirty, steps, saves, open, finished, saved) => {
    useAppStore.setState({ isDirty: dirty })
    const { flow, finishClose, saveDocument } = setup(saves)
    for (const step of steps) {
      await act(async () => {
        if (step === 'request') await flow().startCloseFlow()
        if (step === 'cancel') flow().cancelClose()
        if (step === 'discard') await flow().discardAndClose()
        if (step === 'save') await flow().saveAndClose()
        if (step === 'clean') useAppStore.setState({ isDirty: false })
      })
    }
    expect(flow().saveDialogOpen).toBe(open)
    expect(finishClose).toHaveBeenCalledTimes(finished)
    expect(saveDocument).toHaveBeenCalledTimes(saved)
  })

  // [the choice, whether a later start still offers the changes]
  it.each([['Cancel', true], ['Don\u2019t Save', false]])('%s in the prompt: a later start offers the file\u2019s unsaved copy: %s', async (choice, kept) => {
    localStorage.setItem('quillpane_unsaved_file', JSON.stringify({ path: '/home/u/f.html', htmlCode: 'x', cssCode: '', jsCode: '' }))
    useAppStore.setState({ isDirty: true, currentFilePath: '/home/u/f.html' })
    const { flow } = setup()
    await act(() => flow().startCloseFlow())
    await act(async () => (choice === 'Cancel' ? flow().cancelClose() : flow().discardAndClose()))
    expect(localStorage.getItem('quillpane_unsaved_file') !== null).toBe(kept)
  })

  it('asks while the last store of the project failed, though nothing is unsaved otherwise', async () => {
    useAppStore.setState({ isDirty: false, storeError: 'Local storage is full' })
    const { flow, finishClose } = setup()
    await act(() => flow().startCloseFlow())
    expect(flow().saveDialogOpen).toBe(true)
    expect(finishClose).not.toHaveBeenCalled()
  })

  it('a Cancel chosen during a save wins: the save completes and the window stays', async () => {
    useAppStore.setState({ isDirty: true })
    const save = deferred<boolean>()
    const finishClose = vi.fn(async () => {})
    const hook = renderHook(() => useCloseFlow(() => save.promise, finishClose))
    await act(() => hook.result.current.startCloseFlow())
    let saving!: Promise<void>
    act(() => {
      saving = hook.result.current.saveAndClose()
    })
    act(() => hook.result.current.cancelClose())
    await act(async () => {
      save.resolve(true)
      await saving
    })
    expect(hook.result.current.saveDialogOpen).toBe(false)
    expect(finishClose).not.toHaveBeenCalled()
  })

  it('does nothing outside the desktop shell', async () => {
    removeFakeShell()
    useAppStore.setState({ isDirty: true })
    const { flow, finishClose } = setup()
    await act(() => flow().startCloseFlow())
    expect(flow().saveDialogOpen).toBe(false)
    expect(finishClose).not.toHaveBeenCalled()
  })

  it('keeps its handlers\u2019 identity across renders', () => {
    const hook = renderHook(() => useCloseFlow(async () => true))
    const first = hook.result.current
    hook.rerender()
    expect(hook.result.current.startCloseFlow).toBe(first.startCloseFlow)
    expect(hook.result.current.saveAndClose).toBe(first.saveAndClose)
  })

  it('finish_close goes to the host without arguments', async () => {
    const shell = installFakeShell()
    shell.invoke.mockResolvedValue(null)
    const { invokeFinishClose } = await import('./closeFlow')
    await invokeFinishClose()
    expect(shell.invoke).toHaveBeenCalledWith('finish_close', {})
  })
})

describe('SaveChangesDialog', () => {
  it('names the file and offers Cancel, Don\u2019t Save and Save in that order, with the focus on Cancel', () => {
    const onSave = vi.fn()
    const onDiscard = vi.fn()
    const onCancel = vi.fn()
    render(
      <>
        <button>editor</button>
        <SaveChangesDialog fileName="index.html" onSave={onSave} onDiscard={onDiscard} onCancel={onCancel} />
      </>,
    )
    expect(screen.getByText('Save changes?')).toBeTruthy()
    expect(screen.getByText('index.html has unsaved changes. Save before closing?')).toBeTruthy()
    const buttons = screen.getAllByRole('button').slice(1)
    expect(buttons.map((b) => b.textContent)).toEqual(['Cancel', "Don't Save", 'Save'])
    expect(document.activeElement).toBe(buttons[0])
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' })
    fireEvent.click(screen.getByRole('dialog').parentElement!)
    expect([onCancel, onDiscard, onSave].map((fn) => fn.mock.calls.length)).toEqual([0, 0, 0])
    buttons.forEach((button) => fireEvent.click(button))
    expect([onCancel, onDiscard, onSave].map((fn) => fn.mock.calls.length)).toEqual([1, 1, 1])
  })

  it('asks in the words of a switch, and says why a project is not stored', () => {
    const none = () => {}
    render(
      <SaveChangesDialog fileName="Untitled" question="Save before switching projects?" reason="Maximum of 10 projects reached"
        onSave={none} onDiscard={none} onCancel={none} />,
    )
    expect(screen.getByText('Untitled has unsaved changes. Save before switching projects?')).toBeTruthy()
    expect(screen.getByText('Not stored: Maximum of 10 projects reached')).toBeTruthy()
  })
})
