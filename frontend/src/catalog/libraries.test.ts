import { describe, expect, it } from 'vitest'
import { libraryCatalog, libraryTips } from './libraries'

describe('libraryCatalog', () => {
  it('holds the eight libraries in menu order with their display fields', () => {
    expect(libraryCatalog.map(({ id, name, category, version }) => [id, name, category, version])).toEqual([
      ['tailwind', 'Tailwind CSS', 'css', '4.0'],
      ['fontawesome', 'Font Awesome', 'css', '6.5.1'],
      ['animate-css', 'Animate.css', 'css', '4.1.1'],
      ['bootstrap', 'Bootstrap', 'css', '5.3.2'],
      ['gsap', 'GSAP', 'js', '3.12.5'],
      ['three', 'Three.js', 'js', 'r170'],
      ['p5', 'p5.js', 'js', '1.9.4'],
      ['chartjs', 'Chart.js', 'js', '4.4.1'],
    ])
  })

  it.each([
    ['tailwind', '<script src="https://cdn.tailwindcss.com"></script>'],
    [
      'fontawesome',
      '<link rel="stylesheet" href="https://cdnjs.cloudflare.com/ajax/libs/font-awesome/6.5.1/css/all.min.css" crossorigin="anonymous" />',
    ],
    ['animate-css', '<link rel="stylesheet" href="https://cdnjs.cloudflare.com/ajax/libs/animate.css/4.1.1/animate.min.css" />'],
    [
      'bootstrap',
      '<link rel="stylesheet" href="https://cdn.jsdelivr.net/npm/bootstrap@5.3.2/dist/css/bootstrap.min.css" crossorigin="anonymous" />',
    ],
    ['gsap', '<script src="https://cdnjs.cloudflare.com/ajax/libs/gsap/3.12.5/gsap.min.js"></script>'],
    ['three', '<script src="https://cdnjs.cloudflare.com/ajax/libs/three.js/r128/three.min.js"></script>'],
    ['p5', '<script src="https://cdnjs.cloudflare.com/ajax/libs/p5.js/1.9.4/p5.min.js"></script>'],
    ['chartjs', '<script src="https://cdn.jsdelivr.net/npm/chart.js@4.4.1/dist/chart.umd.min.js"></script>'],
  ])('%s tag is exactly the one-line element', (id, tag) => {
    expect(libraryCatalog.find((l) => l.id === id)!.tag).toBe(tag)
  })

  it('has one tooltip per library, with em dashes between blanks', () => {
    expect(Object.keys(libraryTips)).toEqual(libraryCatalog.map((l) => l.id))
    expect(libraryTips.fontawesome).toBe('Icon font library — use <i class="fa-solid fa-star"> in HTML.')
    for (const text of Object.values(libraryTips)) expect(text).not.toMatch(/[^ ]—|—[^ ]|--/)
  })
})
