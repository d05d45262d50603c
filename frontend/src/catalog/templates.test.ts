import { describe, expect, it, vi } from 'vitest'
import { libraryCatalog } from './libraries'
import { templateCatalog } from './templates'

// The suite runs in parallel on busy machines, where a first render or parse can take seconds.
vi.setConfig({ testTimeout: 30_000 })

const lineCount = (text: string) => (text === '' ? 0 : text.split('\n').length)

describe('templateCatalog', () => {
  it('lists the six templates in menu order', () => {
    expect(templateCatalog.map((t) => [t.id, t.name, t.description])).toEqual([
      ['blank', 'Blank', 'Empty canvas'],
      ['landing', 'Landing Page', 'Hero section with CTA'],
      ['canvas', 'Canvas Animation', 'Animated particles on HTML5 Canvas'],
      ['grid-gallery', 'CSS Grid Gallery', 'Responsive image grid layout'],
      ['form-validation', 'Form + Validation', 'Styled form with JS validation'],
      ['threejs', 'Three.js Scene', 'Rotating cube with lighting'],
    ])
  })

  // [id, html lines, css lines, js lines]
  const lineCounts: ReadonlyArray<readonly [string, number, number, number]> = [
    ['blank', 0, 0, 0],
    ['landing', 18, 78, 3],
    ['canvas', 1, 3, 56],
    ['grid-gallery', 32, 36, 6],
    ['form-validation', 21, 68, 32],
    ['threejs', 1, 3, 38],
  ]
  it.each(lineCounts)('%s has %i / %i / %i lines of HTML / CSS / JS', (id, html, css, js) => {
    const template = templateCatalog.find((t) => t.id === id)!
    expect([lineCount(template.html), lineCount(template.css), lineCount(template.js)]).toEqual([html, css, js])
  })

  it.each(templateCatalog.map((t) => [t.id, t] as const))('%s: no text ends with a line feed, indents are two blanks', (_id, t) => {
    for (const text of [t.html, t.css, t.js]) {
      expect(text.endsWith('\n')).toBe(false)
      for (const line of text.split('\n')) {
        const indent = line.length - line.trimStart().length
        expect(indent % 2).toBe(0)
        expect(line).not.toMatch(/\t|\s$/)
      }
    }
  })

  it.each(templateCatalog.map((t) => [t.id, t.js] as const))('%s script parses', (_id, js) => {
    expect(() => new Function(js)).not.toThrow()
  })

  it('gives only the Three.js scene a library, a copy equal to the catalogue record', () => {
    const three = libraryCatalog.find((l) => l.id === 'three')!
    for (const t of templateCatalog) {
      if (t.id === 'threejs') {
        expect(t.libraries).toEqual([three])
        expect(t.libraries[0]).not.toBe(three)
      } else expect(t.libraries).toEqual([])
    }
  })

  it('quotes the short texts exactly', () => {
    const byId = Object.fromEntries(templateCatalog.map((t) => [t.id, t]))
    expect(byId.canvas.html).toBe('<canvas id="canvas"></canvas>')
    expect(byId.canvas.css).toBe('* { margin: 0; padding: 0; }\nbody { overflow: hidden; background: #000; }\ncanvas { display: block; }')
    expect(byId.threejs.html).toBe('<div id="three-container"></div>')
    expect(byId.threejs.css).toBe(
      '* { margin: 0; padding: 0; }\nbody { overflow: hidden; background: #000; }\n#three-container { width: 100vw; height: 100vh; }',
    )
    expect(byId.landing.js).toBe(
      "document.querySelector('.btn-primary').addEventListener('click', () => {\n  alert('Starting your free trial!');\n});",
    )
    expect(byId['grid-gallery'].js.split('\n')).toEqual([
      "document.querySelectorAll('.card').forEach(card => {",
      "  card.addEventListener('click', () => {",
      "    card.style.outline = '2px solid #818cf8';",
      "    setTimeout(() => card.style.outline = '', 1000);",
      '  });',
      '});',
    ])
  })

  it('gallery cards carry their gradients, titles and extra classes in order', () => {
    const doc = new DOMParser().parseFromString(templateCatalog.find((t) => t.id === 'grid-gallery')!.html, 'text/html')
    const cards = [...doc.querySelectorAll('.gallery > .card')]
    expect(cards.map((c) => [c.className, c.querySelector('h3')!.textContent])).toEqual([
      ['card card-wide', 'Featured Project'],
      ['card', 'Photography'],
      ['card', 'Illustration'],
      ['card card-tall', 'Branding'],
      ['card', 'Motion'],
      ['card', 'Print'],
    ])
    expect(cards[0].querySelector('.card-img')!.getAttribute('style')).toBe('background: linear-gradient(135deg, #667eea, #764ba2)')
  })
})

describe('form-validation template in a page', () => {
  const template = templateCatalog.find((t) => t.id === 'form-validation')!

  function mountForm() {
    document.body.innerHTML = template.html
    const logged: unknown[][] = []
    const console = { log: (...args: unknown[]) => logged.push(args) }
    new Function('console', template.js)(console)
    const field = (id: string) => document.getElementById(id) as HTMLInputElement
    const submit = (name: string, email: string, password: string) => {
      field('name').value = name
      field('email').value = email
      field('password').value = password
      document.getElementById('signup-form')!.dispatchEvent(new Event('submit', { cancelable: true }))
    }
    const state = (id: string) => [field(id).className, document.getElementById(`${id}-error`)!.textContent]
    return { submit, state, logged }
  }

  it('checks every field even after an earlier one fails', () => {
    const { submit, state, logged } = mountForm()
    submit(' a ', 'no-at-sign', 'short')
    expect(state('name')).toEqual(['invalid', 'Name must be at least 2 characters'])
    expect(state('email')).toEqual(['invalid', 'Enter a valid email'])
    expect(state('password')).toEqual(['invalid', 'Password must be at least 8 characters'])
    expect(logged).toEqual([])
  })

  it.each([
    ['a@b.c', true],
    ['jane@example.com', true],
    ['a b@c.d', false],
    ['a@b', false],
    ['@b.c', false],
    ['a@@b.c', false],
  ])('e-mail %s passes: %s', (email, ok) => {
    const { submit, state } = mountForm()
    submit('Jane', email, '12345678')
    expect(state('email')[0]).toBe(ok ? 'valid' : 'invalid')
  })

  it('logs the name and e-mail once all pass, and clears earlier errors', () => {
    const { submit, state, logged } = mountForm()
    submit('J', 'jane@example.com', '12345678')
    submit('Jane Doe', 'jane@example.com', '12345678')
    expect(state('name')).toEqual(['valid', ''])
    expect(logged).toEqual([['Form submitted:', { name: 'Jane Doe', email: 'jane@example.com' }]])
  })
})
