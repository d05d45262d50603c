import { act, cleanup, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAppStore, type AppFields } from '../store'

// A stand-in for the Monaco component: a model with a value, its change event and a selection, and the hooks
// the pane uses.
interface FakeEditor {
  value: string
  selection: object | null
  disposed: boolean
  changed: () => void
  focus: () => void
  edits: unknown[]
  formats: number
  setValueCalls: string[]
  actions: { id: string; keybindings: number[]; run: () => void }[]
  options: object
}
const editors: FakeEditor[] = []

vi.mock('@monaco-editor/react', async () => {
  const { useEffect } = await import('react')
  function Editor(props: { defaultValue: string; options: object; onMount: (e: unknown, m: unknown) => void }) {
    useEffect(() => {
      const focusListeners: (() => void)[] = []
      const changeListeners: (() => void)[] = []
      const fake: FakeEditor = {
        value: props.defaultValue, selection: null, disposed: false, edits: [], formats: 0, setValueCalls: [], actions: [],
        options: props.options,
        changed: () => changeListeners.forEach((f) => f()),
        focus: () => focusListeners.forEach((f) => f()),
      }
      const model = {
        getValue: () => fake.value,
        onDidChangeContent: (f: () => void) => changeListeners.push(f),
      }
      const instance = {
        getModel: () => (fake.disposed ? null : model),
        getValue: () => fake.value,
        setValue: (v: string) => { fake.value = v; fake.setValueCalls.push(v); fake.changed() },
        getSelection: () => fake.selection,
        executeEdits: (source: string, edits: unknown[]) => { fake.edits.push({ source, edits }); return true },
        getAction: (id: string) => (id === 'editor.action.formatDocument' ? { run: async () => { fake.formats++ } } : null),
        onDidFocusEditorWidget: (f: () => void) => focusListeners.push(f),
        addAction: (action: FakeEditor['actions'][number]) => fake.actions.push(action),
      }
      editors.push(fake)
      props.onMount(instance, { KeyMod: { Alt: 512 }, KeyCode: { F1: 59 } })
      return () => { fake.disposed = true }
    }, [])
    return null
  }
  return { default: Editor }
})

const { EditorPane } = await import('./EditorPane')

const initial: AppFields = { ...useAppStore.getState() }
const state = () => useAppStore.getState()
const last = () => editors.at(-1)!

function type(editor: FakeEditor, text: string) {
  editor.value = text
  act(() => editor.changed())
}

