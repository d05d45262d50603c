import { loader } from '@monaco-editor/react'
import * as monaco from 'monaco-editor'
import EditorWorker from 'monaco-editor/esm/vs/editor/editor.worker?worker'
import CssWorker from 'monaco-editor/esm/vs/language/css/css.worker?worker'
import HtmlWorker from 'monaco-editor/esm/vs/language/html/html.worker?worker'
import TsWorker from 'monaco-editor/esm/vs/language/typescript/ts.worker?worker'

type WorkerConstructor = new () => Worker

const workerByLabel: Readonly<Record<string, WorkerConstructor>> = {
  css: CssWorker,
  html: HtmlWorker,
  javascript: TsWorker,
}

export function workerForLabel(label: string): WorkerConstructor {
  return Object.hasOwn(workerByLabel, label) ? workerByLabel[label] : EditorWorker
}

export function installWorkerRouting(): void {
  self.MonacoEnvironment = {
    getWorker: (_workerId: string, label: string) => new (workerForLabel(label))(),
  }
}

export function reportLoaderFailure(error: unknown): void {
  // A cancelled init is the loader's own housekeeping, not a fault.
  if (error instanceof Error && error.message.includes('cancel')) return
  console.error('[monacoSetup] Failed to initialize Monaco:', error)
}

// The editor component must never fall back to fetching Monaco from a CDN.
export function configureLoader(): void {
  loader.config({ monaco })
}

export function startLoader(): void {
  loader.init().catch(reportLoaderFailure)
}
