import { invoke } from '../host/core'
import { hostCommands } from '../host/protocol'

// The reply of the host's update check; the dialog reads available, version, currentVersion and warning.
export interface UpdateCheckResult {
  available: boolean
  currentVersion: string
  version: string | null
  notes: string | null
  date: string | null
  channel: string
  warning: string | null
}

export function invokeCheckForUpdates(channel = 'beta'): Promise<UpdateCheckResult> {
  return invoke<UpdateCheckResult>(hostCommands.checkForUpdates, { channel })
}

// A successful install restarts the program, so in practice this only ever settles by rejecting.
export async function invokeInstallUpdate(channel = 'beta'): Promise<void> {
  await invoke(hostCommands.installUpdate, { channel })
}

// Ends the host's running check (its call then rejects); the host runs one check at a time.
export async function invokeCancelUpdateCheck(): Promise<void> {
  await invoke(hostCommands.cancelUpdateCheck)
}

// Ends the host's running install while it downloads ("Update install failed: the download was stopped");
// once the system install has begun, it runs to its end.
export async function invokeCancelUpdateInstall(): Promise<void> {
  await invoke(hostCommands.cancelUpdateInstall)
}

export function describeUpdateResult(result: UpdateCheckResult): string {
  if (result.available && typeof result.version === 'string' && result.version !== '') {
    return `Update available: v${result.version}`
  }
  const latest = `You're on the latest version (${result.currentVersion}).`
  return typeof result.warning === 'string' && result.warning !== '' ? `${latest} ${result.warning}` : latest
}
