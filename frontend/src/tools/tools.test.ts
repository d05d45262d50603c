import { describe, expect, it } from 'vitest'
import { formatColor, type ColorFormat } from './colorFormat'
import { cssPresets } from './cssPresets'
import { fontInsertText } from './fontInsert'

describe('formatColor', () => {
  const cases: ReadonlyArray<readonly [string, ColorFormat, string]> = [
    ['#6366f1', 'hex', '#6366f1'],
    ['#6366f1', 'rgb', 'rgb(99, 102, 241)'],
    ['#6366f1', 'hsl', 'hsl(239, 84%, 67%)'],
    ['#000000', 'rgb', 'rgb(0, 0, 0)'],
    ['#000000', 'hsl', 'hsl(0, 0%, 0%)'],
    ['#ffffff', 'hsl', 'hsl(0, 0%, 100%)'],
    ['#808080', 'hsl', 'hsl(0, 0%, 50%)'],
    ['#123456', 'rgb', 'rgb(18, 52, 86)'],
    // red is tested first when two channels share the maximum
    ['#ff00ff', 'hsl', 'hsl(300, 100%, 50%)'],
    ['#ffff00', 'hsl', 'hsl(60, 100%, 50%)'],
    ['#00ff00', 'hsl', 'hsl(120, 100%, 50%)'],
    ['#0000ff', 'hsl', 'hsl(240, 100%, 50%)'],
    // the hue is not wrapped back to 0
    ['#ff0001', 'hsl', 'hsl(360, 100%, 50%)'],
    ['#ff0000', 'hsl', 'hsl(0, 100%, 50%)'],
    // lightness above one half takes the other saturation formula
    ['#ff8080', 'hsl', 'hsl(0, 100%, 75%)'],
    ['#804040', 'hsl', 'hsl(0, 33%, 38%)'],
  ]
  it.each(cases)('%s as %s is %s', (hex, format, text) => {
    expect(formatColor(hex, format)).toBe(text)
  })

  it('gives every grey hue 0 and saturation 0%', () => {
    for (let v = 0; v < 256; v += 17) {
      const pair = v.toString(16).padStart(2, '0')
      expect(formatColor(`#${pair}${pair}${pair}`, 'hsl')).toMatch(/^hsl\(0, 0%, \d+%\)$/)
    }
  })
})

describe('cssPresets', () => {
  it('offers the four presets in order with their defaults and controls', () => {
    expect(
      cssPresets.map((p) => (p.type === 'range' ? [p.label, p.defaultValue, p.min, p.max, p.step] : [p.label, p.defaultValue, p.options])),
    ).toEqual([
      ['Border Radius', '8', 0, 50, 1],
      ['Box Shadow', 'medium', ['none', 'small', 'medium', 'large', 'xl']],
      ['Opacity', '100', 0, 100, 5],
      ['Flexbox Center', 'both', ['both', 'horizontal', 'vertical']],
    ])
  })

  const byLabel = (label: string) => cssPresets.find((p) => p.label === label)!
  const generated: ReadonlyArray<readonly [string, string, string]> = [
    ['Border Radius', '8', 'border-radius: 8px;'],
    ['Border Radius', '0', 'border-radius: 0px;'],
    ['Border Radius', '50', 'border-radius: 50px;'],
    ['Box Shadow', 'none', 'box-shadow: none;'],
    ['Box Shadow', 'small', 'box-shadow: 0 1px 2px rgba(0, 0, 0, 0.1);'],
    ['Box Shadow', 'medium', 'box-shadow: 0 4px 6px -1px rgba(0, 0, 0, 0.1);'],
    ['Box Shadow', 'large', 'box-shadow: 0 10px 15px -3px rgba(0, 0, 0, 0.1);'],
    ['Box Shadow', 'xl', 'box-shadow: 0 20px 25px -5px rgba(0, 0, 0, 0.1);'],
    ['Box Shadow', 'huge', 'box-shadow: 0 4px 6px -1px rgba(0, 0, 0, 0.1);'],
    ['Box Shadow', 'toString', 'box-shadow: 0 4px 6px -1px rgba(0, 0, 0, 0.1);'],
    ['Opacity', '100', 'opacity: 1;'],
    ['Opacity', '0', 'opacity: 0;'],
    ['Opacity', '35', 'opacity: 0.35;'],
    ['Opacity', '5', 'opacity: 0.05;'],
    ['Opacity', '70', 'opacity: 0.7;'],
    ['Flexbox Center', 'both', 'display: flex;\njustify-content: center;\nalign-items: center;'],
    ['Flexbox Center', 'horizontal', 'display: flex;\njustify-content: center;'],
    ['Flexbox Center', 'vertical', 'display: flex;\nalign-items: center;'],
    ['Flexbox Center', 'diagonal', 'display: flex;\njustify-content: center;\nalign-items: center;'],
  ]
  it.each(generated)('%s with %s gives %j', (label, value, text) => {
    expect(byLabel(label).generate(value)).toBe(text)
  })

  it('every opacity step prints as the shortest decimal', () => {
    for (let v = 0; v <= 100; v += 5) {
      expect(byLabel('Opacity').generate(String(v))).toMatch(/^opacity: (0|1|0\.\d?[1-9]);$/)
    }
  })
})

describe('fontInsertText', () => {
  const none = { fontPairingId: null, customHeadingFont: null, customBodyFont: null }
  const cases: ReadonlyArray<readonly [string, Parameters<typeof fontInsertText>[0], string | null]> = [
    [
      'a pairing gives its heading line and its body comment',
      { ...none, fontPairingId: 'modern' },
      "font-family: 'Inter', sans-serif;\n/* body: font-family: 'Source Serif 4', sans-serif; */",
    ],
    [
      'a pairing wins over custom fonts',
      { fontPairingId: 'editorial', customHeadingFont: 'Sora', customBodyFont: 'Karla' },
      "font-family: 'Playfair Display', sans-serif;\n/* body: font-family: 'Lato', sans-serif; */",
    ],
    ['nothing chosen inserts nothing', none, null],
    ['only a body font gives only the comment', { ...none, customBodyFont: 'Lato' }, "/* body: font-family: 'Lato', sans-serif; */"],
    ['only a heading font gives only its line', { ...none, customHeadingFont: 'Sora' }, "font-family: 'Sora', sans-serif;"],
    ['the same family twice gives one line', { ...none, customHeadingFont: 'Inter', customBodyFont: 'Inter' }, "font-family: 'Inter', sans-serif;"],
    [
      'an unknown pairing falls through to the custom fonts',
      { fontPairingId: 'gone', customHeadingFont: 'Outfit', customBodyFont: 'Nunito' },
      "font-family: 'Outfit', sans-serif;\n/* body: font-family: 'Nunito', sans-serif; */",
    ],
    ['an unknown pairing without custom fonts inserts nothing', { ...none, fontPairingId: 'gone' }, null],
    [
      'a serif family still says sans-serif',
      { ...none, customHeadingFont: 'Libre Baskerville' },
      "font-family: 'Libre Baskerville', sans-serif;",
    ],
  ]
  it.each(cases)('%s', (_name, fields, text) => {
    expect(fontInsertText(fields)).toBe(text)
  })
})
