// The host's update commands in the real program against the project's loopback feed: what comes from the
// network cannot end the program, network work never holds back the file commands, and an install that another
// dpkg keeps out says so.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { basename, join } from 'node:path'
import { waitFor, withDesktop } from './harness.mjs'
import { feedPaths, updateFeed } from './update-feed.mjs'

async function withProgram(feed, env, body) {
  try {
    await withDesktop({ env: { ...feed.env, ...env } }, async (t) => {
      const { s } = await t.startWithEditors()
      await body(t, s)
    })
  } finally {
    await feed.close()
  }
}

test('a manifest nested 60,000 deep is unusable: the check reads the next one and the program lives on', async () => {
  const feed = await updateFeed()
  const depth = 60000
  await feed.set({
    [feedPaths.pages]: { body: `{"version":"0.2.0","platforms":${'{"a":'.repeat(depth)}1${'}'.repeat(depth)}}` },
    [feedPaths.latest]: { body: JSON.stringify({ version: '0.1.0', platforms: {} }) },
  })
  await withProgram(feed, {}, async (t, s) => {
    const reply = await s.invoke('check_for_updates', { channel: 'stable' })
    assert.deepEqual(reply, { ok: true, value: { available: true, currentVersion: '0.1.0-beta.6', version: '0.1.0',
      notes: null, date: null, channel: 'stable', warning: null } })
    assert.deepEqual(await feed.requests(), [feedPaths.pages, feedPaths.latest])
    assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] }, 'the host still answers')
  })
})

test('file commands answer while update commands wait on the network, and each new check ends the one before', async () => {
  const feed = await updateFeed()
  await feed.set({ [feedPaths.releases]: { hang: true }, [feedPaths.pages]: { hang: true }, [feedPaths.latest]: { hang: true } })
  await withProgram(feed, { QP_TEST_UPDATER_TIMEOUT_MS: '600000' }, async (t, s) => {
    const file = join(t.home, 'notes.txt')
    await writeFile(file, 'kept')
    // One install and three checks, all held by a feed that never answers.
    await s.execute(`window.__updates = []
      const invoke = window.__QUILLPANE__.invoke
      const record = (name, call) => call.then((v) => window.__updates.push([name, 'ok', v]), (e) => window.__updates.push([name, 'error', e]))
      record('install', invoke('install_update', { channel: 'beta' }))
      for (const n of [1, 2, 3]) record('check ' + n, invoke('check_for_updates', { channel: 'beta' }))`)
    await waitFor(async () => (await feed.requests()).length >= 2, { what: 'the install and the last check to reach the feed' })

    assert.deepEqual(await s.invoke('read_text_file_path', { path: file }), { ok: true, value: 'kept' })
    const stopped = ['error', 'Update check failed: the check was stopped']
    const settled = await waitFor(async () => {
      const updates = await s.execute('return window.__updates')
      return updates.length >= 2 && updates
    }, { what: 'the first two checks to end' })
    // In either order: the second may end before it ever reaches the network.
    assert.deepEqual(settled.sort(), [['check 1', ...stopped], ['check 2', ...stopped]], 'the install and the last check still wait')
  })
})

// A dpkg of its own over a private root, which the test program installs with in place of the system's.
async function privateDpkg(dir) {
  const root = join(dir, 'root')
  const admin = join(root, 'var/lib/dpkg')
  for (const sub of ['info', 'updates', 'triggers']) await mkdir(join(admin, sub), { recursive: true })
  await writeFile(join(admin, 'status'), '')
  await writeFile(join(admin, 'available'), '')
  const script = async (name, text) => {
    await writeFile(join(dir, name), `#!/bin/sh\n${text}\n`)
    await chmod(join(dir, name), 0o755)
    return join(dir, name)
  }
  const dpkg = await script('dpkg', `exec /usr/bin/dpkg --root='${root}' --force-not-root --force-script-chrootless --log=/dev/null "$@"`)
  const query = await script('dpkg-query', `exec /usr/bin/dpkg-query --admindir='${admin}' "$@"`)
  return {
    env: { QP_TEST_UPDATER_DPKG: dpkg, QP_TEST_UPDATER_DPKG_QUERY: query },
    dpkg,
    // "status version" of the program's package.
    held: () => execFileSync(query, ['--show', '--showformat=${db:Status-Status} ${Version}', 'tovrin-quillpane'], { encoding: 'utf8' }),
  }
}

