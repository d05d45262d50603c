// Evaluated first by the entry module, so the editor never looks for workers or a CDN before this runs.
import { skipClipboardPrewrites } from './clipboardPrewrite'
import { letMiddleClickPastesThrough } from './middleClickPaste'
import { configureLoader, installWorkerRouting, startLoader } from './monacoSetup'

skipClipboardPrewrites()
letMiddleClickPastesThrough()
installWorkerRouting()
configureLoader()
startLoader()
