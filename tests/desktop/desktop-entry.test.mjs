// The Debian package's desktop entry and the program's window name each other: the entry is named after the
// application id (the window's Wayland app id) and its StartupWMClass is the window's X11 WM_CLASS. Checked on
// the package that cpack makes from this build, and on the program it installs, in a real window under Xvfb.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { buildDir, desktop } from './harness.mjs'

const run = promisify(execFile)
const APP_ID = 'com.tovrin.quillpane'

// The [Desktop Entry] group's keys.
function entryKeys(text) {
  const lines = text.split('\n')
  assert.equal(lines[0], '[Desktop Entry]')
  return Object.fromEntries(lines.slice(1).filter((line) => line.includes('=')).map((line) => line.split(/=(.*)/s).slice(0, 2)))
}

test('the package installs the desktop entry under the application id, and the window carries that name', async () => {
  const work = await mkdtemp(join(tmpdir(), 'qp-package-'))
  let t
  try {
    await run('cpack', ['-G', 'DEB', '-B', work, '--config', join(buildDir(), 'CPackConfig.cmake')], { timeout: 240000 })
    const deb = join(work, (await readdir(work)).find((name) => name.endsWith('.deb')))
    const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim()
    assert.equal(await field('Package'), 'tovrin-quillpane')
    // The chrome's symbols need the colour emoji font: recommended, so that the updater's `dpkg -i` of this
    // package over one without it still installs.
    const names = async (name) => (await field(name)).split(/,\s*/).map((dependency) => dependency.split(' ')[0])
    assert.ok((await names('Recommends')).includes('fonts-noto-color-emoji'), await field('Recommends'))
    const depends = await names('Depends')
    assert.ok(depends.includes('libwebkit2gtk-4.1-0') && !depends.includes('fonts-noto-color-emoji'), depends.join(', '))

    const files = (await run('dpkg-deb', ['-c', deb])).stdout
    const entries = [...files.matchAll(/\.\/usr\/share\/applications\/(\S+)/g)].map((m) => m[1])
    assert.deepEqual(entries, [`${APP_ID}.desktop`])

    const root = join(work, 'root')
    await run('dpkg-deb', ['-x', deb, root])
    const keys = entryKeys(await readFile(join(root, 'usr/share/applications', `${APP_ID}.desktop`), 'utf8'))
    assert.deepEqual(
      { Type: keys.Type, Name: keys.Name, Exec: keys.Exec, Icon: keys.Icon, StartupWMClass: keys.StartupWMClass },
      { Type: 'Application', Name: 'Tovrin Quillpane', Exec: 'tovrin-quillpane %F', Icon: 'tovrin-quillpane', StartupWMClass: APP_ID },
    )
    assert.ok(files.includes('./usr/share/icons/hicolor/128x128/apps/tovrin-quillpane.png'), 'the entry\'s icon is installed')

    // The installed program, under the name the package gives it.
    t = await desktop()
    t.start([], { program: join(root, 'usr/bin', keys.Exec.split(' ')[0]) })
    const win = await t.findWindow('Tovrin Quillpane', 60000)
    const wmClass = (await run('xprop', ['-id', win, 'WM_CLASS'], { env: t.env })).stdout
    assert.equal(wmClass.trim(), `WM_CLASS(STRING) = "${keys.StartupWMClass}", "${keys.StartupWMClass}"`)
  } finally {
    await t?.close()
    await rm(work, { recursive: true, force: true })
  }
})
