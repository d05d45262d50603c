import { describe, expect, it, vi } from 'vitest'
import { createGlobalKeyHandler, globalKeyAction, type GlobalKeyAction, type GlobalKeyActions, type GlobalKeyState } from './handleGlobalKey'

type Mods = { ctrl?: boolean; meta?: boolean; shift?: boolean; alt?: boolean }
const normal: GlobalKeyState = { saveDialogOpen: false, previewFullscreen: false }
const fullscreen: GlobalKeyState = { saveDialogOpen: false, previewFullscreen: true }
const prompting: GlobalKeyState = { saveDialogOpen: true, previewFullscreen: true }

// [description, key, modifiers, state, expected action or null]
const cases: ReadonlyArray<readonly [string, string, Mods, GlobalKeyState, GlobalKeyAction | null]> = [
  ['Ctrl+Enter refreshes', 'Enter', { ctrl: true }, normal, { type: 'forceRefreshPreview' }],
  ['Cmd+Enter refreshes', 'Enter', { meta: true }, normal, { type: 'forceRefreshPreview' }],
  ['Ctrl+Shift+Enter refreshes too', 'Enter', { ctrl: true, shift: true }, normal, { type: 'forceRefreshPreview' }],
  ['Ctrl+\\ switches the layout', '\\', { ctrl: true }, normal, { type: 'toggleLayout' }],
  ['Ctrl+1 chooses HTML', '1', { ctrl: true }, normal, { type: 'setActivePane', pane: 'html' }],
  ['Ctrl+2 chooses CSS', '2', { ctrl: true }, normal, { type: 'setActivePane', pane: 'css' }],
  ['Cmd+3 chooses JS', '3', { meta: true }, normal, { type: 'setActivePane', pane: 'js' }],
  ['Ctrl+4 is left alone', '4', { ctrl: true }, normal, null],
  ['Ctrl+= enlarges', '=', { ctrl: true }, normal, { type: 'increaseFontSize' }],
  ['Ctrl+Shift+= arrives as + and enlarges', '+', { ctrl: true, shift: true }, normal, { type: 'increaseFontSize' }],
  ['Ctrl+- shrinks', '-', { ctrl: true }, normal, { type: 'decreaseFontSize' }],
  ['Ctrl+Shift+F formats', 'F', { ctrl: true, shift: true }, normal, { type: 'requestFormat' }],
  ['Ctrl+Shift with lowercase f formats', 'f', { ctrl: true, shift: true }, normal, { type: 'requestFormat' }],
  ['Cmd+Shift+F formats', 'F', { meta: true, shift: true }, normal, { type: 'requestFormat' }],
  ['Ctrl+F without Shift is the browser find', 'f', { ctrl: true }, normal, null],
  ['Ctrl+Shift+C toggles the console', 'C', { ctrl: true, shift: true }, normal, { type: 'toggleConsole' }],
  ['Ctrl+Shift with lowercase c toggles the console', 'c', { meta: true, shift: true }, normal, { type: 'toggleConsole' }],
  ['Ctrl+C without Shift stays copy', 'c', { ctrl: true }, normal, null],
  ['Ctrl+Alt+\\ ignores Alt', '\\', { ctrl: true, alt: true }, normal, { type: 'toggleLayout' }],
  ['a plain backslash is typing', '\\', {}, normal, null],
  ['a plain 1 is typing', '1', {}, normal, null],
  ['Shift+F alone is typing', 'F', { shift: true }, normal, null],
  ['the menu-bar keys are not bound here', 's', { ctrl: true }, normal, null],
  ['Ctrl+O is not bound here', 'o', { ctrl: true }, normal, null],
  ['Ctrl+Shift+E is not bound here', 'E', { ctrl: true, shift: true }, normal, null],
  ['Escape in fullscreen leaves it', 'Escape', {}, fullscreen, { type: 'togglePreviewFullscreen' }],
  ['Ctrl+Shift+Escape in fullscreen leaves it', 'Escape', { ctrl: true, shift: true }, fullscreen, { type: 'togglePreviewFullscreen' }],
  ['Escape outside fullscreen is left alone', 'Escape', {}, normal, null],
  ['Ctrl+Escape outside fullscreen is left alone', 'Escape', { ctrl: true }, normal, null],
  ['the save prompt silences Ctrl+\\', '\\', { ctrl: true }, prompting, null],
  ['the save prompt silences Escape in fullscreen', 'Escape', {}, prompting, null],
  ['the save prompt silences Ctrl+Shift+F', 'F', { ctrl: true, shift: true }, prompting, null],
]

const keyInput = (key: string, mods: Mods) => ({
  key,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
})

describe('globalKeyAction', () => {
  it.each(cases)('%s', (_name, key, mods, state, expected) => {
    expect(globalKeyAction(keyInput(key, mods), state)).toEqual(expected)
  })
})

describe('handleGlobalKey on the window', () => {
  function install(state: GlobalKeyState) {
    const actions: GlobalKeyActions = {
      togglePreviewFullscreen: vi.fn(),
      requestFormat: vi.fn(),
      toggleConsole: vi.fn(),
      forceRefreshPreview: vi.fn(),
      toggleLayout: vi.fn(),
      setActivePane: vi.fn(),
      increaseFontSize: vi.fn(),
      decreaseFontSize: vi.fn(),
    }
    const handler = createGlobalKeyHandler(state, actions)
    window.addEventListener('keydown', handler)
    const press = (key: string, mods: Mods, code = '') => {
      const event = new KeyboardEvent('keydown', { ...keyInput(key, mods), code, bubbles: true, cancelable: true })
      document.body.dispatchEvent(event)
      return event.defaultPrevented
    }
    return { actions, press, remove: () => window.removeEventListener('keydown', handler) }
  }

  it('runs the action once and prevents the default for a bound combination', () => {
    const { actions, press, remove } = install(normal)
    expect(press('2', { ctrl: true }, 'Digit2')).toBe(true)
    expect(actions.setActivePane).toHaveBeenCalledExactlyOnceWith('css')
    expect(press('+', { ctrl: true, shift: true }, 'Equal')).toBe(true)
    expect(actions.increaseFontSize).toHaveBeenCalledTimes(1)
    remove()
  })

  it('leaves unbound keys and everything under the save prompt untouched', () => {
    const bound = install(normal)
    expect(bound.press('s', { ctrl: true }, 'KeyS')).toBe(false)
    expect(bound.press('Escape', {}, 'Escape')).toBe(false)
    bound.remove()
    const silenced = install(prompting)
    expect(silenced.press('\\', { ctrl: true }, 'Backslash')).toBe(false)
    expect(silenced.press('Escape', {}, 'Escape')).toBe(false)
    expect(Object.values(silenced.actions).every((fn) => vi.mocked(fn).mock.calls.length === 0)).toBe(true)
    silenced.remove()
  })

  it('matches the key value, not the code of the physical key', () => {
    const { actions, press, remove } = install(normal)
    // A layout where the key at the backslash position types "#": nothing happens.
    expect(press('#', { ctrl: true }, 'Backslash')).toBe(false)
    // And "\" typed from another position switches the layout.
    expect(press('\\', { ctrl: true }, 'IntlBackslash')).toBe(true)
    expect(actions.toggleLayout).toHaveBeenCalledTimes(1)
    remove()
  })
})
