import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAppStore } from '../store'
import { ColorTool } from './ColorTool'
import { CssGenerator } from './CssGenerator'
import { FontTool } from './FontTool'

// The suite runs in parallel on busy machines, where a first render or parse can take seconds.
vi.setConfig({ testTimeout: 30_000 })

const initial = useAppStore.getState()
let inserts: Array<{ pane: string; text: string }> = []
const recordInsert = (event: Event) => inserts.push((event as CustomEvent).detail)

beforeEach(() => {
  useAppStore.setState(initial, true)
  inserts = []
  window.addEventListener('quorvell-insert', recordInsert)
})
afterEach(() => {
  window.removeEventListener('quorvell-insert', recordInsert)
  cleanup()
})

const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement
const choose = (label: string, value: string) => fireEvent.change(select(label), { target: { value } })
const insertButton = () => screen.getByText('Insert') as HTMLButtonElement

describe('ColorTool', () => {
  it('starts at the indigo in HEX and reformats on a format change', () => {
    render(<ColorTool />)
    const value = screen.getByTestId('color-value')
    expect(value.textContent).toBe('#6366f1')
    choose('Color format', 'rgb')
    expect(value.textContent).toBe('rgb(99, 102, 241)')
    choose('Color format', 'hsl')
    expect(value.textContent).toBe('hsl(239, 84%, 67%)')
    fireEvent.input(screen.getByLabelText('Color'), { target: { value: '#ff0001' } })
    expect(value.textContent).toBe('hsl(360, 100%, 50%)')
  })

  it.each([
    ['html', 'html'],
    ['css', 'css'],
    ['js', 'css'],
  ] as const)('with the %s pane active it inserts into %s', (active, pane) => {
    useAppStore.getState().setActivePane(active)
    render(<ColorTool />)
    choose('Color format', 'rgb')
    fireEvent.click(insertButton())
    expect(inserts).toEqual([{ pane, text: 'rgb(99, 102, 241)' }])
  })
})

describe('CssGenerator', () => {
  it('resets the value to the chosen preset default', () => {
    render(<CssGenerator />)
    const shown = screen.getByTestId('css-value')
    expect(shown.textContent).toBe('border-radius: 8px;')
    fireEvent.change(screen.getByLabelText('CSS value'), { target: { value: '30' } })
    expect(shown.textContent).toBe('border-radius: 30px;')
    choose('CSS preset', '2')
    expect(shown.textContent).toBe('opacity: 1;')
    fireEvent.change(screen.getByLabelText('CSS value'), { target: { value: '35' } })
    expect(shown.textContent).toBe('opacity: 0.35;')
    choose('CSS preset', '0')
    expect(shown.textContent).toBe('border-radius: 8px;')
  })

  it('shows the first line but inserts every line into the CSS pane', () => {
    useAppStore.getState().setActivePane('html')
    render(<CssGenerator />)
    choose('CSS preset', '3')
    choose('CSS value', 'horizontal')
    expect(screen.getByTestId('css-value').textContent).toBe('display: flex;')
    fireEvent.click(insertButton())
    expect(inserts).toEqual([{ pane: 'css', text: 'display: flex;\njustify-content: center;' }])
  })

  it('offers the select options of the Box Shadow preset with medium chosen', () => {
    render(<CssGenerator />)
    choose('CSS preset', '1')
    const options = [...select('CSS value').options].map((o) => o.value)
    expect(options).toEqual(['none', 'small', 'medium', 'large', 'xl'])
    expect(select('CSS value').value).toBe('medium')
  })
})

describe('FontTool', () => {
  it('starts in preset mode with None and a disabled Insert even when the project has custom fonts', () => {
    useAppStore.getState().setCustomFonts('Sora', 'Karla')
    render(<FontTool />)
    expect(select('Font pairing').value).toBe('')
    expect(select('Font pairing').options[0].text).toBe('None')
    expect(select('Font pairing').options[1].text).toBe('Modern — Clean geometric sans')
    expect(insertButton().disabled).toBe(true)
  })

  it('chooses a pairing, shows its fonts and inserts both lines, leaving the dirty flag alone', () => {
    render(<FontTool />)
    choose('Font pairing', 'modern')
    expect(useAppStore.getState().fontPairingId).toBe('modern')
    expect(screen.getByText('Inter + Source Serif 4')).toBeTruthy()
    fireEvent.click(insertButton())
    expect(inserts).toEqual([
      { pane: 'css', text: "font-family: 'Inter', sans-serif;\n/* body: font-family: 'Source Serif 4', sans-serif; */" },
    ])
    choose('Font pairing', '')
    expect(useAppStore.getState().fontPairingId).toBeNull()
    expect(useAppStore.getState().isDirty).toBe(false)
  })

  it('in custom mode sets heading and body, clears the pairing, and the clear button empties all', () => {
    useAppStore.getState().setFontPairing('bold')
    render(<FontTool />)
    fireEvent.click(screen.getByText('Custom'))
    expect(screen.queryByText('✕')).toBeNull()
    choose('Body font', 'Lato')
    expect(useAppStore.getState()).toMatchObject({ fontPairingId: null, customHeadingFont: null, customBodyFont: 'Lato' })
    fireEvent.click(insertButton())
    expect(inserts).toEqual([{ pane: 'css', text: "/* body: font-family: 'Lato', sans-serif; */" }])
    choose('Heading font', 'Manrope')
    expect(useAppStore.getState()).toMatchObject({ customHeadingFont: 'Manrope', customBodyFont: 'Lato' })
    choose('Heading font', '')
    expect(useAppStore.getState().customHeadingFont).toBeNull()
    fireEvent.click(screen.getByText('✕'))
    expect(useAppStore.getState()).toMatchObject({ fontPairingId: null, customHeadingFont: null, customBodyFont: null })
    expect(insertButton().disabled).toBe(true)
    expect(screen.getByText('Presets')).toBeTruthy()
    fireEvent.click(screen.getByText('Presets'))
    expect(screen.getByLabelText('Font pairing')).toBeTruthy()
  })
})
