import { describe, expect, it } from 'vitest'
import { declaredCharset, decodeFileBytes, stylesheetAsWritten, type DeclaringKind } from './textDecoding'

const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0))
const utf16 = (text: string, bigEndian: boolean) => {
  const bytes: number[] = bigEndian ? [0xfe, 0xff] : [0xff, 0xfe]
  for (const c of text) {
    const unit = c.charCodeAt(0)
    bytes.push(...(bigEndian ? [unit >> 8, unit & 0xff] : [unit & 0xff, unit >> 8]))
  }
  return Uint8Array.from(bytes)
}
const GREETING = 'Caf\u00e9 na\u00efve Gr\u00fc\u00dfe'

describe('decodeFileBytes', () => {
  // [case, bytes, the kind of file (where it names its charset), text, encoding, undecodable]
  it.each([
    ['UTF-8 without a mark', new TextEncoder().encode(`<p>${GREETING}</p>`), 'page', `<p>${GREETING}</p>`, 'utf-8', false],
    ['a UTF-8 mark, dropped', Uint8Array.from([0xef, 0xbb, 0xbf, 0x61]), 'plain', 'a', 'utf-8', false],
    ['a UTF-16 LE mark', utf16('<p>\u00e9</p>', false), 'page', '<p>\u00e9</p>', 'utf-16le', false],
    ['a UTF-16 BE mark', utf16('a{}', true), 'plain', 'a{}', 'utf-16be', false],
    ['a mark over the page\u2019s own declaration', utf16('<meta charset="iso-8859-1">\u00e9', false), 'page', '<meta charset="iso-8859-1">\u00e9', 'utf-16le', false],
    ['<meta charset>', latin1(`<meta charset="iso-8859-1"><p>${GREETING}</p>`), 'page', `<meta charset="iso-8859-1"><p>${GREETING}</p>`, 'windows-1252', false],
    ['http-equiv Content-Type', latin1(`<META HTTP-EQUIV=content-type CONTENT='text/html; charset=ISO-8859-1'>${GREETING}`), 'page',
      `<META HTTP-EQUIV=content-type CONTENT='text/html; charset=ISO-8859-1'>${GREETING}`, 'windows-1252', false],
    ['a meta tag in a stylesheet is not read', latin1('/* <meta charset="iso-8859-1"> */ \u00e9'), 'stylesheet', '/* <meta charset="iso-8859-1"> */ \uFFFD', 'utf-8', true],
    ['a declared UTF-16 without a mark reads as UTF-8', new TextEncoder().encode('<meta charset="utf-16">\u00e9'), 'page', '<meta charset="utf-16">\u00e9', 'utf-8', false],
    ['an unknown charset falls back to UTF-8', new TextEncoder().encode('<meta charset="klingon">\u00e9'), 'page', '<meta charset="klingon">\u00e9', 'utf-8', false],
    ['bytes that are not UTF-8 are said to be', latin1(`<p>${GREETING}</p>`), 'page', '<p>Caf\uFFFD na\uFFFDve Gr\uFFFD\uFFFDe</p>', 'utf-8', true],
    ['a UTF-16 file cut in the middle of a character', Uint8Array.from([0xff, 0xfe, 0x61, 0x00, 0x62]), 'plain', 'a\uFFFD', 'utf-16le', true],
    ['a stylesheet\u2019s @charset', latin1(`@charset "iso-8859-1";\nb::after { content: "${GREETING}" }`), 'stylesheet',
      `@charset "iso-8859-1";\nb::after { content: "${GREETING}" }`, 'windows-1252', false],
    ['a mark over a stylesheet\u2019s @charset', Uint8Array.from([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('@charset "koi8-r";\u00e9')]), 'stylesheet',
      '@charset "koi8-r";\u00e9', 'utf-8', false],
    ['@charset not at the very start is no declaration', latin1(' @charset "iso-8859-1";\u00e9'), 'stylesheet', ' @charset "iso-8859-1";\uFFFD', 'utf-8', true],
    ['@charset in single quotes is no declaration', latin1("@charset 'iso-8859-1';\u00e9"), 'stylesheet', "@charset 'iso-8859-1';\uFFFD", 'utf-8', true],
    ['@charset in a page is not read', latin1('@charset "iso-8859-1";\u00e9'), 'page', '@charset "iso-8859-1";\uFFFD', 'utf-8', true],
    ['a stylesheet that names UTF-16 without a mark reads as UTF-8', new TextEncoder().encode('@charset "utf-16";\u00e9'), 'stylesheet', '@charset "utf-16";\u00e9', 'utf-8', false],
  ] as [string, Uint8Array, DeclaringKind, string, string, boolean][])('%s', (_case, bytes, kind, text, encoding, undecodable) => {
    expect(decodeFileBytes(bytes, kind)).toEqual({ text, encoding, undecodable })
  })
})

describe('declaredCharset', () => {
  it.each([
    ['<meta charset=utf-8>', 'utf-8'],
    ["<head><meta name=x><meta charset='koi8-r'/>", 'koi8-r'],
    ['<!-- <meta charset="big5"> --><meta charset="gbk">', 'gbk'],
    ['<meta http-equiv="refresh" content="0; charset=x"><meta charset="euc-jp">', 'euc-jp'],
    ['<metadata charset="x">', null],
    [`${' '.repeat(1024)}<meta charset="iso-8859-2">`, null],
  ])('%s', (text, charset) => {
    expect(declaredCharset(latin1(text))).toBe(charset)
  })
})

describe('stylesheetAsWritten', () => {
  // Written as UTF-8, a stylesheet that names another charset must still read as typed.
  it.each([
    ['@charset "iso-8859-1";\na{}', '\uFEFF@charset "iso-8859-1";\na{}'],
    ['@charset "UTF-8";\na{}', '@charset "UTF-8";\na{}'],
    ['@charset "utf-16";a{}', '@charset "utf-16";a{}'],
    ['@charset "klingon";a{}', '@charset "klingon";a{}'],
    ['a{} @charset "iso-8859-1";', 'a{} @charset "iso-8859-1";'],
  ])('%s', (css, written) => {
    expect(stylesheetAsWritten(css)).toBe(written)
    const bytes = new TextEncoder().encode(written)
    expect(decodeFileBytes(bytes, 'stylesheet').text).toBe(css)
  })
})
