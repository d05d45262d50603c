// What the window says about a file that the editors do not hold whole: once when it opens, and as a question
// before Save writes over it, with Save As the answer that Enter gives.
import { useSyncExternalStore } from 'react'
import type { AskBeforeSaving, OpenedFile, SaveAnswer, SaveQuestion } from '../files/fileService'
import { listInWords } from '../files/pageParts'
import { baseName } from '../files/recentFiles'
import { Modal } from '../ui'

const UNREADABLE_MARK = '\uFFFD'

function unreadableWords(encoding: string): string {
  return `part of it is not readable as ${encoding.toUpperCase()} and shows as ${UNREADABLE_MARK}`
}

// The line shown under the toolbar when a file opens without part of what it holds; null when it opened whole.
export function openedNotice(opened: OpenedFile): string | null {
  const parts: string[] = []
  if (opened.leftOut.length) parts.push(`it opened without ${listInWords(opened.leftOut)}, which the editors do not hold`)
  if (opened.undecodable) parts.push(unreadableWords(opened.undecodable))
  if (parts.length === 0) return null
  return `${baseName(opened.filePath)}: ${parts.join('; ')}. Save asks before writing over the file.`
}

const FORM_KEEPS = {
  css: 'A stylesheet keeps only the CSS pane',
  js: 'A script file keeps only the JS pane',
  text: 'A text file keeps only the text of its pre element in the HTML pane',
} as const

interface Wording {
  title: string
  lines: string[]
  replace: string | null
  saveAs: string
}

export function questionWording(question: SaveQuestion): Wording {
  const name = baseName(question.path)
  if (question.kind === 'form') {
    return {
      title: `Save ${name} as a page?`,
      lines: [`${FORM_KEEPS[question.form]}, and the editors now hold more. Save them as an HTML page to keep it all.`],
      replace: null,
      saveAs: 'Save As HTML\u2026',
    }
  }
  const lines: string[] = []
  if (question.changedOnDisk) lines.push('Another program has changed the file since it was last opened or saved here; saving here replaces that change.')
  if (question.leftOut.length)
    lines.push(`It opened without ${listInWords(question.leftOut)}, which the editors do not hold; saving here removes them from the file.`)
  if (question.undecodable) {
    const words = unreadableWords(question.undecodable)
    lines.push(`${words[0].toUpperCase()}${words.slice(1)}; saving here writes that in place of the original text.`)
  }
  return { title: `Save over ${name}?`, lines, replace: 'Replace File', saveAs: 'Save As\u2026' }
}

type Listener = () => void
let shown: { question: SaveQuestion; settle: (answer: SaveAnswer) => void } | null = null
const listeners = new Set<Listener>()
const changed = () => listeners.forEach((listener) => listener())

// Shows the question and gives the answer; a newer question cancels one still open.
export const askBeforeSaving: AskBeforeSaving = (question) => {
  shown?.settle('cancel')
  return new Promise((resolve) => {
    const own = {
      question,
      settle: (answer: SaveAnswer) => {
        if (shown !== own) return
        shown = null
        changed()
        resolve(answer)
      },
    }
    shown = own
    changed()
  })
}

export function useSaveQuestion(): typeof shown {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
    () => shown,
  )
}

const buttonBase = 'px-3 py-1.5 text-xs rounded-md transition-colors'
const neutral = `${buttonBase} ui-bg-elevated ui-text-muted hover:bg-[var(--ui-border)]`

export function SaveQuestionDialog() {
  const open = useSaveQuestion()
  if (!open) return null
  const { title, lines, replace, saveAs } = questionWording(open.question)
  return (
    <Modal layer="prompt" width="wide" aria-labelledby="save-question-title">
      <div className="px-5 py-4 border-b ui-border">
        <h2 id="save-question-title" className="text-sm font-semibold ui-text">
          {title}
        </h2>
        {lines.map((line) => (
          <p key={line} className="text-xs ui-text-muted leading-relaxed mt-1">
            {line}
          </p>
        ))}
      </div>
      <div className="px-5 py-4 flex justify-end gap-2">
        <button type="button" onClick={() => open.settle('cancel')} className={neutral}>
          Cancel
        </button>
        {replace === null ? null : (
          <button type="button" onClick={() => open.settle('replace')} className={`${neutral} hover:text-red-400`}>
            {replace}
          </button>
        )}
        <button
          type="button"
          autoFocus
          onClick={() => open.settle('saveAs')}
          className={`${buttonBase} bg-indigo-600 hover:bg-indigo-500 text-white`}
        >
          {saveAs}
        </button>
      </div>
    </Modal>
  )
}
