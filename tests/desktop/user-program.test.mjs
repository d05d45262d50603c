// The program users run (`make run`, the package) has no test switch and no automation: the variables that
// drive the test program change nothing in it, and WebDriver cannot drive it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { createServer } from 'node:net'
import { programPath, userProgramPath, waitFor, withDesktop } from './harness.mjs'
import { menuKeys } from './ui-support.mjs'

// A loopback server that records who connects and what a proxy client asks for, and answers nothing useful.
async function recorder() {
  const seen = []
  const server = createServer((socket) => {
    socket.once('data', (chunk) => {
      seen.push(chunk.toString('latin1').split('\r\n')[0])
      socket.end('HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\n\r\n')
    })
    socket.on('error', () => {})
  })
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  return { seen, port: server.address().port, close: () => server.close() }
}

// Help › Check for Updates… by real key presses, repeated until the check reaches the network (the page
// takes the menu's event only once it has loaded).
async function checkForUpdatesUntil(t, win, reached) {
  await waitFor(async () => {
    await menuKeys(t, win, 'Escape', 'F10', 'Left', 'Up', 'Return')
    return waitFor(reached, { timeoutMs: 4000, what: 'a request' }).catch(() => false)
  }, { timeoutMs: 60000, intervalMs: 0, what: 'the update check to reach the network' })
}

test('the release-feed, trusted-root and signing-key variables change nothing in the program users run', async () => {
  const feed = await recorder()
  const proxy = await recorder()
  const env = {
    QP_TEST_UPDATER_BASE: `https://127.0.0.1:${feed.port}`,
    QP_TEST_UPDATER_CA: '/nonexistent/test-ca.pem',
    QP_TEST_UPDATER_PUBKEY: 'dGVzdA==',
    QP_TEST_UPDATER_TIMEOUT_MS: '120000',
    // Every address the program does use goes to the recorder, so nothing leaves this machine.
    https_proxy: `http://127.0.0.1:${proxy.port}`,
    no_proxy: '127.0.0.1',
  }
  try {
    for (const [program, expect] of [
      [programPath(), { feed: true, proxy: false }],
      [userProgramPath(), { feed: false, proxy: true }],
    ]) {
      feed.seen.length = proxy.seen.length = 0
      await withDesktop({ env }, async (t) => {
        const p = t.start([], { program })
        const win = await t.findWindow('Tovrin Quillpane')
        await checkForUpdatesUntil(t, win, () => feed.seen.length + proxy.seen.length > 0)
        await new Promise((ok) => setTimeout(ok, 1000))
        assert.equal(feed.seen.length > 0, expect.feed, `${program}: ${JSON.stringify(feed.seen)}`)
        assert.equal(proxy.seen.length > 0, expect.proxy, `${program}: ${JSON.stringify(proxy.seen)}`)
        if (expect.proxy) assert.match(proxy.seen[0], /^CONNECT api\.github\.com:443 /, 'the compiled-in release feed')
        await p.stop()
      })
    }
  } finally {
    feed.close()
    proxy.close()
  }
})

test('the forced context failure and WebDriver automation are not in the program users run, not even as text', async () => {
  await withDesktop({}, async (t) => {
    const p = t.start([], { program: userProgramPath(), env: { QP_TEST_FAIL_CONTEXT: '1' } })
    await t.findWindow('Tovrin Quillpane')
    assert.equal(p.child.exitCode, null, 'it runs on')
    await p.stop()
  })
  // Not in the binary at all: neither the switches' names nor the web engine's automation calls.
  const user = await readFile(userProgramPath(), 'latin1')
  const testProgram = await readFile(programPath(), 'latin1')
  for (const text of ['QP_TEST_', '--automation', 'webkit_web_context_set_automation_allowed', 'automation-started']) {
    assert.equal(user.includes(text), false, text)
    assert.equal(testProgram.includes(text), true, `the test program has ${text}`)
  }
})
