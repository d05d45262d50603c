#!/usr/bin/env bash
# Runs every test suite and prints one summary line (and one line when the end-to-end update cannot run).
# Suites start their own Xvfb and D-Bus where they need them.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
export QP_BUILD_DIR="$BUILD"
OUT=test-output
mkdir -p "$OUT"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

passed=0; failed=0; broken=()
add() { passed=$((passed + $1)); failed=$((failed + $2)); }

suite_unit() {
  (cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" --timeout 120) > "$OUT/unit.log" 2>&1
  local line; line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$OUT/unit.log" | tail -n1)
  local total fail
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line"); fail=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  [ -n "$total" ] || { broken+=(unit); return; }
  add $((total - fail)) "$fail"
}

suite_vitest() {
  (cd frontend && npx vitest run --reporter=default --reporter=json --outputFile="../$OUT/vitest.json") > "$OUT/vitest.log" 2>&1
  [ -f "$OUT/vitest.json" ] || { broken+=(vitest); return; }
  read -r p f < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests)' "$(realpath "$OUT/vitest.json")")
  add "$p" "$f"
}

# Adds a node:test TAP report's counts. A test file that times out is a "not ok" line of its own that the
# "# fail" count leaves out, so the larger of the two counts.
add_tap() {
  local tap=$1 name=$2 p f not_ok
  p=$(grep -E '^# pass [0-9]+' "$tap" 2>/dev/null | awk '{print $3}'); f=$(grep -E '^# fail [0-9]+' "$tap" 2>/dev/null | awk '{print $3}')
  [ -n "$p" ] || { broken+=("$name"); return; }
  not_ok=$(grep -cE '^not ok' "$tap")
  add "$p" $((not_ok > f ? not_ok : f))
}

# node:test suites (desktop program under Xvfb, browser edition in Chromium). Each file runs a program or a
# browser of several processes: on a small machine more files at once only make each wait longer.
CONCURRENCY=${QP_TEST_CONCURRENCY:-$(( $(nproc) >= 8 ? 4 : $(nproc) >= 4 ? 3 : 2 ))}
suite_node() {
  local name=$1 dir=$2
  compgen -G "$dir/*.test.mjs" > /dev/null || return 0
  node --test --test-concurrency="$CONCURRENCY" --test-timeout=600000 \
    --test-reporter=spec --test-reporter-destination="$OUT/$name.log" \
    --test-reporter=tap --test-reporter-destination="$OUT/$name.tap" "$dir"/*.test.mjs
  add_tap "$OUT/$name.tap" "$name"
}

# The end-to-end update installs a system package: only as root or with passwordless sudo (CI runs as root).
suite_e2e() {
  local rc=0
  tools/e2e-update.sh "$BUILD" --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$OUT/e2e.tap" > "$OUT/e2e.log" 2>&1 || rc=$?
  if [ "$rc" -eq 77 ]; then tail -n1 "$OUT/e2e.log"; return; fi
  add_tap "$OUT/e2e.tap" e2e
}

rm -rf "$OUT"/*.json "$OUT"/*.tap "$OUT"/stalls "$OUT"/crashes
suite_unit
suite_vitest
suite_node desktop tests/desktop
suite_node browser tests/browser
suite_e2e

for log in "$OUT"/*.log; do
  if grep -qE '(^not ok|✖|FAIL|\*\*\*Failed|Failed  )' "$log" 2>/dev/null; then echo "--- failures in $log"; grep -E -B2 -A12 '(^not ok|✖|FAIL|\*\*\*Failed)' "$log" | head -n 80; fi
done
# The desktop harness writes down each WebDriver start that stalled (and was tried again, or failed).
for stall in "$OUT"/stalls/*.txt; do
  [ -f "$stall" ] && echo "--- WebDriver stall: $(head -n2 "$stall" | paste -sd' ')"
done
# And the backtraces of each crash of the program or its web processes that no test caused on purpose.
for crash in "$OUT"/crashes/*.txt; do
  [ -f "$crash" ] && echo "--- crash: $crash"
done
if ((${#broken[@]})); then
  echo "suites that did not report: ${broken[*]}"
  failed=$((failed + ${#broken[@]}))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
