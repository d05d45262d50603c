// The host's update commands in the real program against the project's loopback feed: what comes from the
// network cannot end the program.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { desktop, pageListens } from './harness.mjs'
import { feedPaths, updateFeed } from './update-feed.mjs'

async function withProgram(feed, env, body) {
  const t = await desktop({ env: { ...feed.env, ...env } })
  try {
    const s = await t.webdriver()
    await pageListens(s)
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
