export type ColorFormat = 'hex' | 'rgb' | 'hsl'

export const colorFormats: ReadonlyArray<{ value: ColorFormat; label: string }> = [
  { value: 'hex', label: 'HEX' },
  { value: 'rgb', label: 'RGB' },
  { value: 'hsl', label: 'HSL' },
]

export const INITIAL_COLOR = '#6366f1'

// The colour control always yields "#rrggbb" in lowercase.
function channels(hex: string): [number, number, number] {
  return [1, 3, 5].map((start) => parseInt(hex.slice(start, start + 2), 16)) as [number, number, number]
}

function hsl(hex: string): string {
  const [r, g, b] = channels(hex).map((value) => value / 255)
  const max = Math.max(r, g, b)
  const min = Math.min(r, g, b)
  const l = (max + min) / 2
  let h = 0
  let s = 0
  if (max !== min) {
    const d = max - min
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min)
    if (max === r) h = ((g - b) / d + (g < b ? 6 : 0)) / 6
    else if (max === g) h = ((b - r) / d + 2) / 6
    else h = ((r - g) / d + 4) / 6
  }
  // No wrap of the hue: a red just short of a full turn reads 360.
  return `hsl(${Math.round(h * 360)}, ${Math.round(s * 100)}%, ${Math.round(l * 100)}%)`
}

export function formatColor(hex: string, format: ColorFormat): string {
  if (format === 'rgb') return `rgb(${channels(hex).join(', ')})`
  if (format === 'hsl') return hsl(hex)
  return hex
}
