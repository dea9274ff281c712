#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# headless, then each fuzz target for a short bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build/test"
jobs=${KORVELA_JOBS:-$(nproc)}
export CC=clang CXX=clang++
# The benchmarks are not run here: their figures come from a Release tree (see the README).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELA_SANITIZE=ON -DKORVELA_BENCH=OFF
cmake --build "$build" -j "$jobs"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The real-program tests spend much of their time in the game's own frame pacing, not on a core,
# so CTest runs two tests a core.
(cd "$build" && ctest --output-on-failure -j "$((jobs * 2))")
# The tests of the loader and mouse threads once more under ThreadSanitizer (a build of its own).
tsan="$root/build/tsan"
cmake -S "$root/tests/tsan" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$tsan" -j "$jobs"
mkdir -p "$tsan/run"
(cd "$tsan/run" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KORVELA_HEADLESS=1 TSAN_OPTIONS=halt_on_error=1 ../tests_threads_tsan)
read -r -a targets < "$build/fuzz_targets.txt" || true
# The targets share one budget of wall time, whatever the machine: each runs for the budget times
# the cores over the number of targets, never less than a few seconds, one a core side by side.
# KORVELA_FUZZ_SECONDS gives every target that many seconds instead.
if [ -n "${KORVELA_FUZZ_SECONDS:-}" ]; then
  fuzz_seconds=$KORVELA_FUZZ_SECONDS
else
  fuzz_seconds=$((${KORVELA_FUZZ_BUDGET:-90} * jobs / (${#targets[@]} > 0 ? ${#targets[@]} : 1)))
  [ "$fuzz_seconds" -ge 3 ] || fuzz_seconds=3
fi
fuzz_one() {
  echo "fuzzing $1 for ${fuzz_seconds}s"
  (cd "$build/fuzz" && "./$1" -seed=1 -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 >"$1.log" 2>&1) \
    || { echo "fuzz target $1 failed:"; tail -n 60 "$build/fuzz/$1.log"; return 1; }
}
export -f fuzz_one
export build fuzz_seconds
printf '%s\n' "${targets[@]}" | grep -v '^$' | xargs -r -P "$jobs" -n 1 bash -c 'fuzz_one "$0"' \
  || { echo "a fuzz target failed"; exit 1; }
echo "all tests and fuzz targets passed"
