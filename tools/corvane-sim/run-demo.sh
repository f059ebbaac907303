#!/usr/bin/env bash
# Runs the corvane example application against the simulator with the committed card files.
# usage: tools/corvane-sim/run-demo.sh BUILD_DIR    (make demo passes build/release)
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sim=$build/tools/corvane-sim/corvane-sim
demo=$build/corvane/examples/corvane_demo
for f in "$sim" "$demo"; do
    [ -x "$f" ] || { echo "run-demo: $f is missing; build first (make demo does)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-demo.XXXXXX")
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cards=()
for c in "$here"/cards/*.card; do
    cards+=(--card "$c")
done
"$sim" --device-dir "$work/dev" "${cards[@]}" --barcode "4006381333931" --log \
    >"$work/sim.out" 2>"$work/sim.log" &
sim_pid=$!

# The simulator prints its export line once both nodes exist.
for _ in $(seq 100); do
    grep -q '^export CORVANE_DEVICE_DIR=' "$work/sim.out" && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log" >&2; exit 1; }
    sleep 0.05
done
line=$(grep '^export CORVANE_DEVICE_DIR=' "$work/sim.out") ||
    { echo "run-demo: the simulator did not come up" >&2; exit 1; }
export CORVANE_DEVICE_DIR=${line#export CORVANE_DEVICE_DIR=}
echo "simulator: $line"

status=0
"$demo" || status=$?
if [ "$status" -ne 0 ]; then
    echo "run-demo: the example failed ($status); the simulator's log:" >&2
    cat "$work/sim.log" >&2
fi
exit "$status"
