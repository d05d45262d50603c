import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { RECENT_FILES_KEY, addRecentFile, baseName, displayFileName, readRecentFiles } from './recentFiles'

const stored = () => JSON.parse(localStorage.getItem(RECENT_FILES_KEY) ?? 'null') as unknown

beforeEach(() => localStorage.clear())
afterEach(() => vi.restoreAllMocks())

describe('recent files', () => {
  it.each([
    ['missing', null, []],
    ['empty', '', []],
    ['not JSON', '["a"', []],
    ['an object', '{"0":"a"}', []],
    ['mixed entries', '["/a", "", 3, null, "/b"]', ['/a', '/b']],
  ])('a stored value that is %s reads as %j', (_case, raw, list) => {
    if (raw !== null) localStorage.setItem(RECENT_FILES_KEY, raw)
    expect(readRecentFiles()).toEqual(list)
  })

  it('puts a new path first, moves a known one to the front and trims it', () => {
    addRecentFile('/a')
    addRecentFile('/b')
    expect(addRecentFile('  /a ')).toEqual(['/a', '/b'])
    expect(stored()).toEqual(['/a', '/b'])
  })

  it('keeps the eight newest', () => {
    for (let i = 1; i <= 9; i++) addRecentFile(`/f${i}`)
    expect(stored()).toEqual(['/f9', '/f8', '/f7', '/f6', '/f5', '/f4', '/f3', '/f2'])
  })

  it('writes nothing for a blank path', () => {
    addRecentFile('/a')
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    expect(addRecentFile('   ')).toEqual(['/a'])
    expect(setItem).not.toHaveBeenCalled()
  })

  it('replaces a stored value that is not an array at the next add', () => {
    localStorage.setItem(RECENT_FILES_KEY, '"oops"')
    expect(addRecentFile('/a')).toEqual(['/a'])
    expect(stored()).toEqual(['/a'])
  })

  it('swallows a failing write and still gives the new list', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    expect(addRecentFile('/a')).toEqual(['/a'])
  })
})

describe('baseName and displayFileName', () => {
  it.each([
    ['/home/u/site/index.html', 'index.html'],
    ['C:\\Users\\u\\page.htm', 'page.htm'],
    ['mixed\\dir/file.css', 'file.css'],
    ['plain.txt', 'plain.txt'],
    ['/home/u/folder/', '/home/u/folder/'],
    ['C:\\dir\\', 'C:\\dir\\'],
  ])('baseName(%j) is %j', (path, name) => {
    expect(baseName(path)).toBe(name)
  })

  it.each([
    [null, 'Untitled'],
    ['', 'Untitled'],
    ['/x/notes.md', 'notes.md'],
  ])('displayFileName(%j) is %j', (path, name) => {
    expect(displayFileName(path)).toBe(name)
  })
})
