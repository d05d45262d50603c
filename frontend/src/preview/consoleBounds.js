// What one console entry and one batch of them carry, bounded where the preview's lines first enter: in the
// browser edition the console intake (consoleIntake.ts), in the desktop program the preview's host page, whose
// bridge the build assembles with this module (cmake/script-with-modules.cmake). Both run this code with the
// limits of the preview's table (protocol.ts, mirrored on the host). Plain JavaScript, as the bridge runs it;
// the types are in consoleBounds.d.ts.

// Room an entry keeps for the mark of the strings it drops, which also fits the mark of a shortened one.
const MARK_ROOM = 40
// What a method's name may take of its entry's room.
const METHOD_ROOM = 64

// "… [N more characters]": what a shortened string ends with.
function shortened(text, room) {
  if (text.length <= room) return text
  const mark = (rest) => `… [${rest} more characters]`
  const keep = Math.max(0, room - mark(text.length).length)
  return text.slice(0, keep) + mark(text.length - keep)
}

// One entry within its room: the method and the strings share it; strings past it are dropped with a mark.
export function boundedEntry(entry, limits) {
  const method = shortened(entry.method, METHOD_ROOM)
  let room = limits.entryChars - method.length - MARK_ROOM
  const args = []
  for (let i = 0; i < entry.args.length; i++) {
    let text = entry.args[i]
    if (text.length + 1 > room) {
      if (room - 1 < MARK_ROOM) {
        const rest = entry.args.length - i
        args.push(`… [${rest} more argument${rest === 1 ? '' : 's'}]`)
        break
      }
      text = shortened(text, room - 1)
    }
    args.push(text)
    room -= text.length + 1
  }
  return { method, args, timestamp: entry.timestamp }
}

export function entryChars(entry) {
  let chars = entry.method.length
  for (const arg of entry.args) chars += arg.length + 1
  return chars
}

// Leaves in `queue` ({entries, chars, dropped}, the oldest first) only the newest entries that one batch
// carries, and counts the others as dropped.
export function keepNewest(queue, limits) {
  let oldest = 0
  while (queue.entries.length - oldest > limits.entries || (queue.chars > limits.batchChars && queue.entries.length - oldest > 1)) {
    queue.chars -= entryChars(queue.entries[oldest])
    oldest++
  }
  if (oldest > 0) {
    queue.dropped += oldest
    queue.entries = queue.entries.slice(oldest)
  }
}