beforeEach(() => {
  vi.useFakeTimers()
  editors.length = 0
  useAppStore.setState({ ...initial, htmlCode: '<p>start</p>', cssCode: 'a {}', isDirty: false })
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe('publication', () => {
  it('publishes once, 150 ms after the last of several changes, with the whole text', () => {
    render(<EditorPane pane="html" />)
    const spy = vi.spyOn(state(), 'setCode')
    useAppStore.setState({ setCode: spy })
    for (const text of ['a', 'ab', 'abc']) {
      type(last(), text)
      act(() => void vi.advanceTimersByTime(100))
    }
    act(() => void vi.advanceTimersByTime(49))
    expect(spy).not.toHaveBeenCalled()
    act(() => void vi.advanceTimersByTime(1))
    expect(spy).toHaveBeenCalledExactlyOnceWith('html', 'abc')
    expect(state().htmlCode).toBe('abc')
    expect(state().isDirty).toBe(true)
  })

  it('delivers a pending publication at once when the pane unmounts', () => {
    const { unmount } = render(<EditorPane pane="css" />)
    type(last(), 'b { color: red }')
    act(() => void vi.advanceTimersByTime(40))
    unmount()
    expect(state().cssCode).toBe('b { color: red }')
  })

  it('drops a pending publication when the project is replaced, and shows the new text', () => {
    render(<EditorPane pane="html" />)
    const first = last()
    type(first, 'old project text')
    act(() => state().initializeStore({ htmlCode: '<p>new project</p>' }))
    act(() => void vi.advanceTimersByTime(1000))
    expect(state().htmlCode).toBe('<p>new project</p>')
    expect(state().isDirty).toBe(false)
    expect(editors).toHaveLength(2)
    expect(last().value).toBe('<p>new project</p>')
    expect(first.disposed).toBe(true)
    // A late event of the replaced editor still belongs to the old project.
    type(first, 'stale')
    act(() => void vi.advanceTimersByTime(1000))
    expect(state().htmlCode).toBe('<p>new project</p>')
  })

  it('writes a reset into the editor, which publishes the same text again', () => {
    render(<EditorPane pane="html" />)
    type(last(), 'typed')
    act(() => void vi.advanceTimersByTime(150))
    act(() => state().resetProject())
    expect(last().setValueCalls).toEqual([state().htmlCode])
    act(() => state().setDirty(false))
    act(() => void vi.advanceTimersByTime(150))
    expect(state().isDirty).toBe(true)
  })

  it('does not write its own publication back over newer keystrokes', () => {
    render(<EditorPane pane="html" />)
    type(last(), 'one')
    act(() => void vi.advanceTimersByTime(150))
    last().value = 'one two'
    act(() => useAppStore.setState({ htmlCode: 'one' }))
    expect(last().setValueCalls).toEqual([])
    expect(last().value).toBe('one two')
  })
})

describe('window events and focus', () => {
  const send = (type: string, detail: object) => act(() => void window.dispatchEvent(new CustomEvent(type, { detail })))

  it('inserts at the selection, or at the very start without one, then formats', () => {
    render(<><EditorPane pane="html" /><EditorPane pane="css" /></>)
    const [html, css] = editors
    send('quorvell-insert', { pane: 'css', text: 'x {}' })
    const selection = { startLineNumber: 2, startColumn: 1, endLineNumber: 2, endColumn: 5 }
    css.selection = selection
    send('quorvell-insert', { pane: 'css', text: 'y {}' })
    expect(css.edits).toEqual([
      { source: 'floating-tool', edits: [{ range: { startLineNumber: 1, startColumn: 1, endLineNumber: 1, endColumn: 1 }, text: 'x {}', forceMoveMarkers: true }] },
      { source: 'floating-tool', edits: [{ range: selection, text: 'y {}', forceMoveMarkers: true }] },
    ])
    expect(css.formats).toBe(2)
    expect(html.edits).toEqual([])
    expect(state().activePane).toBe('html')
  })

  it('formats only the named pane', () => {
    render(<><EditorPane pane="html" /><EditorPane pane="js" /></>)
    send('quorvell-format', { pane: 'js' })
    send('quorvell-format', {})
    expect(editors.map((e) => e.formats)).toEqual([0, 1])
  })

  it('makes its pane active when its editor gains focus, and stops listening after unmount', () => {
    const { unmount } = render(<EditorPane pane="js" />)
    act(() => last().focus())
    expect(state().activePane).toBe('js')
    const editor = last()
    unmount()
    send('quorvell-format', { pane: 'js' })
    expect(editor.formats).toBe(0)
  })
})

describe('keyboard help', () => {
  it('names each editor by its pane, and opens the shortcuts list on Alt+F1', () => {
    render(<><EditorPane pane="html" /><EditorPane pane="css" /><EditorPane pane="js" /></>)
    expect(editors.map((e) => (e.options as { ariaLabel?: string }).ariaLabel)).toEqual(['HTML editor', 'CSS editor', 'JS editor'])
    const asked = vi.fn()
    window.addEventListener('quorvell-shortcuts-help', asked)
    const help = editors[1].actions.find((action) => action.keybindings.includes(512 | 59))
    help?.run()
    window.removeEventListener('quorvell-shortcuts-help', asked)
    expect(asked).toHaveBeenCalledTimes(1)
  })
})
