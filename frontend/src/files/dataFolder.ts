// Whether the data folder takes writes. The web view keeps the projects there and says nothing when the disk
// refuses them (full, read-only): the host finds out by writing there itself, at start and after each store.
import { edition } from '../edition'
import { useAppStore } from '../store'
import { hostCommands } from '../host/protocol'

interface FolderProblem {
  folder: string
  reason: string
}

export const folderProblemText = ({ folder, reason }: FolderProblem) => `The data folder ${folder} cannot be written (${reason})`
export const nothingKeptText = (problem: string) => `Nothing you type can be kept: ${problem}. Save to a file to keep your work.`

export function checkDataFolder(): void {
  const { host } = edition()
  if (!host) return
  host.invoke<FolderProblem | null>(hostCommands.checkDataFolder).then(
    (problem) => {
      const text = problem ? folderProblemText(problem) : null
      const store = useAppStore.getState()
      if (store.dataFolderProblem !== text) store.setDataFolderProblem(text)
    },
    () => undefined,
  )
}
