import { invoke, shellGlobal } from './core'

export interface HostEvent<T> {
  event: string
  payload: T
}
export type UnlistenFn = () => Promise<void>

type Handler = (event: HostEvent<unknown>) => void
const handlers = new Map<number, { event: string; handler: Handler }>()

// The shell delivers a broadcast by calling this with the listener ids that asked for the event.
function deliver(ids: number[], event: string, payload: unknown) {
  for (const id of ids) handlers.get(id)?.handler({ event, payload })
}

export async function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const shell = shellGlobal() as (ReturnType<typeof shellGlobal> & { __deliver?: typeof deliver }) | undefined
  if (shell && !shell.__deliver) shell.__deliver = deliver
  const id = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' } })
  handlers.set(id, { event, handler: handler as Handler })
  return () => unlisten(event, id)
}

export async function unlisten(event: string, id: number): Promise<void> {
  handlers.delete(id)
  await invoke('plugin:event|unlisten', { event, eventId: id })
}
