import { describe, expect, it } from 'vitest'
import { fontList, fontPairings, resolvePreviewFonts } from './fonts'

describe('font resolution', () => {
  it.each([
    ['a pairing wins over custom fonts', 'editorial', 'Inter', 'Sora', { headingFont: 'Playfair Display', bodyFont: 'Lato' }],
    ['an unknown pairing falls through to both custom fonts', 'gone', 'Inter', 'Sora', { headingFont: 'Inter', bodyFont: 'Sora' }],
    ['one custom font alone applies nothing', 'gone', 'Inter', null, null],
    ['only the body font applies nothing', null, null, 'Sora', null],
    ['nothing chosen', null, null, null, null],
  ])('%s', (_name, pairing, heading, body, expected) => {
    expect(resolvePreviewFonts(pairing, heading, body)).toEqual(expected)
  })

  it('lists exactly the families the pairings use', () => {
    const used = new Set(fontPairings.flatMap((p) => [p.headingFont, p.bodyFont]))
    expect(new Set(fontList.map((f) => f.name))).toEqual(used)
    expect(fontList).toHaveLength(16)
  })
})
