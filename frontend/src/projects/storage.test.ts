import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  LEGACY_CACHE_KEY,
  MAX_PROJECTS,
  PROJECTS_INDEX_KEY,
  PROJECT_KEY_PREFIX,
  createProject,
  deleteProject,
  fullRecord,
  generateProjectId,
  loadProjectData,
  loadProjectsIndex,
  migrateLegacyCache,
  recordContent,
  renameProject,
  saveProjectData,
  shortRecord,
  touchProject,
  type ProjectRecord,
} from './storage'

const lib = { id: 'gsap', name: 'GSAP', category: 'js' as const, version: '3', tag: '<script src="g.js"></script>' }
const record: ProjectRecord = { htmlCode: '<p>h</p>', cssCode: 'c', jsCode: 'j', activeLibraries: [lib] }
const index = (...ids: string[]) => ids.map((id, i) => ({ id, name: `P${i}`, updatedAt: i }))
const writeIndex = (value: unknown) => localStorage.setItem(PROJECTS_INDEX_KEY, JSON.stringify(value))

beforeEach(() => localStorage.clear())
afterEach(() => vi.restoreAllMocks())

describe('reads fall back on malformed values', () => {
  it.each([
    ['missing', null],
    ['empty', ''],
    ['not JSON', '[{"id":'],
    ['an object', '{"id":"a","name":"A"}'],
    ['a number', '5'],
    ['null', 'null'],
  ])('an index that is %s reads as empty', (_case, raw) => {
    if (raw !== null) localStorage.setItem(PROJECTS_INDEX_KEY, raw)
    expect(loadProjectsIndex()).toEqual([])
  })

  it('drops index entries that cannot name a project and keeps extra keys of the rest', () => {
    writeIndex([null, 3, { id: 7, name: 'x' }, { name: 'no id' }, { id: 'a', name: 'A', updatedAt: 1, color: 'red' }])
    expect(loadProjectsIndex()).toEqual([{ id: 'a', name: 'A', updatedAt: 1, color: 'red' }])
  })

  it.each([
    ['missing', null],
    ['empty', ''],
    ['not JSON', '{"htmlCode":'],
    ['an array', '[1,2]'],
    ['a string', '"text"'],
  ])('a record that is %s reads as null', (_case, raw) => {
    if (raw !== null) localStorage.setItem(PROJECT_KEY_PREFIX + 'p', raw)
    expect(loadProjectData('p')).toBeNull()
  })

  it('reads as empty when the storage itself throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError')
    })
    expect(loadProjectsIndex()).toEqual([])
    expect(loadProjectData('p')).toBeNull()
  })

  it('gives the editors empty texts, no libraries and no fonts for wrongly typed fields', () => {
    expect(recordContent({ htmlCode: 5, activeLibraries: 'x', fontPairingId: 3 } as unknown as ProjectRecord)).toEqual({
      htmlCode: '', cssCode: '', jsCode: '', activeLibraries: [], fontPairingId: null, customHeadingFont: null, customBodyFont: null,
    })
  })
})

describe('record forms', () => {
  it('writes the full form with seven keys in order, absent fonts as null', () => {
    saveProjectData('p', fullRecord({ ...record, customBodyFont: 'Lora', extra: 1 } as ProjectRecord))
    const text = localStorage.getItem(PROJECT_KEY_PREFIX + 'p')!
    expect(Object.keys(JSON.parse(text))).toEqual([
      'htmlCode', 'cssCode', 'jsCode', 'activeLibraries', 'fontPairingId', 'customHeadingFont', 'customBodyFont',
    ])
    expect(JSON.parse(text)).toMatchObject({ fontPairingId: null, customHeadingFont: null, customBodyFont: 'Lora' })
  })

  it('writes the short form with the texts and libraries only', () => {
    saveProjectData('p', shortRecord({ ...record, fontPairingId: 'classic' }))
    expect(Object.keys(JSON.parse(localStorage.getItem(PROJECT_KEY_PREFIX + 'p')!))).toEqual([
      'htmlCode', 'cssCode', 'jsCode', 'activeLibraries',
    ])
  })

  it('lets a full storage reach the caller', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    expect(() => saveProjectData('p', record)).toThrow('full')
  })
})

