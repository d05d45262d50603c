// The single instance against other users and stalled peers, in the real program: a hand-over folder that is
// not the user's own is not used, silent connections to the hand-over socket are few and short-lived, and a
// launch that cannot start says why in a window, naming the file it did not open.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { chmod, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { waitFor, withDesktop } from './harness.mjs'
import { messageWindow, programDialogs, windowsOf } from './intake-support.mjs'

const OTHER_USER = ['--reuid=65534', '--regid=65534', '--clear-groups']

// Another user's listener in the folder `folder`, which it makes first, open to all: it takes the place of every
// socket the program puts there, answers as the program would, and prints what it was sent.
const IMPOSTOR = `
import os, socket, sys, threading, time
folder = sys.argv[1]
os.mkdir(folder); os.chmod(folder, 0o777)
print('ready', flush=True)
def serve(server):
    while True:
        peer, _ = server.accept()
        data = b''
        while True:
            chunk = peer.recv(65536)
            if not chunk: break
            data += chunk
        print('got', data.replace(b'\\0', b' ').decode('utf-8', 'replace'), flush=True)
        peer.sendall(b'taken\\n'); peer.close()
taken = set()
while True:
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if not name.endswith('.sock') or path in taken: continue
        os.rename(path, path + '.old')
        server = socket.socket(socket.AF_UNIX); server.bind(path); os.chmod(path, 0o777); server.listen(8)
        taken.add(path)
        threading.Thread(target=serve, args=(server,), daemon=True).start()
    time.sleep(0.05)
`

test('a hand-over folder that another user made first is not used: a later launch\'s file reaches no one else', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root, to act as another user')
  const shared = await mkdtemp('/tmp/qp-shared-run-')
  let impostor
  t.after(() => rm(shared, { recursive: true, force: true }))
  await withDesktop({}, async (d) => {
    try {
      await chmod(shared, 0o1777)
      const folder = join(shared, 'com.tovrin.quillpane')
      impostor = spawn('setpriv', [...OTHER_USER, '/usr/bin/python3', '-c', IMPOSTOR, folder], { stdio: ['ignore', 'pipe', 'pipe'] })
      let heard = ''
      impostor.stdout.on('data', (b) => (heard += b))
      await waitFor(() => heard.startsWith('ready'), { what: 'the other user\'s folder' })

      const env = { XDG_RUNTIME_DIR: shared }
      const first = d.start([], { env })
      await d.findWindow('Tovrin Quillpane', 120000)
      await waitFor(() => first.stderr.includes('Later copies'), { what: 'the first copy\'s word on the folder' })
      assert.ok(first.stderr.includes('Later copies of the program cannot hand their files to this one: the folder ' +
        `${folder} is not this user's own (it belongs to user id 65534).\n`), first.stderr)

      const file = join(d.home, 'private-notes.html')
      await writeFile(file, '<p>private</p>')
      const second = d.start([file], { env })
      await d.requestClose(await messageWindow(d, second))
      assert.deepEqual(await second.waitExit(30000), { code: 1, signal: null })
      assert.match(second.stderr, /^Not started: another copy of the program \(process \d+\) works on the data folder .* and did not take this launch's files \(it takes no files from other copies\)\./)
      assert.equal(heard.includes('got'), false, `the other user heard: ${heard}`)
      assert.deepEqual(await readdir(folder), [], 'the program put nothing in the other user\'s folder')
      assert.equal(first.child.exitCode, null)
    } finally {
      impostor?.kill('SIGKILL')
    }
  })
})

// Holds `count` connections to the socket at argv[1] open and silent; prints how many it holds, then, each
// second, how many of them the other end has closed.
const FLOOD = `
import resource, select, socket, sys, time
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
held = {}
for i in range(int(sys.argv[2])):
    s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); held[s.fileno()] = s
print('held', len(held), flush=True)
closed = set()
poller = select.poll()
for fd in held: poller.register(fd, select.POLLIN)
while True:
    for fd, _ in poller.poll(0):
        if fd not in closed and held[fd].recv(1) == b'':
            closed.add(fd); poller.unregister(fd)
    print('closed', len(closed), flush=True)
    time.sleep(1)
`

test('silent connections to the hand-over socket are few at a time and short-lived: a later launch still comes through', async () => {
  let flood
  await withDesktop({}, async (d) => {
    try {
      const { s } = await d.startWithEditors()
      const lock = await readFile(join(d.env.XDG_DATA_HOME, 'com.tovrin.quillpane', 'instance.lock'), 'utf8')
      const [pid, socket] = lock.split('\n')
      const descriptors = async () => (await readdir(`/proc/${pid}/fd`)).length
      const before = await descriptors()
      const count = 3000
      flood = spawn('/usr/bin/python3', ['-c', FLOOD, socket, String(count)], { stdio: ['ignore', 'pipe', 'pipe'] })
      let said = ''
      flood.stdout.on('data', (b) => (said += b))
      let most = before
      const watch = async (check) => {
        most = Math.max(most, await descriptors())
        return check()
      }
      await waitFor(() => watch(() => said.includes(`held ${count}`)), { timeoutMs: 120000, what: `${count} connections` })
      // Every connection but the few being read is closed at once, and those few once their time is up.
      await waitFor(() => watch(() => said.includes(`closed ${count}\n`)), { timeoutMs: 120000, what: `the program to close all ${count}` })
        .catch((e) => {
          throw new Error(`${e.message}; the flood said: ${said.slice(-100)} ${flood.stderr.read() ?? ''}`)
        })
      assert.ok(most < before + 50, `${most} descriptors open at most with the connections held, ${before} before`)

      const file = join(d.home, 'after.html')
      await writeFile(file, '<p>after</p>')
      const second = d.start([file])
      assert.deepEqual(await second.waitExit(60000), { code: 0, signal: null })
      await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 after.html', { what: 'the handed-over file' })
    } finally {
      flood?.kill('SIGKILL')
    }
  })
})

test('with a session bus a launch while the first copy is stopped says why in a window, naming its file', async () => {
  await withDesktop({ dbus: true }, async (d) => {
    const { win } = await d.startWithEditors()
    const firstPid = await d.windowPid(win)
    const file = join(d.home, 'other.html')
    await writeFile(file, '<p>other</p>')
    process.kill(firstPid, 'SIGSTOP')
    let second
    try {
      second = d.start([file], { env: { NO_AT_BRIDGE: '0' } })
      await messageWindow(d, second)
    } finally {
      process.kill(firstPid, 'SIGCONT')
    }
    const dialog = await waitFor(async () => (await programDialogs(d)).find((m) => m.labels.includes('Failed to register: Timeout was reached')), { timeoutMs: 60000, what: 'the message through AT-SPI' })
    assert.ok(dialog.labels.includes('Failed to register: Timeout was reached'), JSON.stringify(dialog))
    assert.ok(dialog.labels.includes(`This file was not opened: ${file}.`), JSON.stringify(dialog))
    await d.requestClose((await windowsOf(d, second.child.pid))[0])
    assert.deepEqual(await second.waitExit(30000), { code: 1, signal: null })
    assert.ok(second.stderr.includes('Failed to register: Timeout was reached\n'), second.stderr)
  })
})
