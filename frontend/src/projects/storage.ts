// Projects live in local storage: an index of names beside one record per project.
import { DEFAULT_PROJECT_ID, DEFAULT_PROJECT_NAME, type LibraryRecord, type ProjectMeta } from '../store'

export type { ProjectMeta }

export const PROJECTS_INDEX_KEY = 'quorvell_projects_index'
export const PROJECT_KEY_PREFIX = 'quorvell_project_'
export const LEGACY_CACHE_KEY = 'quorvell_project_cache'
export const MAX_PROJECTS = 10
export const AUTOSAVE_DELAY_MS = 1000
// A burst of changes that goes on is still stored this long after its first change.
export const AUTOSAVE_MAX_WAIT_MS = 3000
export const NEW_PROJECT_NAME = 'Untitled'

export interface ProjectRecord {
  htmlCode: string
  cssCode: string
  jsCode: string
  // Stored whole, so they load back without the catalogue.
  activeLibraries: LibraryRecord[]
  // A font key that a record lacks means no font, exactly as null does.
  fontPairingId?: string | null
  customHeadingFont?: string | null
  customBodyFont?: string | null
}

// The seven fields as the store takes them, every font present.
export type ProjectContent = Required<ProjectRecord>

function readRaw(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

function readJson(key: string): unknown {
  const text = readRaw(key)
  if (!text) return undefined
  try {
    return JSON.parse(text) as unknown
  } catch {
    return undefined
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export function generateProjectId(): string {
  return Date.now().toString(36) + Math.random().toString(36).slice(2, 8)
}

// An entry without a text id cannot name a record; the menu could not show it either.
function isEntry(entry: unknown): entry is ProjectMeta {
  return isObject(entry) && typeof entry.id === 'string' && typeof entry.name === 'string'
}

export function loadProjectsIndex(): ProjectMeta[] {
  const value = readJson(PROJECTS_INDEX_KEY)
  if (!Array.isArray(value)) return []
  return value.filter(isEntry)
}

export function saveProjectsIndex(projects: ProjectMeta[]): void {
  localStorage.setItem(PROJECTS_INDEX_KEY, JSON.stringify(projects))
}

export function loadProjectData(id: string): ProjectRecord | null {
  const value = readJson(PROJECT_KEY_PREFIX + id)
  return isObject(value) ? (value as unknown as ProjectRecord) : null
}

export function saveProjectData(id: string, record: ProjectRecord): void {
  localStorage.setItem(PROJECT_KEY_PREFIX + id, JSON.stringify(record))
}

function textOr<T>(value: unknown, fallback: T): string | T {
  return typeof value === 'string' ? value : fallback
}

// What the editors take from a stored record; a field of the wrong type falls back to empty or no font.
export function recordContent(record: ProjectRecord): ProjectContent {
  return {
    htmlCode: textOr(record.htmlCode, ''),
    cssCode: textOr(record.cssCode, ''),
    jsCode: textOr(record.jsCode, ''),
    activeLibraries: Array.isArray(record.activeLibraries) ? (record.activeLibraries.filter(isObject) as unknown as LibraryRecord[]) : [],
    fontPairingId: textOr(record.fontPairingId, null),
    customHeadingFont: textOr(record.customHeadingFont, null),
    customBodyFont: textOr(record.customBodyFont, null),
  }
}

// The full form: seven keys in this order, absent fonts as null.
export function fullRecord(source: ProjectRecord): ProjectContent {
  return {
    htmlCode: source.htmlCode,
    cssCode: source.cssCode,
    jsCode: source.jsCode,
    activeLibraries: source.activeLibraries,
    fontPairingId: source.fontPairingId ?? null,
    customHeadingFont: source.customHeadingFont ?? null,
    customBodyFont: source.customBodyFont ?? null,
  }
}

// The short form: the texts and libraries only.
export function shortRecord(source: ProjectRecord): ProjectRecord {
  return {
    htmlCode: source.htmlCode,
    cssCode: source.cssCode,
    jsCode: source.jsCode,
    activeLibraries: source.activeLibraries,
  }
}

export function createProject(name: string): { meta: ProjectMeta; projects: ProjectMeta[] } {
  const current = loadProjectsIndex()
  if (current.length >= MAX_PROJECTS) throw new Error(`Maximum of ${MAX_PROJECTS} projects reached`)
  const meta: ProjectMeta = { id: generateProjectId(), name, updatedAt: Date.now() }
  const projects = [...current, meta]
  saveProjectsIndex(projects)
  saveProjectData(meta.id, { htmlCode: '', cssCode: '', jsCode: '', activeLibraries: [] })
  return { meta, projects }
}

export function deleteProject(id: string): ProjectMeta[] {
  const projects = loadProjectsIndex().filter((entry) => entry.id !== id)
  saveProjectsIndex(projects)
  localStorage.removeItem(PROJECT_KEY_PREFIX + id)
  return projects
}

function updateEntry(id: string, change: Partial<ProjectMeta>): ProjectMeta[] {
  const projects = loadProjectsIndex().map((entry) => (entry.id === id ? { ...entry, ...change } : entry))
  saveProjectsIndex(projects)
  return projects
}

export function renameProject(id: string, name: string): ProjectMeta[] {
  return updateEntry(id, { name, updatedAt: Date.now() })
}

export function touchProject(id: string): ProjectMeta[] {
  return updateEntry(id, { updatedAt: Date.now() })
}

// A record that is stored but cannot be read (a write cut short, a value that is no record).
export function isUnreadableRecord(id: string): boolean {
  return !!readRaw(PROJECT_KEY_PREFIX + id) && loadProjectData(id) === null
}

// The ids of the intact project records in storage that `listed` does not hold.
function unlistedRecordIds(listed: ReadonlySet<string>): string[] {
  const ids: string[] = []
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i)
      if (!key?.startsWith(PROJECT_KEY_PREFIX) || key === LEGACY_CACHE_KEY) continue
      const id = key.slice(PROJECT_KEY_PREFIX.length)
      if (!listed.has(id) && loadProjectData(id)) ids.push(id)
    }
  } catch {
    return []
  }
  // "default" is the oldest; the others begin with their creation time.
  return ids.sort((a, b) => (a === DEFAULT_PROJECT_ID ? -1 : b === DEFAULT_PROJECT_ID ? 1 : a < b ? -1 : a > b ? 1 : 0))
}

