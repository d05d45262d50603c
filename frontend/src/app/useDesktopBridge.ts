import { useEffect, useRef } from 'react'
import { edition } from '../edition'
import { hostCommands, hostEvents } from '../host/protocol'

export interface BridgeHandlers {
  openDocument: (path?: string) => Promise<void>
  saveDocument: () => Promise<boolean>
  saveDocumentAs: () => Promise<boolean>
  exportDocument: () => Promise<void>
  startCloseFlow: () => Promise<void>
  storeOnQuit: () => void
  setAboutOpen: (open: boolean) => void
  setAboutAutoCheck: (check: boolean) => void
}

// Actions that host events start are not awaited; their failures show nothing.
function start(action: () => Promise<unknown>): void {
  void action().catch(() => undefined)
}

function firstPath(payload: unknown): string | undefined {
  if (!Array.isArray(payload)) return undefined
  const first: unknown = payload[0]
  return typeof first === 'string' ? first : undefined
}

export function bridgeTable(h: BridgeHandlers): ReadonlyArray<readonly [string, (payload: unknown) => void]> {
  return [
    [hostEvents.showAbout, () => {
      h.setAboutAutoCheck(false)
      h.setAboutOpen(true)
    }],
    [hostEvents.checkUpdates, () => {
      h.setAboutAutoCheck(true)
      h.setAboutOpen(true)
    }],
    [hostEvents.fileOpen, () => start(() => h.openDocument())],
    [hostEvents.fileSave, () => start(h.saveDocument)],
    [hostEvents.fileSaveAs, () => start(h.saveDocumentAs)],
    [hostEvents.fileExport, () => start(h.exportDocument)],
    [hostEvents.fileClose, () => start(h.startCloseFlow)],
    [hostEvents.closeRequested, () => start(h.startCloseFlow)],
    [hostEvents.pendingFiles, (payload) => {
      const path = firstPath(payload)
      if (path !== undefined) start(() => h.openDocument(path))
    }],
    [hostEvents.openFile, (payload) => {
      if (typeof payload === 'string') start(() => h.openDocument(payload))
    }],
    // The host quits without asking (the session ends): stored before this returns, as the host waits for it.
    [hostEvents.beforeQuit, () => h.storeOnQuit()],
  ]
}

// Turns the host's menu, hand-over and close events into actions, then opens a file waiting since launch.
export function useDesktopBridge(handlers: BridgeHandlers): void {
  const latest = useRef(handlers)
  latest.current = handlers

  useEffect(() => {
    const { host } = edition()
    if (!host) return
    let cancelled = false
    const unlisteners: Array<() => Promise<void>> = []
    const forward: BridgeHandlers = {
      openDocument: (path) => latest.current.openDocument(path),
      saveDocument: () => latest.current.saveDocument(),
      saveDocumentAs: () => latest.current.saveDocumentAs(),
      exportDocument: () => latest.current.exportDocument(),
      startCloseFlow: () => latest.current.startCloseFlow(),
      storeOnQuit: () => latest.current.storeOnQuit(),
      setAboutOpen: (open) => latest.current.setAboutOpen(open),
      setAboutAutoCheck: (check) => latest.current.setAboutAutoCheck(check),
    }

    void (async () => {
      for (const [name, action] of bridgeTable(forward)) {
        let unlisten: () => Promise<void>
        try {
          unlisten = await host.listen<unknown>(name, (event) => action(event.payload))
        } catch {
          // A refused subscription ends the set-up; the earlier ones stay until teardown.
          return
        }
        if (cancelled) {
          void unlisten().catch(() => undefined)
          return
        }
        unlisteners.push(unlisten)
      }
      let waiting: unknown
      try {
        waiting = await host.invoke(hostCommands.takePendingOpenFiles)
      } catch {
        return
      }
      const path = firstPath(waiting)
      if (!cancelled && path !== undefined) start(() => forward.openDocument(path))
    })()

    return () => {
      cancelled = true
      for (const unlisten of unlisteners) void unlisten().catch(() => undefined)
    }
  }, [])
}
