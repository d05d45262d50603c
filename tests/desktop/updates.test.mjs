// The host's update commands in the real program against the project's loopback feed: what comes from the
// network cannot end the program, and network work never holds back the file commands.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { desktop, waitFor } from './harness.mjs'
import { feedPaths, updateFeed } from './update-feed.mjs'

async function withProgram(feed, env, body) {
  const t = await desktop({ env: { ...feed.env, ...env } })
  try {
    const { s } = await t.startWithEditors()
    await body(t, s)
  } finally {
    await t.close()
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
