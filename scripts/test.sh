#!/usr/bin/env bash
# Builds and runs every test twice: optimised, and under AddressSanitizer + UndefinedBehaviorSanitizer.
# The last lines are ctest's summaries of both runs.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" || exit 1
jobs=$(nproc)
status=0
summaries=()
for kind in release asan; do
    build="$top/build/$kind"
    flags=(-DCMAKE_BUILD_TYPE=Release -DTAVO_BENCH=OFF -DTAVO_TESTS=ON)
    [ "$kind" = asan ] && flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_SANITIZE=ON -DTAVO_BENCH=OFF -DTAVO_TESTS=ON)
    echo "== $kind: build" >&2
    if ! cmake -S "$top" -B "$build" -G Ninja "${flags[@]}" >/dev/null ||
       ! cmake --build "$build" -j "$jobs"; then
        summaries+=("$kind: the build failed")
        status=1
        continue
    fi
    echo "== $kind: tests" >&2
    log="$build/ctest.log"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    summaries+=("$kind: $(grep -E 'tests passed|No tests were found' "$log" | tail -1)")
done
echo
echo "ctest summary"
printf '%s\n' "${summaries[@]}"
exit $status
