import { compressToEncodedURIComponent, decompressFromEncodedURIComponent } from 'lz-string'
import { libraryCatalog } from '../catalog/libraries'
import { edition } from '../edition'
import type { LibraryRecord } from '../store'
import { copyText } from './copyText'

// The browser edition on the maker's project-pages site, a build setting.
const PAGES_URL: string = (import.meta.env.VITE_PAGES_URL as string | undefined) ?? 'https://tovrin-studio.github.io'
export const BROWSER_APP_URL = `${PAGES_URL.replace(/\/+$/, '')}/tovrin-quillpane/app/`

export interface SharePayload {
  html: string
  css: string
  js: string
  libs?: string[]
  fp?: string
  hf?: string
  bf?: string
}

export interface ShareSource {
  htmlCode: string
  cssCode: string
  jsCode: string
  activeLibraries: readonly LibraryRecord[]
  fontPairingId: string | null
  customHeadingFont: string | null
  customBodyFont: string | null
}

export function buildSharePayload(state: ShareSource): SharePayload {
  const payload: SharePayload = { html: state.htmlCode, css: state.cssCode, js: state.jsCode }
  if (state.activeLibraries.length > 0) payload.libs = state.activeLibraries.map((library) => library.id)
  if (state.fontPairingId) payload.fp = state.fontPairingId
  if (state.customHeadingFont) payload.hf = state.customHeadingFont
  if (state.customBodyFont) payload.bf = state.customBodyFont
  return payload
}

export function encodeShareState(state: ShareSource): string {
  return compressToEncodedURIComponent(JSON.stringify(buildSharePayload(state)))
}

// The parsed value as it is, whatever its shape; null when the text does not decode to JSON.
export function decodeShareState(fragment: string): unknown {
  try {
    const text = fragment.startsWith('#') ? fragment.slice(1) : fragment
    if (!text) return null
    const json = decompressFromEncodedURIComponent(text)
    if (!json) return null
    return JSON.parse(json) as unknown
  } catch {
    return null
  }
}

export interface SharedProject {
  htmlCode: string
  cssCode: string
  jsCode: string
  activeLibraries: LibraryRecord[]
  fontPairingId: string | null
  customHeadingFont: string | null
  customBodyFont: string | null
}

// What a start loads from a decoded link: a value that is not an object is no link, and a missing or
// wrongly typed field reads as empty.
export function sharedProjectFrom(value: unknown): SharedProject | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null
  const payload = value as Record<string, unknown>
  const text = (field: unknown) => (typeof field === 'string' ? field : '')
  const font = (field: unknown) => (typeof field === 'string' ? field : null)
  const ids = Array.isArray(payload.libs) ? payload.libs : []
  return {
    htmlCode: text(payload.html),
    cssCode: text(payload.css),
    jsCode: text(payload.js),
    activeLibraries: libraryCatalog.filter((library) => ids.includes(library.id)),
    fontPairingId: font(payload.fp),
    customHeadingFont: font(payload.hf),
    customBodyFont: font(payload.bf),
  }
}

export function buildShareUrl(payloadText: string): string {
  const fragment = payloadText.startsWith('#') ? payloadText : `#${payloadText}`
  return edition().shareBase() + fragment
}

export function copyShareLink(payloadText: string): Promise<boolean> {
  return copyText(buildShareUrl(payloadText))
}
