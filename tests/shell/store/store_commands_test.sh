#!/usr/bin/env bash
# The store's commands end to end through the driver that stands in for the shell: the local
# SQLite store and history, a depot server with a run made while it was stopped, sync, and the
# fleet page opened in headless Chromium. Usage: store_commands_test.sh DRIVER SOURCE_DIR
set -euo pipefail
driver=$1
source_dir=$2
data=$source_dir/tests/shell/store/data
work=$(mktemp -d)
chmod 755 "$work"  # the server runs as postgres
trap 'bash "$source_dir/tools/depot-db.sh" drop "$work/db"; rm -rf "$work"' EXIT
cd "$work"
unset RASTERSCAN_STORE RASTERSCAN_PC
fail() { echo "FAIL: $*" >&2; exit 1; }

# One PC, no server: the run is in the local store beside the runs, and history shows it.
"$driver" --runs runs feed "$data/good/results.json"
[ -f runs/store.sqlite ] || fail "no local store"
history=$("$driver" --runs runs history bench-07)
echo "$history" | grep -q 'passed .*18 .*main .*Lumora GX 7300' || fail "history: $history"
RASTERSCAN_PC=bench-07 "$driver" --runs runs history | grep -q 5f0c6a1e9b2d4c7e8a3f1b6d2e9c4a7b || fail "history of this PC"

# A password on the command line is refused and not repeated.
if "$driver" --runs runs --store 'postgresql://pc:s3cret@127.0.0.1/x' sync 2>err; then fail "a URL with a password was taken"; fi
grep -q '^error: results store: .*password file' err || fail "refusal: $(cat err)"
! grep -q s3cret err || fail "the password was shown"

# A depot: the good machine and the stuck pixel, failures in words in step_results.
server=$(DEPOT_DB_PORT=0 bash "$source_dir/tools/depot-db.sh" start "$work/db")
eval "$server"
"$driver" --runs runs feed "$data/good/results.json" "$data/stuck-pixel/results.json"
failed=$(psql -X -t -A "$RASTERSCAN_STORE" -c "SELECT pc || ': ' || subtest || ': ' || reason FROM step_results WHERE verdict = 'failed' ORDER BY subtest")
[ "$(echo "$failed" | grep -c '^depot-line-3: .*Test: The rendered picture failed the checksum verification')" = 3 ] || fail "step_results: $failed"

# Sixteen shells at once, each a process with its own run folders: every run there once, no word
# to any technician.
for i in $(seq 1 16); do
  "$driver" --runs "shells/$i" feed --run-id "shell-$i" --as-pc "line-$i" "$data/stuck-pixel/results.json" 2>"shells-$i.err" &
done
wait
cat shells-*.err | grep . && fail "a shell said something"
[ "$(psql -X -t -A "$RASTERSCAN_STORE" -c "SELECT COUNT(*) || ' ' || COUNT(DISTINCT run_id) FROM step_results WHERE pc LIKE 'line-%'")" = "288 16" ] ||
  fail "sixteen shells"

# A run made while the server is stopped arrives once, by sync.
bash "$source_dir/tools/depot-db.sh" stop "$work/db"
"$driver" --runs runs feed --run-id made-while-down --as-pc bench-09 "$data/good/results.json" 2>err
[ "$(grep -c '^warning: results store: .*out of reach' err)" = 1 ] || fail "warning: $(cat err)"
# History without the server: this PC's runs from its own file, and a line saying so.
"$driver" --runs runs history bench-09 2>err | grep -q 'passed .*made-while-down' || fail "history from the outbox"
grep -q '^warning: results store: .*cannot be read' err || fail "history warning: $(cat err)"
server=$(bash "$source_dir/tools/depot-db.sh" start "$work/db")
eval "$server"
"$driver" --runs runs sync | grep -q '^Sent 1 run to ' || fail "sync"
"$driver" --runs runs sync | grep -q '^Sent 0 runs to ' || fail "second sync"
[ "$(psql -X -t -A "$RASTERSCAN_STORE" -c "SELECT COUNT(*) FROM step_results WHERE run_id = 'made-while-down'")" = 18 ] || fail "not once"

# The fleet page: both PCs at the terminal and on the page, pictures beside it, the chart drawn offline.
table=$("$driver" --runs runs fleet --out fleet)
echo "$table" | grep -q '^depot-line-3 .*failed (3)' || fail "fleet table: $table"
echo "$table" | grep -q '^bench-07 .*passed' || fail "fleet table: $table"
[ "$(echo "$table" | tail -n 1)" = fleet/fleet.html ] || fail "page path: $table"
profile=$(mktemp -d)
browse() {
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" "$@" 2>/dev/null
}
browse --dump-dom "file://$work/fleet/fleet.html" > dom.html
grep -q '<canvas id="chart"[^>]*style="display: block' dom.html || fail "the chart was not drawn"
for pc in bench-07 bench-09 depot-line-3; do grep -q "<td>$pc</td>" dom.html || fail "$pc missing on the page"; done
links=$(grep -o 'href="pictures/[^"]*"' dom.html | sed 's/href="//; s/"$//')
[ "$(echo "$links" | wc -l)" = 51 ] || fail "picture links (three for each of seventeen PCs): $links"
for link in $links; do
  cmp -s "fleet/$link" "$data/stuck-pixel/steps/06-verify-ModeTest/screenshots/ModeTest_1024_768_32_1.png" || fail "picture $link"
done
browse --screenshot="$work/fleet.png" --window-size=1200,1300 "file://$work/fleet/fleet.html" >/dev/null
[ -s "$work/fleet.png" ] || fail "no screenshot"
if [ -n "${RASTERSCAN_FLEET_SCREENSHOT:-}" ]; then cp "$work/fleet.png" "$RASTERSCAN_FLEET_SCREENSHOT"; fi
rm -rf "$profile"
echo "store commands: all checks passed"
