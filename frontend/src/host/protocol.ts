// The app page's protocol with the desktop host: the host's commands the page calls and the events the host
// sends it, with their payloads. The host mirrors this table once (src/shell/host_protocol.hpp); the preview
// speaks a table of its own (preview/protocol.ts).

// Page -> host: name, then arguments -> reply.
export const hostCommands = {
  // {} -> null: the page lets the window close (the host holds every close back until it does).
  finishClose: 'finish_close',
  // {path} -> the file's text.
  readTextFilePath: 'read_text_file_path',
  // {} -> the paths handed over before the page listened: string[].
  takePendingOpenFiles: 'take_pending_open_files',
  // {text} -> null; {} -> string | null; {} -> null: the open file's unsaved copy in the data folder.
  keepUnsavedCopy: 'keep_unsaved_copy',
  readUnsavedCopy: 'read_unsaved_copy',
  dropUnsavedCopy: 'drop_unsaved_copy',
  // {} -> null, or {folder, reason} when the data folder takes no writes.
  checkDataFolder: 'check_data_folder',
  // {channel?} -> the check's result (about/updates.ts); {channel?} -> no answer (the program restarts).
  checkForUpdates: 'check_for_updates',
  installUpdate: 'install_update',
  // {} -> null: ends the running check, or the install while it downloads.
  cancelUpdateCheck: 'cancel_update_check',
  cancelUpdateInstall: 'cancel_update_install',
} as const

// Host -> page: name, then payload.
export const hostEvents = {
  // The menu bar's items, no payload.
  fileOpen: 'quillpane:file-open',
  fileSave: 'quillpane:file-save',
  fileSaveAs: 'quillpane:file-save-as',
  fileExport: 'quillpane:file-export',
  fileClose: 'quillpane:file-close',
  showAbout: 'quillpane:show-about',
  checkUpdates: 'quillpane:check-updates',
  // Files handed over by a later launch: one path (string), or several (string[]).
  openFile: 'quillpane:open-file',
  pendingFiles: 'quillpane:pending-files',
  // The user asked to close the window, no payload; the page answers with finishClose.
  closeRequested: 'window-close-requested',
  // The host quits without asking (the session ends), no payload: it waits for the page's listeners.
  beforeQuit: 'quillpane:before-quit',
} as const

export type HostCommand = (typeof hostCommands)[keyof typeof hostCommands]
export type HostEvent = (typeof hostEvents)[keyof typeof hostEvents]
