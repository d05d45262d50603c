interface PresetBase {
  label: string
  defaultValue: string
  generate: (value: string) => string
}

export interface RangePreset extends PresetBase {
  type: 'range'
  min: number
  max: number
  step: number
}

export interface SelectPreset extends PresetBase {
  type: 'select'
  options: readonly string[]
}

export type CssPreset = RangePreset | SelectPreset

const boxShadows: Readonly<Record<string, string>> = {
  none: 'box-shadow: none;',
  small: 'box-shadow: 0 1px 2px rgba(0, 0, 0, 0.1);',
  medium: 'box-shadow: 0 4px 6px -1px rgba(0, 0, 0, 0.1);',
  large: 'box-shadow: 0 10px 15px -3px rgba(0, 0, 0, 0.1);',
  xl: 'box-shadow: 0 20px 25px -5px rgba(0, 0, 0, 0.1);',
}

function flexCenter(value: string): string {
  const lines = ['display: flex;']
  if (value !== 'vertical') lines.push('justify-content: center;')
  if (value !== 'horizontal') lines.push('align-items: center;')
  return lines.join('\n')
}

export const cssPresets: readonly CssPreset[] = [
  {
    label: 'Border Radius',
    type: 'range',
    min: 0,
    max: 50,
    step: 1,
    defaultValue: '8',
    generate: (value) => `border-radius: ${value}px;`,
  },
  {
    label: 'Box Shadow',
    type: 'select',
    options: ['none', 'small', 'medium', 'large', 'xl'],
    defaultValue: 'medium',
    generate: (value) => (Object.hasOwn(boxShadows, value) ? boxShadows[value] : boxShadows.medium),
  },
  {
    label: 'Opacity',
    type: 'range',
    min: 0,
    max: 100,
    step: 5,
    defaultValue: '100',
    // Number-to-text gives the shortest decimal: 100 → 1, 35 → 0.35.
    generate: (value) => `opacity: ${Number(value) / 100};`,
  },
  {
    label: 'Flexbox Center',
    type: 'select',
    options: ['both', 'horizontal', 'vertical'],
    defaultValue: 'both',
    generate: flexCenter,
  },
]
