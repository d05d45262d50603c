#!/usr/bin/env bash
# Prints start-to-first-paint time and peak memory (host plus web-engine processes) of the program, beside
# Debian's MiniBrowser loading the same build output from a loopback server. Figures only: nothing fails.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
RUNS=${QP_BENCH_RUNS:-3}
MINIBROWSER=${QP_MINIBROWSER:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}
work=$(mktemp -d)
trap 'kill $xvfb_pid $server_pid 2>/dev/null; rm -rf "$work"' EXIT
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")" WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$BUILD/frontend-dist" >/dev/null 2>&1 &
server_pid=$!

# One run: start the command, wait until the window's centre shows the page's dark background, then sample
# the resident memory of the whole process tree for a few seconds. Prints "<ms to first paint> <peak MiB>".
measure() {
  local home="$work/home-$RANDOM"
  mkdir -p "$home"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache python3 - "$@" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def tree(pid):
    pids, frontier = [pid], [pid]
    while frontier:
        p = frontier.pop()
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            kids = []
        pids += kids; frontier += kids
    return pids
def rss(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"): total += int(line.split()[1])
        except OSError:
            pass
    return total
def centre_is_dark():
    out = subprocess.run(["import", "-window", "root", "-crop", "1x1+960+600", "txt:-"], capture_output=True, text=True).stdout
    hexes = [w for w in out.split() if w.startswith("#") and len(w) >= 7]
    if not hexes: return False
    c = hexes[0][1:7]
    return sum(int(c[i:i+2], 16) for i in (0, 2, 4)) < 3 * 60
paint = None
peak = 0
deadline = start + 60
while time.monotonic() < deadline:
    peak = max(peak, rss(tree(proc.pid)))
    if paint is None and centre_is_dark():
        paint = time.monotonic() - start
        settle = time.monotonic() + 5
    if paint is not None and time.monotonic() > settle: break
    time.sleep(0.05)
proc.terminate()
try: proc.wait(10)
except subprocess.TimeoutExpired: proc.kill()
print(f"{paint * 1000:.0f}" if paint is not None else "none", f"{peak / 1024:.0f}")
PY
}

report() {
  local name=$1; shift
  local times=() mems=()
  for _ in $(seq "$RUNS"); do
    read -r t m < <(measure "$@")
    times+=("$t"); mems+=("$m")
  done
  printf '%-28s first paint ms: %-20s peak MiB: %s\n' "$name" "${times[*]}" "${mems[*]}"
}

echo "start to first paint and peak resident memory, $RUNS runs each (display $DISPLAY)"
report "quillpane (embedded assets)" "$BUILD/quillpane"
if [ -x "$MINIBROWSER" ]; then
  report "MiniBrowser (loopback http)" "$MINIBROWSER" "http://127.0.0.1:$port/"
else
  echo "MiniBrowser not found at $MINIBROWSER"
fi
