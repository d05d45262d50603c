// React's scheduler runs its work in tasks that it posts through a MessageChannel unless `setImmediate` exists.
// In WebKit a MessageChannel message travels through another process and back, so on a busy machine a
// render's effects (a dialog's Escape listener, say) could wait seconds. A message to the window itself stays in
// this process: it gives the scheduler a task as soon as the current one ends. Imported before React.

type Task = () => void
interface ImmediateHost {
  setImmediate?: (task: Task) => void
}

export function installImmediateTasks(target: ImmediateHost, host: Window): void {
  if (typeof target.setImmediate === 'function') return
  // Random, so no other sender (a preview frame of the browser edition) can run a task early.
  const tag = `qp-immediate-${Math.random().toString(36).slice(2)}`
  const queue: Task[] = []
  host.addEventListener('message', (event) => {
    if (event.data !== tag) return
    event.stopImmediatePropagation()
    // One task per message, as a task queue does: the page paints and takes input between them.
    queue.shift()?.()
  })
  target.setImmediate = (task) => {
    queue.push(task)
    host.postMessage(tag, '*')
  }
}

if (typeof window !== 'undefined') installImmediateTasks(globalThis as ImmediateHost, window)