// The program's package at a Debian version, with a pre-installation script if given.
async function makeDeb(dir, version, preinst) {
  const tree = join(dir, `tree-${version}`)
  await mkdir(join(tree, 'DEBIAN'), { recursive: true })
  await mkdir(join(tree, 'usr/share/tovrin-quillpane-test'), { recursive: true })
  await writeFile(join(tree, 'usr/share/tovrin-quillpane-test/version'), version)
  await writeFile(join(tree, 'DEBIAN/control'), `Package: tovrin-quillpane\nVersion: ${version}\nArchitecture: all\n` +
    'Maintainer: Test <test@example.invalid>\nDescription: test package\n')
  if (preinst) {
    await writeFile(join(tree, 'DEBIAN/preinst'), `#!/bin/sh\n${preinst}\n`)
    await chmod(join(tree, 'DEBIAN/preinst'), 0o755)
  }
  const file = join(dir, `tovrin-quillpane_${version}_all.deb`)
  execFileSync('dpkg-deb', ['--root-owner-group', '--build', tree, file], { stdio: 'ignore' })
  return file
}

test('an install that another dpkg\'s lock turns away says another installation is running, and nothing of what that dpkg is half-way through', async () => {
  const dir = await mkdtemp(join(tmpdir(), 'qp-dpkg-'))
  const feed = await updateFeed()
  let other
  try {
    const dpkg = await privateDpkg(dir)
    execFileSync(dpkg.dpkg, ['--install', await makeDeb(dir, '0.1.0~beta.6')], { stdio: 'ignore' })
    const started = join(dir, 'started'), go = join(dir, 'go')
    const next = await makeDeb(dir, '0.1.0~beta.7', `touch '${started}'; i=0; while [ ! -e '${go}' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i + 1)); done`)

    // A signing key of this test only, which the test program takes in place of the configured one.
    execFileSync('minisign', ['-G', '-W', '-p', 'key.pub', '-s', 'key.sec'], { cwd: dir, stdio: 'ignore' })
    execFileSync('minisign', ['-S', '-s', 'key.sec', '-m', next, '-x', 'next.minisig', '-t', `file:${basename(next)}`],
      { cwd: dir, stdio: 'ignore' })
    const packagePath = '/downloads/tovrin-quillpane_0.1.0-beta.7_all.deb'
    const arch = execFileSync('uname', ['-m'], { encoding: 'utf8' }).trim()
    await feed.set({
      [feedPaths.releases]: { body: JSON.stringify([{ tag_name: 'v0.1.0-beta.7', prerelease: true, draft: false, published_at: '2026-06-23T08:00:00Z' }]) },
      [feedPaths.beta('v0.1.0-beta.7')]: { body: JSON.stringify({ version: 'v0.1.0-beta.7', platforms: {
        [`linux-${arch}-deb`]: { url: feed.base + packagePath, signature: (await readFile(join(dir, 'next.minisig'))).toString('base64') },
      } }) },
      [packagePath]: { bodyFile: next },
    })
    const pubkey = (await readFile(join(dir, 'key.pub'))).toString('base64')
    await withProgram(feed, { ...dpkg.env, QP_TEST_UPDATER_PUBKEY: pubkey }, async (t, s) => {
      // Another copy's dpkg installs the same package and waits in its pre-installation script, the package
      // half-installed meanwhile.
      other = spawn(dpkg.dpkg, ['--install', next], { stdio: 'ignore' })
      let otherCode
      other.on('exit', (code) => { otherCode = code })
      await waitFor(async () => readFile(started).then(() => true, () => false), { what: 'the other dpkg to start unpacking' })
      assert.equal(dpkg.held(), 'half-installed 0.1.0~beta.6')

      const reply = await s.invoke('install_update', { channel: 'beta' })
      await writeFile(go, '')
      assert.equal(reply.ok, false)
      assert.match(reply.error, /^Update install failed: another installation is running \(dpkg frontend lock was locked by another process with pid \d+\), so nothing was installed and this program goes on running 0\.1\.0-beta\.6; try again once it has finished$/)
      assert.doesNotMatch(reply.error, /half-installed|dpkg now holds/)
      await waitFor(() => otherCode !== undefined, { what: 'the other dpkg to finish' })
      assert.equal(otherCode, 0)
      assert.equal(dpkg.held(), 'installed 0.1.0~beta.7')
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] }, 'the program runs on')
    })
  } finally {
    await writeFile(join(dir, 'go'), '').catch(() => undefined)
    other?.kill()
    await feed.close().catch(() => undefined)
    await rm(dir, { recursive: true, force: true })
  }
})