const fallbackName = (id: string) => (id === DEFAULT_PROJECT_ID ? DEFAULT_PROJECT_NAME : NEW_PROJECT_NAME)

// What the index tells: each of its entries that have an id, once, or, in text that no longer parses (a write
// cut short), every complete id and name pair.
function salvagedEntries(text: string | null, now: number): ProjectMeta[] {
  let value: unknown
  try {
    value = text ? JSON.parse(text) : undefined
  } catch {
    value = undefined
  }
  const entries: ProjectMeta[] = []
  if (Array.isArray(value)) {
    for (const entry of value) {
      if (!isObject(entry) || typeof entry.id !== 'string') continue
      const name = typeof entry.name === 'string' ? entry.name : fallbackName(entry.id)
      entries.push({ ...entry, id: entry.id, name, updatedAt: typeof entry.updatedAt === 'number' ? entry.updatedAt : now })
    }
  } else if (text) {
    const pair = /\{\s*"id"\s*:\s*("(?:[^"\\]|\\.)*")\s*,\s*"name"\s*:\s*("(?:[^"\\]|\\.)*")/g
    for (const [, id, name] of text.matchAll(pair)) entries.push({ id: JSON.parse(id), name: JSON.parse(name), updatedAt: now })
  }
  return entries.filter((entry, i) => entries.findIndex((other) => other.id === entry.id) === i)
}

// The index as a start must see it: every project once, those the index lists in its order, then every stored
// record it does not list (another copy of the program may have written its own index over this one). One that
// is damaged (not JSON, not an array, unusable entries) gives what it still tells. So a start never hides a
// stored project, and never takes it for a first start that writes over "default".
export function recoverProjectsIndex(): ProjectMeta[] {
  const text = readRaw(PROJECTS_INDEX_KEY)
  const now = Date.now()
  const entries = salvagedEntries(text, now)
  const unlisted = unlistedRecordIds(new Set(entries.map((entry) => entry.id)))
  const rebuilt = [...entries, ...unlisted.map((id) => ({ id, name: fallbackName(id), updatedAt: now }))]
  // Written back only when it changed, and never as an empty list: that is a first start's to write.
  if (rebuilt.length === 0 || JSON.stringify(rebuilt) === text) return rebuilt
  try {
    saveProjectsIndex(rebuilt)
  } catch {
    // The list serves this run all the same; the next start rebuilds it again.
  }
  return rebuilt
}

export interface MigrationResult {
  projects: ProjectMeta[]
  data: ProjectRecord | null
  defaultId: string
}

// Earlier versions kept one project under a single key; it becomes the record of "default".
export function migrateLegacyCache(): MigrationResult | null {
  if (loadProjectsIndex().length > 0) return null
  // Only a record-shaped value is legacy data; anything else stays where it is, like text that is not JSON.
  const legacy = readJson(LEGACY_CACHE_KEY)
  const data = isObject(legacy) ? (legacy as unknown as ProjectRecord) : null
  const projects: ProjectMeta[] = [{ id: DEFAULT_PROJECT_ID, name: DEFAULT_PROJECT_NAME, updatedAt: Date.now() }]
  saveProjectsIndex(projects)
  // A record of "default" that cannot be read is not written over; the legacy value then stays where it is too.
  if (!data || isUnreadableRecord(DEFAULT_PROJECT_ID)) return { projects, data: null, defaultId: DEFAULT_PROJECT_ID }
  saveProjectData(DEFAULT_PROJECT_ID, data)
  // Removed only after both writes, so a failed write leaves it for the next start.
  localStorage.removeItem(LEGACY_CACHE_KEY)
  return { projects, data, defaultId: DEFAULT_PROJECT_ID }
}
