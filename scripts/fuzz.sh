#!/usr/bin/env bash
# Longer fuzzing runs for a developer: builds the libFuzzer programs with
# clang (the whole engine instrumented for coverage, with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each target for a while, starting
# from its kept corpus and its seeds. Prints the executions each ran clean.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Targets: codec cursor input_script ftp_lines wave music registry blocks
# memblock (all by default). New inputs found are kept in build-fuzz/corpus/;
# a crash leaves its input as build-fuzz/crash-* (copy it into
# tests/data/fuzz/<target>/ once fixed, so that every CI run replays it).
# ORVEL_ONLY (as for cmake) builds fewer engine folders; JOBS sets the build
# jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(codec cursor input_script ftp_lines wave music registry blocks memblock)

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)" >&2; exit 1; }
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVEL_BENCH=OFF -DORVEL_ONLY="${ORVEL_ONLY:+$ORVEL_ONLY;fuzz}" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null
programs=()
for t in "${targets[@]}"; do programs+=("fuzz_$t"); [ "$t" = codec ] || programs+=("fuzz_${t}_replay"); done
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${programs[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ORVEL_BACKEND=headless SDL_AUDIODRIVER=dummy
summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  [ -d "tests/data/fuzz/$t" ] && cp -n "tests/data/fuzz/$t"/* "$corpus"/ 2>/dev/null || true
  [ "$t" != codec ] && "$build/tests/fuzz/fuzz_${t}_replay" --write-seeds "$corpus" || true
  log="$build/fuzz-$t.log"
  echo "== $t: $seconds s"
  status=0
  (cd "$build" && "./tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
     -rss_limit_mb=4096 -artifact_prefix="$root/$build/crash-$t-" "$root/$corpus") >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ $status -eq 0 ]; then summary+=("$t: $runs executions, clean"); else summary+=("$t: FAILED after $runs executions (see $log)"); fi
done
printf '%s\n' "${summary[@]}"
