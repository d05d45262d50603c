// The desktop preview's host-page bridge (src/shell/gtk/preview/bridge.js), run here against a stand-in host:
// where the frame's console lines first enter what the host takes, it bounds them, batches them and keeps only
// what one batch can carry while the last one is on its way.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import * as consoleBounds from './consoleBounds'
import { CONSOLE_MESSAGE_TYPE, consoleLimits, hostPage } from './protocol'

const source = readFileSync(resolve(process.cwd(), '../src/shell/gtk/preview/bridge.js'), 'utf8')

interface Batch {
  type: 'console'
  generation: number
  entries: { method: string; args: string[]; timestamp: number | null }[]
  dropped: number
}

// Starts a bridge in this page: what it posts is recorded, and its asks for the inbox are answered as the host
// does: at once with what the host holds (`send`, `say`), or held until it has something; a newer ask takes the
// held one's place, which is answered with nothing.
function startBridge() {
  const posts: Record<string, unknown>[] = []
  let answer: ((text: string) => void) | null = null
  let held: unknown[] = []
  const reply = () => {
    if (!answer || !held.length) return
    const ok = answer
    answer = null
    ok(JSON.stringify(held))
    held = []
  }
  const handler = {
    postMessage(text: string) {
      if (text === hostPage.inbox) {
        answer?.('[]')
        const asked = new Promise<string>((ok) => (answer = ok))
        reply()
        return asked
      }
      posts.push(JSON.parse(text))
      return Promise.resolve('null')
    },
  }
  ;(window as unknown as { webkit: unknown }).webkit = { messageHandlers: { [hostPage.handler]: handler } }
  document.body.innerHTML = '<div id="area"><div id="box"></div></div>'
  // As the host hands it over (bridge_script).
  const protocol = {
    hostPage: location.href,
    handler: hostPage.handler,
    inbox: hostPage.inbox,
    toPage: hostPage.toPage,
    fromPage: hostPage.fromPage,
    consoleType: CONSOLE_MESSAGE_TYPE,
    limits: consoleLimits,
  }
  // With the console's bounds in scope, as the build assembles it.
  new Function('consoleBounds', `${source}(${JSON.stringify(protocol)});`)(consoleBounds)
  const send = (...messages: unknown[]) => {
    held.push(...messages)
    reply()
  }
  const say = async (...messages: unknown[]) => {
    send(...messages)
    await vi.advanceTimersByTimeAsync(0)
  }
  const frame = () => document.querySelector<HTMLIFrameElement>('#box iframe:last-child')!
  const log = (text: string, from: Window | null = frame().contentWindow, timestamp = Date.now()) =>
    window.dispatchEvent(new MessageEvent('message', { source: from, data: { type: 'quorvell-console', method: 'log', args: [text], timestamp } }))
  const batches = () => posts.filter((p): p is Batch & Record<string, unknown> => p.type === 'console')
  const texts = (batch: Batch) => batch.entries.map((e) => e.args.join(' '))
  return { posts, send, say, frame, log, batches, texts }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('the host page bridge', () => {
  it('says it is ready and asks for its inbox; a document of its own origin runs in a frame, and it says so', async () => {
    const bridge = startBridge()
    expect(bridge.posts).toEqual([{ type: 'ready' }])
    await bridge.say({ type: 'show', generation: 3, sandbox: 'allow-scripts allow-same-origin', source: { url: 'about:blank' } }, { type: 'ping', serial: 5 })
    expect(bridge.frame().getAttribute('sandbox')).toBe('allow-scripts allow-same-origin')
    expect(bridge.posts.slice(1)).toEqual([{ type: 'shown', generation: 3 }, { type: 'pong', serial: 5 }])
  })

  it('sends the first line at once, then one batch at a time: the newest lines of the document, the rest counted', async () => {
    const bridge = startBridge()
    await bridge.say({ type: 'show', generation: 2, sandbox: 'allow-scripts', source: { url: 'about:blank' } })
    bridge.log('first')
    await vi.advanceTimersByTimeAsync(0)
    expect(bridge.batches().map(bridge.texts)).toEqual([['first']])
    // While that batch is on its way, 250 more lines come: only the newest that one batch carries are kept.
    for (let i = 0; i < 250; i++) bridge.log(`line ${i}`)
    await vi.advanceTimersByTimeAsync(100)
    expect(bridge.batches()).toHaveLength(1)
    await bridge.say({ type: 'taken' })
    const [, second] = bridge.batches()
    expect(second.generation).toBe(2)
    expect(second.entries).toHaveLength(consoleLimits.entries)
    expect(bridge.texts(second)[0]).toBe('line 50')
    expect(bridge.texts(second).at(-1)).toBe('line 249')
    expect(second.dropped).toBe(50)
    // A replaced document's lines go with it, and what its frame still posts is not taken.
    const old = bridge.frame().contentWindow
    bridge.log('waiting')
    await bridge.say({ type: 'show', generation: 3, sandbox: 'allow-scripts', source: { url: 'about:blank' } }, { type: 'taken' })
    bridge.log('late', old)
    bridge.log('new')
    await vi.advanceTimersByTimeAsync(100)
    expect(bridge.batches().slice(2).map((b) => [b.generation, bridge.texts(b), b.dropped])).toEqual([[3, ['new'], 0]])
  })

  it('bounds what one entry and one batch carry, with a visible mark', async () => {
    const bridge = startBridge()
    await bridge.say({ type: 'show', generation: 1, sandbox: 'allow-scripts', source: { url: 'about:blank' } })
    const big = 'x'.repeat(1 << 20)
    window.dispatchEvent(new MessageEvent('message', {
      source: bridge.frame().contentWindow,
      data: { type: 'quorvell-console', method: 'log', args: ['head', big, ...Array.from({ length: 5000 }, () => 'a')], timestamp: 1 },
    }))
    await vi.advanceTimersByTimeAsync(0)
    const [entry] = bridge.batches()[0].entries
    const chars = entry.method.length + entry.args.reduce((n, a) => n + a.length + 1, 0)
    expect(chars).toBeLessThanOrEqual(consoleLimits.entryChars)
    expect(entry.args[0]).toBe('head')
    expect(entry.args[1]).toMatch(/^x+… \[\d+ more characters\]$/)
    expect(entry.args.at(-1)).toBe('… [5000 more arguments]')

    for (let i = 0; i < 40; i++) bridge.log(big + i)
    await bridge.say({ type: 'taken' })
    await vi.advanceTimersByTimeAsync(50)
    const batch = bridge.batches()[1]
    const total = batch.entries.reduce((n, e) => n + e.method.length + e.args.reduce((m, a) => m + a.length + 1, 0), 0)
    expect(total).toBeLessThanOrEqual(consoleLimits.batchChars)
    expect(batch.dropped + batch.entries.length).toBe(40)
  })

  it('puts the line of a dialog the host answered where its time puts it among the page\'s lines', async () => {
    const bridge = startBridge()
    await bridge.say({ type: 'show', generation: 4, sandbox: 'allow-scripts', source: { url: 'about:blank' } })
    bridge.log('first', undefined, 900)
    await bridge.say({ type: 'taken' })
    // The page's lines from before the dialog may come after the host's word of it, or before.
    await bridge.say({ type: 'dialog', generation: 4, at: 1000.5, args: ['[Alert]', 'hi'] })
    bridge.log('before', undefined, 1000)
    bridge.log('after', undefined, 1002)
    await bridge.say({ type: 'dialog', generation: 3, at: 1003, args: ['[Alert]', 'of a replaced document'] })
    await vi.advanceTimersByTimeAsync(100)
    expect(bridge.batches().flatMap(bridge.texts)).toEqual(['first', 'before', '[Alert] hi', 'after'])
  })

  // The spare loader holds the text sent ahead under its token: only a show that names that token, in its
  // sandbox, runs it; any other asks the host, which sends the text whole.
  it.each([
    ['the token it holds', [['prepare', 'allow-scripts', 1]], 1, true],
    ['no token at all', [], 1, false],
    ['another token', [['prepare', 'allow-scripts', 1]], 2, false],
    ['a token of another sandbox', [['prepare', 'allow-scripts allow-modals', 1]], 1, false],
    ['a token a later prepare replaced', [['prepare', 'allow-scripts', 1], ['prepare', 'allow-scripts', 2]], 1, false],
    ['the token that replaced another', [['prepare', 'allow-scripts', 1], ['prepare', 'allow-scripts', 2]], 2, true],
    ['a token a whole document spent', [['prepare', 'allow-scripts', 1], ['show', 'allow-scripts', 0]], 1, false],
  ] as const)('a show naming %s', async (_, before, token, runs) => {
    const bridge = startBridge()
    let generation = 0
    for (const [type, sandbox, n] of before) {
      if (type === 'prepare') await bridge.say({ type, sandbox, text: `<p>${n}</p>`, token: n })
      else await bridge.say({ type, generation: ++generation, sandbox, source: { text: '<p>whole</p>' } })
    }
    // The last loader says it is ready, and is handed what it is to hold, or run.
    const loader = bridge.frame()
    const handed: unknown[] = []
    if (loader) {
      loader.contentWindow!.postMessage = (message: unknown) => void handed.push(message)
      window.dispatchEvent(new MessageEvent('message', { data: 'quillpane-loader', source: loader.contentWindow }))
    }
    const earlier = handed.length
    await bridge.say({ type: 'show', generation: ++generation, sandbox: 'allow-scripts', source: { token } })
    expect(bridge.posts.filter((p) => p.type === 'resend')).toEqual(runs ? [] : [{ type: 'resend', token }])
    expect(handed.slice(earlier)).toEqual(runs ? [{ run: true }] : [])
    if (runs) expect(handed).toEqual([{ text: `<p>${token}</p>`, run: false }, { run: true }])
  })

  // A dialog holds the page's thread: once it wakes, the frame's next line can get here before the answers that
  // carry the host's word of the dialogs, which the host sent or queued before it closed each dialog.
  it.each([
    ['on their way when the later line comes', true],
    ['here before the later line', false],
  ])('sends no later line of the frame ahead of the dialogs\' lines %s', async (_, onTheirWay) => {
    const bridge = startBridge()
    await bridge.say({ type: 'show', generation: 5, sandbox: 'allow-scripts', source: { url: 'about:blank' } })
    const dialog = (at: number, kind: string) => ({ type: 'dialog', generation: 5, at, args: [kind, 'hi'] })
    // The first answers the open ask; the others wait in the host for the next one.
    bridge.send(dialog(1000.5, '[Alert]'))
    bridge.send(dialog(1001, '[Confirm]'), dialog(1001.5, '[Prompt]'))
    if (!onTheirWay) await vi.advanceTimersByTimeAsync(0)
    bridge.log('after', undefined, 1002)
    await vi.advanceTimersByTimeAsync(100)
    expect(bridge.batches().map(bridge.texts)).toEqual([['[Alert] hi', '[Confirm] hi', '[Prompt] hi', 'after']])
    // One ask stays open, and lines after that batch still go.
    await bridge.say({ type: 'taken' })
    bridge.log('later', undefined, 1100)
    await vi.advanceTimersByTimeAsync(100)
    await bridge.say({ type: 'taken' }, dialog(1200, '[Alert]'))
    await vi.advanceTimersByTimeAsync(100)
    expect(bridge.batches().map(bridge.texts)).toEqual([['[Alert] hi', '[Confirm] hi', '[Prompt] hi', 'after'], ['later'], ['[Alert] hi']])
  })
})
