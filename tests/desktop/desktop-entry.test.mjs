// The Debian package that cpack makes from this build. Its desktop entry and the program's window name each
// other: the entry is named after the application id (the window's Wayland app id) and its StartupWMClass is
// the window's X11 WM_CLASS, checked on the program it installs, in a real window under Xvfb. And it is a
// package that Debian's own checks and the software centres accept.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { buildDir, run, withDesktop } from './harness.mjs'

const APP_ID = 'com.tovrin.quillpane'

// The package, made once for the file's tests, and unpacked.
let work, deb, root
before(async () => {
  work = await mkdtemp(join(tmpdir(), 'qp-package-'))
  await run('cpack', ['-G', 'DEB', '-B', work, '--config', join(buildDir(), 'CPackConfig.cmake')], { timeout: 240000 })
  deb = join(work, (await readdir(work)).find((name) => name.endsWith('.deb')))
  root = join(work, 'root')
  await run('dpkg-deb', ['-x', deb, root])
})
after(() => work && rm(work, { recursive: true, force: true }))

// The [Desktop Entry] group's keys.
function entryKeys(text) {
  const lines = text.split('\n')
  assert.equal(lines[0], '[Desktop Entry]')
  return Object.fromEntries(lines.slice(1).filter((line) => line.includes('=')).map((line) => line.split(/=(.*)/s).slice(0, 2)))
}

test('the package installs the desktop entry under the application id, and the window carries that name', async () => {
  const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim()
  assert.equal(await field('Package'), 'tovrin-quillpane')
  // The user's pages need the colour emoji font for their emoji: recommended, so that the updater's
  // `dpkg -i` of this package over one without it still installs.
  const names = async (name) => (await field(name)).split(/,\s*/).map((dependency) => dependency.split(' ')[0])
  assert.ok((await names('Recommends')).includes('fonts-noto-color-emoji'), await field('Recommends'))
  const depends = await names('Depends')
  assert.ok(depends.includes('libwebkit2gtk-4.1-0') && !depends.includes('fonts-noto-color-emoji'), depends.join(', '))

  const files = (await run('dpkg-deb', ['-c', deb])).stdout
  const entries = [...files.matchAll(/\.\/usr\/share\/applications\/(\S+)/g)].map((m) => m[1])
  assert.deepEqual(entries, [`${APP_ID}.desktop`])

  const keys = entryKeys(await readFile(join(root, 'usr/share/applications', `${APP_ID}.desktop`), 'utf8'))
  assert.deepEqual(
    { Type: keys.Type, Name: keys.Name, Exec: keys.Exec, Icon: keys.Icon, StartupWMClass: keys.StartupWMClass },
    { Type: 'Application', Name: 'Tovrin Quillpane', Exec: 'tovrin-quillpane %F', Icon: APP_ID, StartupWMClass: APP_ID },
  )
  // The entry's icon, at the usual sizes of the icon theme and as its scalable source.
  for (const size of [16, 24, 32, 48, 64, 128, 256]) {
    const icon = `usr/share/icons/hicolor/${size}x${size}/apps/${keys.Icon}.png`
    assert.ok(files.includes(`./${icon}`), `${icon} is installed`)
    assert.match((await run('file', ['-b', join(root, icon)])).stdout, new RegExp(`^PNG image data, ${size} x ${size},`))
  }
  assert.ok(files.includes(`./usr/share/icons/hicolor/scalable/apps/${keys.Icon}.svg`), 'the scalable icon is installed')
  // The types it claims are the ones it opens: not text/plain, which every text file is a kind of.
  assert.deepEqual(keys.MimeType.split(';').filter(Boolean).sort(), [
    'application/javascript', 'application/x-javascript', 'text/css', 'text/html', 'text/javascript', 'text/markdown', 'text/x-markdown',
  ])

  // The installed program, under the name the package gives it.
  await withDesktop({}, async (t) => {
    t.start([], { program: join(root, 'usr/bin', keys.Exec.split(' ')[0]) })
    const win = await t.findWindow('Tovrin Quillpane', 60000)
    const wmClass = (await run('xprop', ['-id', win, 'WM_CLASS'], { env: t.env })).stdout
    assert.equal(wmClass.trim(), `WM_CLASS(STRING) = "${keys.StartupWMClass}", "${keys.StartupWMClass}"`)
  })
})

// Where a checker is not installed, its check is skipped with the reason.
async function checker(t, name) {
  try {
    await run('sh', ['-c', `command -v ${name}`])
    return true
  } catch {
    t.skip(`${name} is not installed`)
    return false
  }
}

test('lintian finds no error or warning in the package, and its program is stripped', async (t) => {
  const program = join(root, 'usr/bin/tovrin-quillpane')
  const { stdout: kind } = await run('file', ['-b', program])
  assert.match(kind.trim(), /, stripped$/, kind)
  if (!(await checker(t, 'lintian'))) return
  // lintian exits non-zero on errors only; every tag line is looked at here.
  const { stdout } = await run('lintian', ['--display-level', '>=warning', '--tag-display-limit', '0', deb], { timeout: 240000 }).catch((e) => e)
  const tags = stdout.split('\n').filter((line) => /^[EW]: /.test(line))
  assert.deepEqual(tags, [], stdout)
  // What a careful package carries: the copyright, the changelog and the manual page.
  const files = (await run('dpkg-deb', ['-c', deb])).stdout
  for (const path of ['usr/share/doc/tovrin-quillpane/copyright', 'usr/share/doc/tovrin-quillpane/changelog.gz', 'usr/share/man/man1/tovrin-quillpane.1.gz'])
    assert.ok(files.includes(`./${path}`), `${path} is in the package`)
})

test('the metainfo lets software centres list the program, and its desktop entry is valid', async (t) => {
  const metainfo = join(root, 'usr/share/metainfo', `${APP_ID}.metainfo.xml`)
  const xml = await readFile(metainfo, 'utf8')
  assert.match(xml, new RegExp(`<id>${APP_ID.replaceAll('.', '\\.')}</id>`))
  assert.match(xml, new RegExp(`<launchable type="desktop-id">${APP_ID.replaceAll('.', '\\.')}\\.desktop</launchable>`))
  // The release is this build's version, as the program and the package carry it.
  const { version } = JSON.parse(await readFile(new URL('../../frontend/package.json', import.meta.url), 'utf8'))
  assert.match(xml, new RegExp(`<release version="${version.replaceAll('.', '\\.')}" date="\\d{4}-\\d{2}-\\d{2}"`))
  if (await checker(t, 'appstreamcli')) {
    const result = await run('appstreamcli', ['validate', '--no-net', metainfo]).catch((e) => e)
    assert.equal(result.code ?? 0, 0, `${result.stdout}${result.stderr}`)
  }
  if (await checker(t, 'desktop-file-validate')) {
    const result = await run('desktop-file-validate', [join(root, 'usr/share/applications', `${APP_ID}.desktop`)]).catch((e) => e)
    assert.equal(result.code ?? 0, 0, `${result.stdout}${result.stderr}`)
    assert.doesNotMatch(result.stdout, /error:/, result.stdout)
  }
})
