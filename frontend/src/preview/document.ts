import type { PreviewFonts } from '../catalog/fonts'
import { htmlPage } from '../files/htmlPage'
import type { LibraryRecord } from '../store'
import { CONSOLE_MESSAGE_TYPE, ESCAPE_MESSAGE_TYPE } from './protocol'

export type { PreviewFonts }
export { CONSOLE_MESSAGE_TYPE }

const FONT_API_ORIGIN = 'https://fonts.googleapis.com'

export function buildFontStylesheetUrl(fonts: PreviewFonts): string {
  const families = [fonts.headingFont]
  if (fonts.bodyFont !== fonts.headingFont) families.push(fonts.bodyFont)
  const query = families.map((name) => `family=${name.replaceAll(' ', '+')}:wght@400;600;700`).join('&')
  return `${FONT_API_ORIGIN}/css2?${query}&display=swap`
}

function genericFamily(name: string): 'serif' | 'sans-serif' {
  return ['Serif', 'Garamond', 'Baskerville', 'Playfair'].some((word) => name.includes(word)) ? 'serif' : 'sans-serif'
}

export function buildFontCss(fonts: PreviewFonts): string {
  return [
    '',
    '    :root {',
    `      --font-heading: '${fonts.headingFont}', ${genericFamily(fonts.headingFont)};`,
    `      --font-body: '${fonts.bodyFont}', ${genericFamily(fonts.bodyFont)};`,
    '    }',
    '    h1, h2, h3, h4, h5, h6 { font-family: var(--font-heading); }',
    '    body { font-family: var(--font-body); }',
  ].join('\n')
}

// Exactly 25 lines: the document's line numbers, which error reports quote, depend on it. The key line tells the
// app of Escape, which a frame's own keys never reach, so that it leaves the full-screen preview.
export const consoleCaptureScript = [
  '(function () {',
  "  'use strict';",
  '  var kept = { log: console.log, warn: console.warn, error: console.error, info: console.info };',
  "  function toText(value) { return typeof value === 'object' ? JSON.stringify(value, null, 2) : String(value); }",
  "  document.addEventListener('keydown', function (event) {",
  `    if (event.key === 'Escape') window.parent.postMessage({ type: '${ESCAPE_MESSAGE_TYPE}' }, '*'); }, true);`,
  "  ['log', 'warn', 'error', 'info'].forEach(function (method) {",
  '    console[method] = function () {',
  '      var args = Array.prototype.slice.call(arguments);',
  '      kept[method].apply(console, args);',
  '      try {',
  `        var message = { type: '${CONSOLE_MESSAGE_TYPE}', method: method, args: args.map(toText) };`,
  '        message.timestamp = Date.now();',
  "        window.parent.postMessage(message, '*');",
  '      } catch (err) {}',
  '    };',
  '  });',
  "  window.alert = function (message) { console.log('[Alert]', message); };",
  "  window.confirm = function (message) { console.log('[Confirm]', message); return false; };",
  "  window.prompt = function (message) { console.log('[Prompt]', message); return null; };",
  '  window.onerror = function (message, source, line) {',
  "    console.error('[Error] ' + message + ' (line ' + line + ')');",
  '    return true;',
  '  };',
  '})();',
]
  .map((line) => (line ? `        ${line}` : line))
  .join('\n')

export function buildPreviewDocument(
  html: string,
  css: string,
  js: string,
  libraries: readonly LibraryRecord[],
  fonts: PreviewFonts | null,
): string {
  // Nothing is escaped: the preview shows exactly what the user wrote.
  return htmlPage(
    [
      '    ' + libraries.map((library) => library.tag).join('\n    '),
      '    ' + (fonts ? `<link href="${buildFontStylesheetUrl(fonts)}" rel="stylesheet">` : ''),
      '    <style>',
      '        body { margin: 0; padding: 1rem; }',
      '        ' + (fonts ? buildFontCss(fonts) : ''),
      '        ' + css,
      '    </style>',
    ],
    [
      '    ' + html,
      '    <script>',
      consoleCaptureScript,
      '',
      '        try { ' + js,
      '        }',
      "        catch (err) { console.error('[Runtime Error]', String(err)); }",
      '    </script>',
    ],
  )
}
