// The download landing page of the browser edition, as a visitor sees it in Chromium.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { serve, launch } from './harness.mjs'

// One server and one browser for the file; each test loads the page afresh at the default viewport.
let server
let browser
before(async () => { server = await serve(); browser = await launch() })
after(async () => { await browser?.close(); await server?.close() })

async function openLanding() {
  await browser.page.setViewportSize({ width: 1400, height: 900 })
  // The pointer stays where an earlier test clicked; keep it off the page's hover styles.
  await browser.page.mouse.move(0, 0)
  const response = await browser.page.goto(`${server.url}get/index.html`)
  assert.equal(response.status(), 200)
  return { server, page: browser.page }
}

const normalized = (text) => text.replace(/\s+/g, ' ').trim()

test('the landing page head: language, title, description, viewport and its icon', async () => {
  const { server, page } = await openLanding()
  const head = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    charset: document.characterSet,
    title: document.title,
    description: document.querySelector('meta[name=description]')?.content,
    viewport: document.querySelector('meta[name=viewport]')?.content,
    icon: [...document.querySelectorAll('link[rel=icon]')].map((l) => [l.getAttribute('href'), l.type, l.href]),
    scripts: document.scripts.length,
    styles: document.querySelectorAll('style').length,
  }))
  assert.deepEqual(
    { ...head, icon: head.icon.map(([href, type]) => [href, type]) },
    {
      lang: 'en',
      charset: 'UTF-8',
      title: 'Get Tovrin Quillpane · Tovrin Studio',
      description: 'Download Tovrin Quillpane beta or use it in your browser — live HTML, CSS & JavaScript editor by Tovrin Studio.',
      viewport: 'width=device-width, initial-scale=1.0',
      icon: [['../favicon.svg', 'image/svg+xml']],
      scripts: 0,
      styles: 1,
    },
  )
  // The relative icon address reaches the served favicon wherever the front end's folder lives.
  assert.equal(head.icon[0][2], `${server.url}favicon.svg`)
  const favicon = await fetch(head.icon[0][2])
  assert.equal(favicon.status, 200)
  assert.match(await favicon.text(), /^<svg[^>]*viewBox="0 0 32 32"/)
})

test('the landing page texts, top to bottom', async () => {
  const { page } = await openLanding()
  const texts = await page.evaluate(() => {
    const main = document.querySelector('main')
    const text = (el) => el?.textContent ?? null
    return {
      logo: [text(main.querySelector('.logo')), main.querySelector('.logo')?.getAttribute('aria-hidden')],
      badge: [text(main.querySelector('.badge')), main.querySelector('.badge')?.innerText],
      heading: text(main.querySelector('h1')),
      subtitle: text(main.querySelector('.subtitle')),
      version: text(main.querySelector('.version')),
      cards: [...main.querySelectorAll('.card')].map((card) => [...card.children].map(text)),
      downloadsHeading: text(main.querySelector('.downloads h2')),
      rows: [...main.querySelectorAll('.downloads li a')].map((a) => [...a.children].map(text)),
      notes: [...main.querySelectorAll('.note')].map(text),
      bold: [...main.querySelectorAll('.note strong')].map(text),
      code: text(main.querySelector('.note code')),
      footer: text(document.querySelector('footer')),
    }
  })
  const n = normalized
  assert.deepEqual(texts.logo, ['QP', 'true'])
  assert.deepEqual(texts.badge, ['Public Beta', 'PUBLIC BETA'])
  assert.equal(texts.heading, 'Tovrin Quillpane')
  assert.equal(n(texts.subtitle),
    'Live HTML, CSS & JavaScript editor with instant preview. Use it in your browser or install the desktop app.')
  assert.equal(texts.version, 'Version 0.1.0-beta.6')
  assert.deepEqual(texts.cards.map((card) => card.map(n)), [
    ['Use in browser', 'No install required. Works on desktop and tablet browsers.', 'Open Quillpane'],
    ['Report feedback', 'Found a bug or have ideas? We read every report during beta.', 'Send feedback'],
  ])
  assert.equal(texts.downloadsHeading, 'Download desktop (beta)')
  assert.deepEqual(texts.rows, [
    ['v0.1.0-beta.6 (latest)', 'Linux · Windows · macOS'],
    ['All GitHub Releases', 'Archive'],
    ['Latest test builds', 'Actions → Artifacts'],
  ])
  assert.deepEqual(texts.notes.map(n), [
    'Linux tip: On Wayland/KDE, if the window is blank, launch with GDK_BACKEND=x11 WEBKIT_DISABLE_DMABUF_RENDERER=1 ' +
      'tovrin-quillpane. Prefer the .rpm on Fedora/Nobara. Read the Beta 6 ship post for details.',
    'Beta notice: Features and file formats may change. Save important work locally and use Export ZIP or desktop ' +
      'Save regularly. Fedora/Nobara users: install the .rpm or AppImage (not .deb).',
  ])
  assert.deepEqual(texts.bold, ['Linux tip:', '.rpm', 'Beta notice:', 'Export ZIP', 'Save', '.rpm', 'AppImage'])
  assert.equal(texts.code, 'GDK_BACKEND=x11 WEBKIT_DISABLE_DMABUF_RENDERER=1 tovrin-quillpane')
  assert.equal(n(texts.footer), 'Built with ❤️ by Tovrin Studio 🦙')
})

