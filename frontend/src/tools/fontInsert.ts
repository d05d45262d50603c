import { fontPairings } from '../catalog/fonts'

interface FontFields {
  fontPairingId: string | null
  customHeadingFont: string | null
  customBodyFont: string | null
}

// The generic family is always sans-serif here; the preview's own rules pick serif by name.
export function fontInsertText({ fontPairingId, customHeadingFont, customBodyFont }: FontFields): string | null {
  const pairing = fontPairings.find((entry) => entry.id === fontPairingId)
  const heading = pairing ? pairing.headingFont : customHeadingFont
  const body = pairing ? pairing.bodyFont : customBodyFont
  if (!heading && !body) return null
  const lines: string[] = []
  if (heading) lines.push(`font-family: '${heading}', sans-serif;`)
  if (body && body !== heading) lines.push(`/* body: font-family: '${body}', sans-serif; */`)
  return lines.join('\n')
}
