import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { libraryCatalog } from '../catalog/libraries'
import { templateCatalog } from '../catalog/templates'
import { useAppStore, WELCOME_CSS, WELCOME_HTML, WELCOME_JS } from '../store'
import { uiTips } from '../ui'
import { ShortcutsModal } from './ShortcutsModal'
import { shortcutList } from './shortcutList'
import { Toolbar } from './Toolbar'

// The suite runs in parallel on busy machines, where a first render or parse can take seconds.
vi.setConfig({ testTimeout: 30_000 })

const initial = useAppStore.getState()
const button = (text: string) => screen.getByText(text, { selector: 'button' }) as HTMLButtonElement

beforeEach(() => {
  localStorage.clear()
  useAppStore.setState(initial, true)
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('Toolbar controls', () => {
  it('shows the right cluster in order', () => {
    render(<Toolbar />)
    const cluster = button('Format').closest('nav')!.children[1] as HTMLElement
    const labels = within(cluster)
      .getAllByRole('button')
      .map((b) => b.textContent)
    expect(labels).toEqual(['⏸', '↻', 'Format', 'A-', 'A+', '⬒', '⊞', 'Templates', 'Libs', 'Share', 'Export', 'Reset', '?'])
    expect(within(cluster).getByText('15').textContent).toBe('15')
    expect(button('↻').title).toBe(`${uiTips.refresh} (Ctrl+Enter)`)
    expect(button('⬒').title).toBe(`${uiTips.layout} (Ctrl+\\)`)
  })

  it('pause tints amber and swaps its glyph and tip', () => {
    render(<Toolbar />)
    fireEvent.click(button('⏸'))
    expect(useAppStore.getState().previewPaused).toBe(true)
    const resume = button('▶')
    expect(resume.title).toBe(uiTips.resume)
    expect(resume.className).toContain('bg-amber-500/20 text-amber-400')
    expect(resume.className).not.toContain('ui-bg-elevated')
  })

  it('refresh advances the preview key and empties the console', () => {
    useAppStore.getState().addConsoleEntry('log', ['x'])
    render(<Toolbar />)
    fireEvent.click(button('↻'))
    expect(useAppStore.getState()).toMatchObject({ previewKey: 1, consoleEntries: [] })
  })

  it('Format asks the active pane to format', () => {
    const requests: unknown[] = []
    const listener = (e: Event) => requests.push((e as CustomEvent).detail)
    window.addEventListener('quorvell-format', listener)
    useAppStore.getState().setActivePane('css')
    render(<Toolbar />)
    fireEvent.click(button('Format'))
    window.removeEventListener('quorvell-format', listener)
    expect(requests).toEqual([{ pane: 'css' }])
  })

  it('font buttons step within 10 and 24 and the number follows', () => {
    useAppStore.setState({ fontSize: 23 })
    render(<Toolbar />)
    fireEvent.click(button('A+'))
    fireEvent.click(button('A+'))
    expect(screen.getByText('24')).toBeTruthy()
    useAppStore.setState({ fontSize: 11 })
    fireEvent.click(button('A-'))
    fireEvent.click(button('A-'))
    expect(useAppStore.getState().fontSize).toBe(10)
  })

  it('the theme list sets the editor theme and stores it', () => {
    render(<Toolbar />)
    const list = screen.getByLabelText('Theme') as HTMLSelectElement
    expect([...list.options].map((o) => [o.value, o.text])).toEqual([
      ['vs-dark', 'Dark (editor + UI)'],
      ['vs-light', 'Light (editor + UI)'],
      ['hc-black', 'High contrast'],
    ])
    fireEvent.change(list, { target: { value: 'hc-black' } })
    expect(useAppStore.getState().editorTheme).toBe('hc-black')
    expect(JSON.parse(localStorage.getItem('quorvell-preferences')!).editorTheme).toBe('hc-black')
  })

  it('layout and fullscreen flip their store values and glyphs', () => {
    render(<Toolbar />)
    fireEvent.click(button('⬒'))
    expect(useAppStore.getState().layoutOrientation).toBe('horizontal')
    expect(button('⬓')).toBeTruthy()
    fireEvent.click(button('⊞'))
    const exit = button('⊟')
    expect(exit.title).toBe(`${uiTips.exitFullscreen} (Escape)`)
    expect(exit.className).toContain('bg-indigo-500/20 text-indigo-300')
  })
})

describe('Reset', () => {
  it('a second press within 3 s resets to the welcome code and leaves it dirty', () => {
    vi.useFakeTimers()
    useAppStore.setState({ htmlCode: '<p>x</p>', cssCode: '', jsCode: '', activeLibraries: [libraryCatalog[0]] })
    render(<Toolbar />)
    fireEvent.click(button('Reset'))
    const armed = button('Confirm?')
    expect(armed.title).toBe(uiTips.resetConfirm)
    expect(armed.className).toContain('bg-red-600 text-white')
    act(() => vi.advanceTimersByTime(2900))
    fireEvent.click(button('Confirm?'))
    expect(useAppStore.getState()).toMatchObject({
      htmlCode: WELCOME_HTML,
      cssCode: WELCOME_CSS,
      jsCode: WELCOME_JS,
      activeLibraries: [],
      isDirty: true,
    })
    expect(button('Reset')).toBeTruthy()
  })

  it('a single press lapses after 3 s and changes nothing', () => {
    vi.useFakeTimers()
    useAppStore.setState({ htmlCode: '<p>x</p>' })
    render(<Toolbar />)
    fireEvent.click(button('Reset'))
    act(() => vi.advanceTimersByTime(2999))
    expect(button('Confirm?')).toBeTruthy()
    act(() => vi.advanceTimersByTime(1))
    fireEvent.click(button('Reset'))
    expect(useAppStore.getState().htmlCode).toBe('<p>x</p>')
  })

  it('an earlier arming never clears a later one', () => {
    vi.useFakeTimers()
    render(<Toolbar />)
    fireEvent.click(button('Reset'))
    act(() => vi.advanceTimersByTime(1000))
    fireEvent.click(button('Confirm?'))
    act(() => vi.advanceTimersByTime(1000))
    fireEvent.click(button('Reset'))
    act(() => vi.advanceTimersByTime(2900))
    expect(button('Confirm?')).toBeTruthy()
    act(() => vi.advanceTimersByTime(100))
    expect(button('Reset')).toBeTruthy()
  })
})

describe('Templates and Libs menus', () => {
  it('each trigger closes the other menu; a library press keeps the Libs menu open', () => {
    render(<Toolbar />)
    fireEvent.click(button('Templates'))
    expect(screen.getByText('Starter Templates')).toBeTruthy()
    fireEvent.click(button('Libs'))
    expect(screen.queryByText('Starter Templates')).toBeNull()
    expect(screen.getByText('CDN Libraries')).toBeTruthy()

    const threeRow = screen.getByTitle('3D WebGL rendering — scenes, cameras, and meshes in the browser.')
    expect(threeRow.textContent).toContain('Three.js vr170')
    expect(within(threeRow).getByText('JS').className).toContain('bg-yellow-500/20 text-yellow-400')
    fireEvent.click(threeRow)
    expect(useAppStore.getState().activeLibraries.map((l) => l.id)).toEqual(['three'])
    expect(useAppStore.getState().previewKey).toBe(2)
    expect(within(threeRow).getByText('ON').className).toContain('bg-yellow-500/20')
    expect(threeRow.className).toContain('text-indigo-300')
    expect(screen.getByText('CDN Libraries')).toBeTruthy()
    expect(within(button('Libs')).getByText('1')).toBeTruthy()

    fireEvent.click(threeRow)
    expect(useAppStore.getState().activeLibraries).toEqual([])
    expect(button('Libs').textContent).toBe('Libs')
  })

  it('lists every template and applying one closes the menu', () => {
    render(<Toolbar />)
    fireEvent.click(button('Templates'))
    for (const t of templateCatalog) expect(screen.getByTitle(t.description).textContent).toBe(t.name + t.description)
    fireEvent.click(screen.getByTitle('Hero section with CTA'))
    expect(useAppStore.getState().htmlCode).toBe(templateCatalog[1].html)
    expect(screen.queryByText('Starter Templates')).toBeNull()
  })
})

describe('ShortcutsModal', () => {
  it('opens from the help button and closes on Escape, on Esc and on the backdrop, not on the dialog', () => {
    render(<Toolbar />)
    const open = () => fireEvent.click(button('?'))
    open()
    fireEvent.click(screen.getByRole('dialog'))
    expect(screen.getByText('Keyboard Shortcuts')).toBeTruthy()
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.queryByText('Keyboard Shortcuts')).toBeNull()
    open()
    fireEvent.click(button('Esc'))
    expect(screen.queryByRole('dialog')).toBeNull()
    open()
    fireEvent.click(screen.getByRole('dialog').parentElement!)
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it.each([
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', false],
    ['MacIntel', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', true],
  ])('on platform %s shows the rows adapted and the footer only off a Mac', (platform, userAgent, mac) => {
    vi.stubGlobal('navigator', { platform, userAgent })
    render(<ShortcutsModal onClose={() => {}} />)
    const keys = screen.getAllByText((_, el) => el?.tagName === 'KBD').map((k) => k.textContent)
    expect(keys).toEqual(shortcutList.map((row) => (mac ? row.keys.replace('Ctrl', '⌘') : row.keys)))
    expect(screen.queryByText('On macOS, use ⌘ instead of Ctrl') === null).toBe(mac)
  })
})
