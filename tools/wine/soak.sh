#!/usr/bin/env bash
# Runs a test set again and again under full parallel load, to show that it passes or fails
# for a reason and not by chance. Every program run under wine is traced (run.sh's
# LINTARA_WINE_TRACE), and a failing run keeps its ctest log and trace.
#   soak.sh [RUNS [CTEST_ARGS...]]     RUNS defaults to 20, CTEST_ARGS to --preset windows
#   soak.sh 10 --preset debug -R 'Dialog|EndToEnd|e2e'
# Needs the preset built. Prints one line a run and a last line "N passed, N failed" (runs).
# The logs go to build/soak/<time>/.
set -uo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-20}
shift || true
[ $# -gt 0 ] || set -- --preset windows
out=build/soak/$(date +%Y%m%d-%H%M%S)
mkdir -p "$out"
passed=0 failed=0
for ((i = 1; i <= runs; i++)); do
    trace=$out/run-$i.trace
    start=$(date +%s)
    LINTARA_WINE_TRACE=$PWD/$trace ctest "$@" -j "$(nproc)" --output-on-failure \
        >"$out/run-$i.log" 2>&1
    rc=$?
    summary=$(grep -aE 'tests passed, [0-9]+ tests? failed' "$out/run-$i.log" | tail -n 1)
    if [ "$rc" -eq 0 ]; then
        passed=$((passed + 1))
        rm -f "$out/run-$i.log" "$trace"
    else
        failed=$((failed + 1))
        summary="$summary; kept $out/run-$i.log: $(grep -aE '^\s+[0-9]+ - ' "$out/run-$i.log" |
            tr -s ' \t' ' ' | paste -sd ';')"
    fi
    echo "run $i: exit $rc in $(($(date +%s) - start)) s: ${summary:-no summary}"
done
echo "soak ($*): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
