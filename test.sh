#!/usr/bin/env bash
# Builds everything and runs every test.
#   ./test.sh              tests, then a short libFuzzer smoke run of every fuzz target
#   ./test.sh --sanitize   tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang, -O1;
#                          the same tree builds the fuzz targets)
#   ./test.sh --tsan       the tests of threaded code (scripts/tsan-tests.txt) under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
scripts/packages.sh

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
# The test programs build on a precompiled header, which ccache takes only
# with these relaxations.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=$(nproc)

# Every step says how long it took, so that a CI log shows where time goes.
step() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "step: $name $((SECONDS - start)) s" >&2
  return "$rc"
}

# One sanitizer tree serves the tests and the fuzz targets: clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage, at -O1
# with assertions on. Line tables are all the sanitizers' reports need.
sanitize_tree() {
  CC=clang CXX=clang++ step "configure (sanitize)" cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DQB_FUZZ=ON -DQB_SANITIZE=ON -DQB_BENCH=OFF >/dev/null
  step "build (sanitize)" cmake --build build-sanitize -j "$jobs" "$@"
}

if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  sanitize_tree
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cd "$build" && step "tests (sanitize)" ctest --output-on-failure -j "$jobs" --timeout 600
  exit 0
fi

if [ "${1:-}" = "--tsan" ]; then
  build=build-tsan
  targets=()
  patterns=()
  while read -r target pattern _; do
    case "$target" in '' | '#'*) continue ;; esac
    targets+=("$target")
    patterns+=("$pattern")
  done <scripts/tsan-tests.txt
  step "configure (tsan)" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_TSAN=ON -DQB_BENCH=OFF >/dev/null
  step "build (tsan)" cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  regex=$(IFS='|'; echo "${patterns[*]}")
  cd "$build" && step "tests (tsan)" ctest --output-on-failure -j "$jobs" --timeout 600 --no-tests=error -R "$regex"
  exit 0
fi

build=build
step "configure (optimised)" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
step "build (optimised)" cmake --build "$build" -j "$jobs"

# Fuzz smoke: every target runs briefly from its kept inputs, several at once.
fuzz_seconds=${QB_FUZZ_SECONDS:-15}
fuzz_one() {
  local exe=$1 name=${1##*/fuzz_} work
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
  # A fixed seed makes the smoke run the same inputs on every machine, so a
  # run that passed here cannot fail there by chance; a slow unit (a hang)
  # fails after 20 s instead of libFuzzer's default 20 minutes.
  if timeout --kill-after=10 $((fuzz_seconds + 120)) \
    "$exe" -seed=1 -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$root/build-sanitize/crash-$name-" "$work" >"build-sanitize/fuzz-$name.log" 2>&1; then
    echo "fuzz smoke: $name (${fuzz_seconds}s) passed"
    rm -rf "$work"
  else
    tail -40 "build-sanitize/fuzz-$name.log"
    echo "fuzz target $name failed"
    rm -rf "$work"
    return 1
  fi
}
if ls fuzz/*_*.cpp >/dev/null 2>&1; then
  fuzz_targets=()
  for src in fuzz/*_*.cpp; do
    name=${src##*/}
    fuzz_targets+=("fuzz_${name%.cpp}")
  done
  sanitize_tree --target "${fuzz_targets[@]}"
  export -f fuzz_one
  export fuzz_seconds root
  fuzz_jobs=$((jobs < 4 ? jobs : 4))
  fuzz_all() {
    printf '%s\n' build-sanitize/fuzz/fuzz_* | xargs -P "$fuzz_jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
  }
  step "fuzz smoke" fuzz_all
fi

cd "$build" && step "tests (optimised)" ctest --output-on-failure -j "$jobs" --timeout 600
