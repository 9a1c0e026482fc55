#!/usr/bin/env bash
# One fuzz target's smoke run under CTest: every kept input of its corpus,
# then new inputs for QB_FUZZ_SECONDS (default 3) in all. The corpus is
# copied first, since libFuzzer adds what it finds to the folder it is given.
#   smoke.sh FUZZ_PROGRAM CORPUS_FOLDER CRASH_PREFIX
set -euo pipefail
exe=$1 corpus=$2 crash_prefix=$3
seconds=${QB_FUZZ_SECONDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
[ -d "$corpus" ] && cp -r "$corpus/." "$work/corpus/"
# A fixed seed makes the smoke run the same inputs on every machine, so a run
# that passed here cannot fail there by chance; a slow unit (a hang) fails
# after 20 s instead of libFuzzer's default 20 minutes. libFuzzer stops only
# once more whole seconds than -max_total_time have passed: one less than
# the seconds meant.
limit=$((seconds > 1 ? seconds - 1 : 1))
if "$exe" -seed=1 -max_total_time="$limit" -timeout=20 -rss_limit_mb=2048 -print_final_stats=0 \
  -artifact_prefix="$crash_prefix" "$work/corpus" >"$work/log" 2>&1; then
  echo "fuzz smoke: $(ls "$work/corpus" | wc -l) inputs after ${seconds} s"
else
  tail -40 "$work/log"
  exit 1
fi
