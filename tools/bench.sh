#!/usr/bin/env bash
# `make bench`: the figures of one build, in one run. Start-up (the program, MiniBrowser on the same build and
# Chromium on the browser edition), keystroke to preview, the editor's key latency beside a looping preview and
# the console's rate in a flood. Each part runs its contenders in turn and prints ratios; README "Reading the
# benchmark" says what each figure means. Every part runs the program in WebKit's default renderer, as users get
# it; the start-up part runs it in the fallback renderer too. Figures only: nothing fails.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
ROUNDS=${QP_BENCH_ROUNDS:-5}
export QP_BUILD_DIR=$BUILD
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY WEBKIT_DISABLE_DMABUF_RENDERER

echo "benchmark of $BUILD, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "renderer: WebKit's default for every part (WEBKIT_DISABLE_DMABUF_RENDERER unset); the start-up part adds the fallback"
python3 tools/bench-startup.py "$BUILD" "$ROUNDS" || echo "start-up: not measured"
node tools/bench-preview.mjs "$ROUNDS" || echo "keystroke to preview: not measured"
node tools/bench-isolation.mjs 3 || echo "key latency and console flood: not measured"
echo "done, load average $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
