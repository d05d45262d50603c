// The app page's protocol table (frontend/src/host/protocol.ts) for the desktop tests, which run in plain Node:
// its tables read as they are written there, so that a test names what the page and the host speak.
import { readFileSync } from 'node:fs'

const source = readFileSync(new URL('../../frontend/src/host/protocol.ts', import.meta.url), 'utf8')

function table(name) {
  const body = new RegExp(`export const ${name} = \\{([\\s\\S]*?)\\} as const`).exec(source)?.[1]
  if (body === undefined) throw new Error(`frontend/src/host/protocol.ts has no table ${name}`)
  return Object.freeze(Object.fromEntries([...body.matchAll(/^\s*(\w+): '([^']*)',?$/gm)].map(([, key, value]) => [key, value])))
}

export const hostCommands = table('hostCommands')
export const hostEvents = table('hostEvents')