test('the landing page links: addresses, targets and relations', async () => {
  const { page } = await openLanding()
  // Keyed by the link's label: its first span in a download row, else its whole text.
  const links = Object.fromEntries(await page.evaluate(() =>
    [...document.querySelectorAll('a')].map((a) => [
      (a.querySelector('span') ?? a).textContent.replace(/\s+/g, ' ').trim(),
      { href: a.getAttribute('href'), target: a.getAttribute('target'), rel: a.getAttribute('rel') },
    ])))
  const inPlace = (href) => ({ href, target: null, rel: null })
  const newTab = (href) => ({ href, target: '_blank', rel: 'noopener noreferrer' })

  // The maker's addresses are build settings: check their form, and that every link uses the same ones.
  const repository = links['All GitHub Releases']?.href.replace(/\/releases$/, '')
  assert.match(repository ?? '', /^https:\/\/github\.com\/[\w.-]+\/[\w.-]+$/)
  const email = /^mailto:([^?]+)\?/.exec(links['Send feedback']?.href ?? '')?.[1]
  assert.match(email ?? '', /^[^@\s%]+@[^@\s%]+\.[a-z]+$/)
  const pagesSite = links['Beta 6 ship post']?.href.replace(/\/tovrin-quillpane\/blog\/.*$/, '')
  assert.match(pagesSite ?? '', /^https:\/\/[^/%\s]+$/)
  const publisher = links['Tovrin Studio']?.href
  assert.match(publisher ?? '', /^https:\/\/[^%\s]+$/)

  assert.deepEqual(links, {
    'Open Quillpane': inPlace('../'),
    'Send feedback': inPlace(`mailto:${email}?subject=Quillpane%20Beta%20Feedback`),
    'v0.1.0-beta.6 (latest)': newTab(`${repository}/releases/tag/v0.1.0-beta.6`),
    'All GitHub Releases': newTab(`${repository}/releases`),
    'Latest test builds': newTab(`${repository}/actions/workflows/build-test.yml`),
    'Beta 6 ship post': inPlace(`${pagesSite}/tovrin-quillpane/blog/2026-06-23-shipping-linux-beta.html`),
    'Tovrin Studio': newTab(publisher),
  })
})

test('"Open Quillpane" leads in place to the browser edition in the folder above', async () => {
  const { server, page } = await openLanding()
  await Promise.all([page.waitForURL(server.url), page.click('text=Open Quillpane')])
  assert.equal(page.url(), server.url)
  assert.equal(await page.title(), 'Tovrin Quillpane')
  assert.equal(await page.locator('link[rel=icon]').getAttribute('href'), '/icon.png')
})

test('the cards stack below 560px and stand side by side in equal columns from 560px', async () => {
  const { page } = await openLanding()
  const cards = async (width) => {
    await page.setViewportSize({ width, height: 900 })
    return page.$$eval('.card', (els) => els.map((el) => el.getBoundingClientRect().toJSON()))
  }
  for (const width of [375, 559]) {
    const [first, second] = await cards(width)
    assert.ok(second.top >= first.bottom, `stacked at ${width}px`)
    assert.equal(first.left, second.left)
  }
  for (const width of [560, 1280]) {
    const [first, second] = await cards(width)
    assert.equal(first.top, second.top, `side by side at ${width}px`)
    assert.ok(second.left >= first.right)
    assert.ok(Math.abs(first.width - second.width) < 0.5)
  }
  // The column never grows past 720px.
  const column = await page.$eval('main', (el) => el.getBoundingClientRect().width)
  assert.equal(column, 720)
})

test('the landing page look: palette, glow, badge and the two style attributes of a static host', async () => {
  const { page } = await openLanding()
  const look = await page.evaluate(() => {
    const css = (el, pseudo) => getComputedStyle(el, pseudo)
    const body = css(document.body)
    const glow = css(document.body, '::before')
    const [firstNote, secondNote] = document.querySelectorAll('.note')
    return {
      bg: body.backgroundColor,
      text: body.color,
      font: body.fontFamily,
      lineHeight: Number.parseFloat(body.lineHeight) / Number.parseFloat(body.fontSize),
      glow: [glow.position, glow.pointerEvents, glow.backgroundImage.match(/radial-gradient/g)?.length],
      primary: css(document.querySelector('.btn-primary')).backgroundColor,
      badge: css(document.querySelector('.badge')).color,
      blogLink: css(document.querySelector('.note a')).color,
      notesTop: [css(firstNote).marginTop, css(secondNote).marginTop],
    }
  })
  assert.equal(look.bg, 'rgb(13, 17, 23)')
  assert.equal(look.text, 'rgb(245, 245, 245)')
  assert.match(look.font, /^system-ui, -apple-system, BlinkMacSystemFont, "?Segoe UI"?, sans-serif$/)
  assert.equal(look.lineHeight, 1.5)
  assert.deepEqual(look.glow, ['fixed', 'none', 2])
  assert.equal(look.primary, 'rgb(99, 102, 241)')
  assert.equal(look.badge, 'rgb(251, 191, 36)')
  assert.equal(look.blogLink, 'rgb(129, 140, 248)')
  assert.deepEqual(look.notesTop, ['32px', '16px'])
})
