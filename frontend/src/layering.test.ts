import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs'
import { dirname, join, relative, resolve } from 'node:path'
import { describe, expect, it } from 'vitest'

// The front end's layering, top to bottom: a folder (or a file at the top) imports only from the rows below
// its own. The edition is picked where the page boots (main.tsx, boot/) and asked for through edition.ts, which
// knows only types. Imports of types alone are erased and load nothing, so they are not counted.
const LAYERS: readonly (readonly string[])[] = [
  ['main.tsx'],
  ['boot'],
  ['app'],
  ['layout', 'toolbar'],
  ['about', 'preview', 'tools', 'share', 'projects'],
  ['catalog', 'editor', 'files', 'theme'],
  ['ui'],
  ['store'],
  ['host'],
  ['edition.ts'],
]

const SRC = import.meta.dirname
const CODE = /\.(ts|tsx|js|mjs)$/

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return sources(path)
    return CODE.test(name) && !/\.test\.|\.d\.ts$/.test(name) ? [path] : []
  })
}

function resolveImport(from: string, spec: string): string | null {
  const base = resolve(dirname(from), spec)
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}.js`, join(base, 'index.ts'), join(base, 'index.tsx')])
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate
  return null
}

// Relative imports that load something: static and dynamic imports and re-exports, not `import type`.
function runtimeImports(file: string): string[] {
  const text = readFileSync(file, 'utf8')
  const found: string[] = []
  for (const m of text.matchAll(/^\s*(?:import|export)\s+(type\s+)?[^'";]*?\bfrom\s+'(\.[^']+)'|^\s*import\s+'(\.[^']+)'|\bimport\(\s*'(\.[^']+)'\s*\)/gm)) {
    if (m[1]) continue
    const target = resolveImport(file, m[2] ?? m[3] ?? m[4])
    if (target && CODE.test(target) && !relative(SRC, target).startsWith('..')) found.push(target)
  }
  return found
}

const areaOf = (file: string) => relative(SRC, file).split('/')[0]

function areaEdges(): Map<string, Map<string, string>> {
  const edges = new Map<string, Map<string, string>>()
  for (const file of sources(SRC)) {
    for (const target of runtimeImports(file)) {
      const [from, to] = [areaOf(file), areaOf(target)]
      if (from === to) continue
      if (!edges.has(from)) edges.set(from, new Map())
      // One importing file per pair, to name in a failure.
      edges.get(from)!.set(to, relative(SRC, file))
    }
  }
  return edges
}

describe('the front end layering', () => {
  const edges = areaEdges()
  const rank = new Map(LAYERS.flatMap((row, i) => row.map((area) => [area, i] as const)))

  it('places every folder in a layer', () => {
    const areas = new Set(sources(SRC).map(areaOf))
    expect([...areas].filter((area) => !rank.has(area))).toEqual([])
  })

  it('imports only downward', () => {
    const upward: string[] = []
    for (const [from, targets] of edges)
      for (const [to, file] of targets) if (!(rank.get(to)! > rank.get(from)!)) upward.push(`${file} -> ${to}`)
    expect(upward).toEqual([])
  })

  it('has no cycle between folders', () => {
    // Implied by the layers; checked on its own so that a failure names the cycle.
    const cycles: string[] = []
    const visit = (area: string, path: string[]) => {
      for (const next of edges.get(area)?.keys() ?? []) {
        if (path.includes(next)) cycles.push([...path.slice(path.indexOf(next)), next].join(' -> '))
        else if (path.length < 20) visit(next, [...path, next])
      }
    }
    for (const area of edges.keys()) visit(area, [area])
    expect(cycles).toEqual([])
  })
})
