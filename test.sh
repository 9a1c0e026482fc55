#!/usr/bin/env bash
# Builds everything and runs every test.
#   ./test.sh              all three trees below, one after the other (what CI runs)
#   ./test.sh --sanitize   every test and a short libFuzzer run of every fuzz target under
#                          AddressSanitizer + UndefinedBehaviorSanitizer (clang, -O1, build-sanitize/)
#   ./test.sh --tsan       the tests of threaded code (scripts/tsan-tests.txt) under ThreadSanitizer
#   ./test.sh --optimised  the -O3 tree users run (build/): the program, the benchmarks, the
#                          tests that run the built program (CTest label "program") and those
#                          of the vector kernels (label "optimised")
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
[ -n "${QB_PACKAGES_CHECKED:-}" ] || scripts/packages.sh
export QB_PACKAGES_CHECKED=1

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
# The test programs build on a precompiled header, which ccache takes only
# with these relaxations.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=$(nproc)
# CTest's slots: three a core (QB_CORE_SLOTS in cmake/Modules.cmake).
slots=$((jobs * 3))

# Every step says how long it took, so that a CI log shows where time goes.
step() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "step: $name $((SECONDS - start)) s" >&2
  return "$rc"
}

case "${1:-}" in
  "")
    for tree in --sanitize --tsan --optimised; do
      step "tree $tree" "$0" "$tree"
    done
    exit 0 ;;
  --sanitize | --tsan | --optimised) ;;
  *) echo "usage: $0 [--sanitize | --tsan | --optimised]" >&2; exit 2 ;;
esac

# One sanitizer tree serves the tests and the fuzz targets: clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage, at -O1
# with assertions on. Line tables are all the sanitizers' reports need.
if [ "$1" = "--sanitize" ]; then
  build=build-sanitize
  CC=clang CXX=clang++ step "configure (sanitize)" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DQB_FUZZ=ON -DQB_SANITIZE=ON -DQB_BENCH=OFF >/dev/null
  step "build (sanitize)" cmake --build "$build" -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cd "$build"
  step "tests (sanitize)" ctest --output-on-failure -j "$slots" --timeout 600 -E '^fuzz_smoke[.]'
  step "fuzz smoke (sanitize)" ctest --output-on-failure -j "$slots" --timeout 600 -R '^fuzz_smoke[.]'
  exit 0
fi
if [ "$1" = "--tsan" ]; then
  build=build-tsan
  targets=()
  patterns=()
  while read -r target pattern _; do
    case "$target" in '' | '#'*) continue ;; esac
    targets+=("$target")
    # The list's patterns start with ^; CTest knows the tests as "program:Suite.Test".
    patterns+=("^$target:(${pattern#^})")
  done <scripts/tsan-tests.txt
  step "configure (tsan)" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_TSAN=ON -DQB_BENCH=OFF >/dev/null
  step "build (tsan)" cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  cd "$build"
  # CTest's own patterns hold too few groups for one a program: the tests are
  # picked here and handed over by number.
  picked=()
  while read -r number name; do
    for pattern in "${patterns[@]}"; do
      if [[ $name =~ $pattern ]]; then
        picked+=("$number")
        break
      fi
    done
  done < <(ctest -N | sed -nE 's/^ *Test +#([0-9]+): (.*)$/\1 \2/p')
  if [ ${#picked[@]} -eq 0 ]; then
    echo "scripts/tsan-tests.txt picks no test" >&2
    exit 1
  fi
  step "tests (tsan)" ctest --output-on-failure -j "$slots" --timeout 600 -I "0,0,0,$(IFS=,; echo "${picked[*]}")"
  exit 0
fi

# The optimised tree: the program, the benchmarks (built, not run), the tests
# that run the built program and those of the vector kernels, which GCC builds
# in processor variants. The other tests run in the sanitizer tree only
# (docs/ARCHITECTURE.md, "Build types").
build=build
step "configure (optimised)" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
step "build (optimised)" cmake --build "$build" -j "$jobs" --target quillbrooke app_tests numerics_tests tree_tests y5test_tests \
  $(cmake --build "$build" --target help | sed -n 's/^\(bench_[A-Za-z0-9_]*\):.*/\1/p' | grep -v '^bench_share_')
cd "$build" && step "tests (optimised)" ctest --output-on-failure -j "$slots" --timeout 600 -L 'program|optimised' \
  --no-tests=error