describe('project index operations', () => {
  it('creates a project at the end with an empty short-form record', () => {
    writeIndex(index('a'))
    const { meta, projects } = createProject('Untitled')
    expect(projects.map((p) => p.id)).toEqual(['a', meta.id])
    expect(meta.name).toBe('Untitled')
    expect(loadProjectsIndex()).toEqual(projects)
    expect(JSON.parse(localStorage.getItem(PROJECT_KEY_PREFIX + meta.id)!)).toEqual({
      htmlCode: '', cssCode: '', jsCode: '', activeLibraries: [],
    })
  })

  it.each([MAX_PROJECTS, MAX_PROJECTS + 2])('refuses a new project when the stored index holds %i, writing nothing', (count) => {
    const ids = Array.from({ length: count }, (_, i) => `p${i}`)
    writeIndex(index(...ids))
    const before = { ...localStorage }
    expect(() => createProject('Untitled')).toThrow('Maximum of 10 projects reached')
    expect({ ...localStorage }).toEqual(before)
  })

  it('allows the tenth project', () => {
    writeIndex(index(...Array.from({ length: MAX_PROJECTS - 1 }, (_, i) => `p${i}`)))
    expect(createProject('Untitled').projects).toHaveLength(MAX_PROJECTS)
  })

  it('deletes the entry and its record only', () => {
    writeIndex(index('a', 'b'))
    saveProjectData('a', record)
    saveProjectData('b', record)
    expect(deleteProject('a').map((p) => p.id)).toEqual(['b'])
    expect(loadProjectData('a')).toBeNull()
    expect(loadProjectData('b')).toEqual(record)
  })

  it('renames and touches one entry, keeping its other keys and the order', () => {
    vi.spyOn(Date, 'now').mockReturnValue(5000)
    writeIndex([{ id: 'a', name: 'A', updatedAt: 1, pinned: true }, { id: 'b', name: 'B', updatedAt: 2 }])
    expect(renameProject('a', 'New')).toEqual([
      { id: 'a', name: 'New', updatedAt: 5000, pinned: true },
      { id: 'b', name: 'B', updatedAt: 2 },
    ])
    expect(touchProject('b')[1]).toEqual({ id: 'b', name: 'B', updatedAt: 5000 })
    expect(loadProjectsIndex()[0]).toEqual({ id: 'a', name: 'New', updatedAt: 5000, pinned: true })
  })

  it('writes the list back unchanged for an unknown id', () => {
    writeIndex(index('a'))
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    expect(renameProject('zzz', 'x')).toEqual(index('a'))
    expect(setItem).toHaveBeenCalledWith(PROJECTS_INDEX_KEY, JSON.stringify(index('a')))
  })
})

describe('generateProjectId', () => {
  it('is lower-case base 36 whose first eight characters are the creation time', () => {
    const now = Date.UTC(2026, 11, 16)
    vi.spyOn(Date, 'now').mockReturnValue(now)
    vi.spyOn(Math, 'random').mockReturnValue(0.5)
    const id = generateProjectId()
    expect(id).toMatch(/^[0-9a-z]{9,14}$/)
    expect(parseInt(id.slice(0, 8), 36)).toBe(now)
    expect(id.slice(8)).toBe('i')
  })
})

describe('migrateLegacyCache', () => {
  const legacy = { htmlCode: 'old', cssCode: '', jsCode: '', activeLibraries: [lib], fontPairingId: 'x' }

  it('does nothing while the index has entries', () => {
    writeIndex(index('a'))
    localStorage.setItem(LEGACY_CACHE_KEY, JSON.stringify(legacy))
    expect(migrateLegacyCache()).toBeNull()
    expect(localStorage.getItem(LEGACY_CACHE_KEY)).not.toBeNull()
  })

  // [case, legacy raw value, data given, legacy key left]
  it.each([
    ['no legacy value', null, null, false],
    ['a legacy record', JSON.stringify(legacy), legacy, false],
    ['a legacy value that is not JSON', '{broken', null, true],
    ['a legacy value that is JSON but no record', '42', null, true],
  ])('%s', (_case, raw, data, kept) => {
    if (raw !== null) localStorage.setItem(LEGACY_CACHE_KEY, raw)
    const result = migrateLegacyCache()
    expect(result).toEqual({ projects: [{ id: 'default', name: 'My Project', updatedAt: expect.any(Number) }], data, defaultId: 'default' })
    expect(loadProjectsIndex()).toEqual(result!.projects)
    expect(loadProjectData('default')).toEqual(data)
    expect(localStorage.getItem(LEGACY_CACHE_KEY) !== null).toBe(kept)
  })

  it('keeps the legacy value when writing its record fails, so the next start migrates again', () => {
    localStorage.setItem(LEGACY_CACHE_KEY, JSON.stringify(legacy))
    const setItem = Storage.prototype.setItem
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith(PROJECT_KEY_PREFIX + 'default')) throw new DOMException('full', 'QuotaExceededError')
      setItem.call(this, key, value)
    })
    expect(() => migrateLegacyCache()).toThrow()
    expect(localStorage.getItem(LEGACY_CACHE_KEY)).toBe(JSON.stringify(legacy))
  })
})
