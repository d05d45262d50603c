// The project's loopback release feed for tests of the real program: tools/update-test-server.mjs over HTTPS
// with a CA of its own, which only the test program is told to trust (QP_TEST_UPDATER_CA).
//   const feed = await updateFeed()
//   feed.set({ '/path': { body: '…' } })       // routes, re-read for every request
//   feed.env                                    // QP_TEST_UPDATER_BASE and QP_TEST_UPDATER_CA
//   feed.requests() / feed.aborted()            // paths asked for / responses the client gave up
//   await feed.close()
import { execFileSync, spawn } from 'node:child_process'
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const owner = process.env.QP_GITHUB_OWNER ?? 'tovrin-studio'
// The paths of the updater's four addresses (the test program sends their origins to the feed).
export const feedPaths = {
  releases: `/repos/${owner}/tovrin-quillpane/releases?per_page=20`,
  pages: '/tovrin-quillpane/updater/latest.json',
  latest: `/${owner}/tovrin-quillpane/releases/latest/download/latest.json`,
  beta: (tag) => `/${owner}/tovrin-quillpane/releases/download/${tag}/latest.json`,
}

async function testCa(dir) {
  const run = (args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'pipe', 'ignore'] })
  run(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=qp-test-ca', '-keyout', 'ca.key', '-out', 'ca.pem'])
  run(['req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', 'server.key', '-out', 'server.csr'])
  await writeFile(join(dir, 'ext.cnf'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n')
  run(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2', '-extfile', 'ext.cnf', '-out', 'server.pem'])
}

export async function updateFeed() {
  const dir = await mkdtemp(join(tmpdir(), 'qp-update-feed-'))
  await testCa(dir)
  const routes = join(dir, 'routes.json')
  const log = join(dir, 'requests.log')
  await writeFile(routes, '{}')
  await writeFile(log, '')
  const server = spawn('node', [new URL('../../tools/update-test-server.mjs', import.meta.url).pathname,
    join(dir, 'server.key'), join(dir, 'server.pem'), routes, log], { stdio: ['pipe', 'pipe', 'inherit'] })
  const port = await new Promise((ok, fail) => {
    let text = ''
    server.stdout.on('data', (chunk) => {
      text += chunk
      if (text.includes('\n')) ok(Number(text.trim()))
    })
    server.on('exit', (code) => fail(new Error(`the update test server ended early (${code})`)))
  })
  const base = `https://127.0.0.1:${port}`
  const entries = async () => (await readFile(log, 'utf8')).split('\n').filter(Boolean).map((line) => JSON.parse(line))
  return {
    base,
    dir,
    env: { QP_TEST_UPDATER_BASE: base, QP_TEST_UPDATER_CA: join(dir, 'ca.pem') },
    set: (table) => writeFile(routes, JSON.stringify(table)),
    requests: async () => (await entries()).filter((e) => !e.aborted).map((e) => e.path),
    aborted: async () => (await entries()).filter((e) => e.aborted).map((e) => e.path),
    async close() {
      server.stdin.end()
      server.kill('SIGTERM')
      await rm(dir, { recursive: true, force: true })
    },
  }
}
