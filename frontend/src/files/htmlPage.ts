// The frame of every page the program writes (the preview's document, a saved file, an export's index.html):
// lines joined by line feeds, with no final one. Each caller's texts and indentation are its own.
export function htmlPage(head: readonly string[], body: readonly string[]): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '    <meta charset="UTF-8">',
    '    <meta name="viewport" content="width=device-width, initial-scale=1.0">',
    ...head,
    '</head>',
    '<body>',
    ...body,
    '</body>',
    '</html>',
  ].join('\n')
}
