// Serves the built browser edition on loopback and drives Debian's Chromium through playwright-core.
import { createServer } from 'node:http'
import { readFile, stat } from 'node:fs/promises'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { createRequire } from 'node:module'

const require = createRequire(new URL('../../frontend/package.json', import.meta.url))
const { chromium } = require('playwright-core')

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.ttf': 'font/ttf', '.json': 'application/json', '.woff2': 'font/woff2',
}

// The browser edition built by CMake, or QP_DIST when a test names another folder.
export function distDir() {
  if (process.env.QP_DIST) return process.env.QP_DIST
  const build = process.env.QP_BUILD_DIR ?? new URL('../../build', import.meta.url).pathname
  return join(build, 'frontend-dist')
}

// A page of the edition's origin with none of the app on it.
const BLANK_PATH = '/__blank'

// Changes the edition's stored data while no page of the app runs: the app stores its open project a second
// after it starts, and would write it back over a change made beside it. The app is opened afterwards.
export async function editStorage(page, baseUrl, edit, arg) {
  await page.goto(new URL(BLANK_PATH, baseUrl).href)
  await page.evaluate(edit, arg)
}

export async function serve(root = distDir()) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost')
    if (url.pathname === BLANK_PATH) return res.writeHead(200, { 'content-type': types['.html'] }).end('<!doctype html><title>blank</title>')
    let path = normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, '')
    if (path.endsWith('/')) path += 'index.html'
    const file = join(root, path)
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file')
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' })
      res.end(await readFile(file))
    } catch {
      res.writeHead(404).end()
    }
  })
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  const { port } = server.address()
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((ok) => server.close(ok)) }
}

// A fresh profile each time; the flags keep Chromium off this machine's closed network.
export async function launch() {
  const profile = await mkdtemp(join(tmpdir(), 'qp-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QP_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1400, height: 900 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  })
  return {
    context,
    page: context.pages()[0] ?? (await context.newPage()),
    close: async () => { await context.close(); await rm(profile, { recursive: true, force: true }) },
  }
}
