export const toolTips = {
  colors: 'Pick a color, choose HEX/RGB/HSL, then insert it into your active CSS or HTML pane.',
  colorPicker: 'Choose a color visually.',
  colorFormat: 'How the inserted color value is formatted.',
  colorInsert: 'Insert the formatted color at your cursor in CSS (or HTML if HTML is active).',
  cssGen: 'Generate common CSS snippets — shadows, radius, flex centering — and insert into CSS.',
  cssPreset: 'Adjust the value, then insert the generated CSS rule.',
  cssInsert: 'Insert the generated CSS at your cursor in the CSS pane.',
  fonts: 'Apply Google Font pairings to the preview, or pick heading/body fonts manually.',
  fontPreset: 'Curated heading + body font combinations for the live preview.',
  fontAdvanced: 'Pick individual heading and body fonts instead of a preset.',
  fontInsert: 'Insert font-family CSS for the active pairing.',
  fontClear: 'Remove font pairing overrides from the preview.',
} as const

export type ToolTipKey = keyof typeof toolTips
