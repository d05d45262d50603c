import { compressToEncodedURIComponent } from 'lz-string'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { libraryCatalog } from '../catalog/libraries'
import type { LibraryRecord } from '../store'
import {
  BROWSER_APP_URL,
  buildSharePayload,
  buildShareUrl,
  decodeShareState,
  encodeShareState,
  sharedProjectFrom,
  type ShareSource,
} from './shareLink'

const library = (id: string) => libraryCatalog.find((entry) => entry.id === id) as LibraryRecord
const base: ShareSource = {
  htmlCode: '<p>h</p>',
  cssCode: 'c',
  jsCode: 'j',
  activeLibraries: [],
  fontPairingId: null,
  customHeadingFont: null,
  customBodyFont: null,
}

afterEach(() => {
  delete window.__QUILLPANE__
  window.history.replaceState(null, '', '/')
})

describe('the share payload', () => {
  it.each([
    ['nothing set gives the three texts only', {}, ['html', 'css', 'js']],
    ['empty font texts are left out', { fontPairingId: '', customHeadingFont: '', customBodyFont: '' }, ['html', 'css', 'js']],
    [
      'every optional key in order',
      { customBodyFont: 'Lora', activeLibraries: [library('three'), library('tailwind')], fontPairingId: 'classic', customHeadingFont: 'Inter' },
      ['html', 'css', 'js', 'libs', 'fp', 'hf', 'bf'],
    ],
  ])('%s', (_case, change, keys) => {
    expect(Object.keys(JSON.parse(JSON.stringify(buildSharePayload({ ...base, ...change }))))).toEqual(keys)
  })

  it('carries library ids in activation order, not catalogue order', () => {
    expect(buildSharePayload({ ...base, activeLibraries: [library('three'), library('tailwind')] }).libs).toEqual(['three', 'tailwind'])
  })

  it('round-trips through the compressed text, with or without "#"', () => {
    const source = { ...base, htmlCode: 'ünïcode & <tags> +$-', activeLibraries: [library('gsap')], fontPairingId: 'modern' }
    const text = encodeShareState(source)
    expect(text).toMatch(/^[A-Za-z0-9+\-$]+$/)
    expect(decodeShareState(text)).toEqual(buildSharePayload(source))
    expect(decodeShareState(`#${text}`)).toEqual(buildSharePayload(source))
  })
})

describe('decodeShareState', () => {
  const compressed = (text: string) => compressToEncodedURIComponent(text)
  it.each([
    ['empty', ''],
    ['"#" alone', '#'],
    ['not compressed', '#hello world'],
    ['truncated', compressed(JSON.stringify({ html: 'a'.repeat(200), css: 'b', js: 'c' })).slice(0, 20)],
    ['not JSON', compressed('<p>not json</p>')],
    ['random symbols', '#$$$$----++++'],
  ])('%s gives null', (_case, fragment) => {
    expect(decodeShareState(fragment)).toBeNull()
  })

  it('gives any other JSON value unchanged, unknown keys included', () => {
    expect(decodeShareState(compressed('[1,2]'))).toEqual([1, 2])
    expect(decodeShareState(compressed('{"html":"x","extra":true}'))).toEqual({ html: 'x', extra: true })
  })
})

describe('sharedProjectFrom', () => {
  it.each([['null', null], ['an array', [1]], ['a number', 3], ['a text', 'x']])('%s is no link', (_case, value) => {
    expect(sharedProjectFrom(value)).toBeNull()
  })

  it('reads wrongly typed fields as empty and takes known libraries in catalogue order', () => {
    expect(sharedProjectFrom({ html: 5, css: 'c', libs: ['p5', 'nope', 'tailwind'], fp: 7, hf: 'Inter' })).toEqual({
      htmlCode: '',
      cssCode: 'c',
      jsCode: '',
      activeLibraries: [library('tailwind'), library('p5')],
      fontPairingId: null,
      customHeadingFont: 'Inter',
      customBodyFont: null,
    })
    expect(sharedProjectFrom({ libs: 'tailwind' })!.activeLibraries).toEqual([])
  })
})

describe('buildShareUrl', () => {
  it('uses the page address without its query or old fragment in a browser', () => {
    window.history.replaceState(null, '', '/app/index.html?x=1#old')
    expect(buildShareUrl('abc')).toBe(`${window.location.origin}/app/index.html#abc`)
    expect(buildShareUrl('#abc')).toBe(`${window.location.origin}/app/index.html#abc`)
  })

  it('points at the browser edition from the desktop shell', () => {
    window.__QUILLPANE__ = { desktop: true, invoke: vi.fn() }
    expect(BROWSER_APP_URL).toMatch(/^https:\/\/[^/]+\/tovrin-quillpane\/app\/$/)
    expect(buildShareUrl('abc')).toBe(`${BROWSER_APP_URL}#abc`)
  })
})
