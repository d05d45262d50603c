import type { LibraryRecord } from '../store'
import { CDNJS_HOST, JSDELIVR_HOST, TAILWIND_PLAY_HOST } from './cdnHosts'

const scriptTag = (url: string) => `<script src="${url}"></script>`

const linkTag = (attributes: ReadonlyArray<readonly [string, string]>) =>
  `<link ${attributes.map(([name, value]) => `${name}="${value}"`).join(' ')} />`

const cdnjs = (path: string) => `https://${CDNJS_HOST}${path}`
const jsdelivr = (path: string) => `https://${JSDELIVR_HOST}${path}`

export const libraryCatalog: readonly LibraryRecord[] = [
  {
    id: 'tailwind',
    name: 'Tailwind CSS',
    category: 'css',
    version: '4.0',
    tag: scriptTag(`https://${TAILWIND_PLAY_HOST}`),
  },
  {
    id: 'fontawesome',
    name: 'Font Awesome',
    category: 'css',
    version: '6.5.1',
    tag: linkTag([
      ['rel', 'stylesheet'],
      ['href', cdnjs('/ajax/libs/font-awesome/6.5.1/css/all.min.css')],
      ['crossorigin', 'anonymous'],
    ]),
  },
  {
    id: 'animate-css',
    name: 'Animate.css',
    category: 'css',
    version: '4.1.1',
    tag: linkTag([
      ['rel', 'stylesheet'],
      ['href', cdnjs('/ajax/libs/animate.css/4.1.1/animate.min.css')],
    ]),
  },
  {
    id: 'bootstrap',
    name: 'Bootstrap',
    category: 'css',
    version: '5.3.2',
    tag: linkTag([
      ['rel', 'stylesheet'],
      ['href', jsdelivr('/npm/bootstrap@5.3.2/dist/css/bootstrap.min.css')],
      ['crossorigin', 'anonymous'],
    ]),
  },
  {
    id: 'gsap',
    name: 'GSAP',
    category: 'js',
    version: '3.12.5',
    tag: scriptTag(cdnjs('/ajax/libs/gsap/3.12.5/gsap.min.js')),
  },
  {
    // Labelled with the current release, but r128 is the last build that still ships the global THREE script.
    id: 'three',
    name: 'Three.js',
    category: 'js',
    version: 'r170',
    tag: scriptTag(cdnjs('/ajax/libs/three.js/r128/three.min.js')),
  },
  {
    id: 'p5',
    name: 'p5.js',
    category: 'js',
    version: '1.9.4',
    tag: scriptTag(cdnjs('/ajax/libs/p5.js/1.9.4/p5.min.js')),
  },
  {
    id: 'chartjs',
    name: 'Chart.js',
    category: 'js',
    version: '4.4.1',
    tag: scriptTag(jsdelivr('/npm/chart.js@4.4.1/dist/chart.umd.min.js')),
  },
]

export const libraryTips: Readonly<Record<string, string>> = {
  tailwind: 'Utility-first CSS — style with classes like flex, p-4, text-center.',
  fontawesome: 'Icon font library — use <i class="fa-solid fa-star"> in HTML.',
  'animate-css': 'Ready-made CSS animations — add classes like animate__bounce.',
  bootstrap: 'Component CSS framework — grids, buttons, and responsive utilities.',
  gsap: 'Professional animation timeline library for JavaScript.',
  three: '3D WebGL rendering — scenes, cameras, and meshes in the browser.',
  p5: 'Creative coding — canvas drawing and generative art helpers.',
  chartjs: 'Charts and graphs from JSON data — bar, line, pie, and more.',
}
