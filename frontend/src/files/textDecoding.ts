// A file's bytes read as the text they were written in: by its byte-order mark, else by the charset its own
// declaration names (a page's meta tag, a stylesheet's @charset rule), else as UTF-8. What still does not decode
// is said, not hidden.

export interface DecodedText {
  text: string
  // The encoding's name as the decoder knows it ("utf-8", "windows-1252", "utf-16le", ...).
  encoding: string
  // Some bytes were not text in that encoding and now read as U+FFFD.
  undecodable: boolean
}

const BYTE_ORDER_MARKS: ReadonlyArray<readonly [readonly number[], string]> = [
  [[0xef, 0xbb, 0xbf], 'utf-8'],
  [[0xff, 0xfe], 'utf-16le'],
  [[0xfe, 0xff], 'utf-16be'],
]

function byteOrderMark(bytes: Uint8Array): string | null {
  for (const [mark, encoding] of BYTE_ORDER_MARKS) if (mark.every((byte, i) => bytes[i] === byte)) return encoding
  return null
}

// A browser looks for the declaration in the first 1024 bytes only.
const PRESCAN_BYTES = 1024
const ATTRIBUTE = /([^\s"'<>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g

function charsetOfContent(content: string): string | null {
  const match = /charset\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s;"']+))/i.exec(content)
  return match ? (match[1] ?? match[2] ?? match[3] ?? null) : null
}

// The label a page's <meta charset> or <meta http-equiv="Content-Type" content="...; charset=..."> names.
export function declaredCharset(bytes: Uint8Array): string | null {
  // ASCII is all the declaration may use; each byte stands for one character here.
  const head = String.fromCharCode(...bytes.subarray(0, PRESCAN_BYTES)).replace(/<!--[\s\S]*?(?:-->|$)/g, '')
  for (const [tag] of head.matchAll(/<meta[\s/][^>]*>?/gi)) {
    const attributes = new Map<string, string>()
    for (const [, name, ...values] of tag.slice(5).matchAll(ATTRIBUTE)) {
      const key = name.toLowerCase()
      if (!attributes.has(key)) attributes.set(key, values.find((value) => value !== undefined) ?? '')
    }
    const charset = attributes.get('charset')
    if (charset) return charset
    if (attributes.get('http-equiv')?.toLowerCase() === 'content-type') {
      const named = charsetOfContent(attributes.get('content') ?? '')
      if (named) return named
    }
  }
  return null
}

// The label of a stylesheet's `@charset "...";`, which counts only as the file's very first bytes, written
// exactly so.
const CHARSET_RULE = /^@charset "([^"]*)";/

export function declaredStylesheetCharset(bytes: Uint8Array): string | null {
  return CHARSET_RULE.exec(String.fromCharCode(...bytes.subarray(0, PRESCAN_BYTES)))?.[1] ?? null
}

// Where a file of each kind names its own charset.
export type DeclaringKind = 'page' | 'stylesheet' | 'plain'

const DECLARATIONS: Record<DeclaringKind, (bytes: Uint8Array) => string | null> = {
  page: declaredCharset,
  stylesheet: declaredStylesheetCharset,
  plain: () => null,
}

function decoderFor(label: string): TextDecoder | null {
  try {
    const decoder = new TextDecoder(label.trim())
    // A file that declares UTF-16 without a mark is read as UTF-8, as a browser reads it.
    if (decoder.encoding.startsWith('utf-16')) return new TextDecoder('utf-8')
    return decoder
  } catch {
    return null
  }
}

export function decodeFileBytes(bytes: Uint8Array, kind: DeclaringKind): DecodedText {
  const marked = byteOrderMark(bytes)
  const declared = marked ? null : DECLARATIONS[kind](bytes)
  const decoder = (marked && new TextDecoder(marked)) || (declared && decoderFor(declared)) || new TextDecoder('utf-8')
  const encoding = decoder.encoding
  try {
    return { text: new TextDecoder(encoding, { fatal: true }).decode(bytes), encoding, undecodable: false }
  } catch {
    return { text: decoder.decode(bytes), encoding, undecodable: true }
  }
}

// A stylesheet is written back as UTF-8. One whose @charset names another encoding gets a byte-order mark, which
// every reader takes over the rule, so the text stays as typed and the rule as the user wrote it.
export function stylesheetAsWritten(css: string): string {
  const label = CHARSET_RULE.exec(css)?.[1]
  const named = label === undefined ? null : decoderFor(label)
  return named && named.encoding !== 'utf-8' ? `\uFEFF${css}` : css
}
