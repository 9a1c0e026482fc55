#!/usr/bin/env bash
# Times a clean CI run the way CI runs it: a fresh clone of a commit, CI=true,
# the run pinned to some cores, and an empty ccache of its own.
#
#   scripts/ci-time.sh [--cores LIST] [--busy] [--ccache DIR] [--keep] [--work DIR] [REV]
#
#   --cores LIST  the cores the run may use (taskset list; default 0,1)
#   --busy        keeps every other core of the machine busy while the run
#                 lasts (one spinning process a core): the run of a machine
#                 that does other work
#   --ccache DIR  the ccache folder; it is emptied first unless --keep is given
#                 (default: the work folder's name with .ccache added)
#   --keep        keep what the ccache holds: the second run of a developer's
#                 machine, with the ccache that a first run left behind
#   --work DIR    the folder the clone and its log go into, emptied first
#                 (default /tmp/qb-ci-time). Like a CI runner's workspace it
#                 is the same folder every run: the test programs' precompiled
#                 header holds absolute paths, so only a build in the same
#                 folder finds their objects in the ccache. Give each of two
#                 runs at once a folder of its own.
#   REV           the commit to clone (default HEAD)
#
# It prints each step's wall time (the "step:" lines of test.sh) and the
# whole run's, and leaves the clone and its log in the work folder. It exits
# with CI's exit code.
set -euo pipefail
cores=0,1
ccache_dir=""
keep=0
busy=0
work=/tmp/qb-ci-time
rev=HEAD
while (($#)); do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --ccache) ccache_dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --busy) busy=1; shift ;;
    --work) work=$2; shift 2 ;;
    -h | --help) sed -n '2,26p' "$0"; exit 0 ;;
    *) rev=$1; shift ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse "$rev")
rm -rf "$work"
mkdir -p "$work"
git clone -q --no-local "$repo" "$work/clone"
git -C "$work/clone" checkout -q "$commit"
[ -n "$ccache_dir" ] || ccache_dir="$work.ccache"
if ((!keep)); then
  rm -rf "$ccache_dir"
fi
mkdir -p "$ccache_dir"
log="$work/ci.log"
echo "ci-time: ${commit:0:12} on cores $cores, ccache $ccache_dir ($( ((keep)) && echo kept || echo empty)), log $log"

# The cores of a taskset list ("0,1", "0-3,6").
expand_cores() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
spinners=()
stop_spinners() { ((${#spinners[@]} == 0)) || kill "${spinners[@]}" 2>/dev/null || true; }
trap stop_spinners EXIT
if ((busy)); then
  mapfile -t used < <(expand_cores "$cores")
  for ((core = 0; core < $(nproc --all); ++core)); do
    [[ " ${used[*]} " == *" $core "* ]] && continue
    taskset -c "$core" bash -c 'while :; do :; done' &
    spinners+=($!)
  done
  echo "ci-time: ${#spinners[@]} other cores kept busy"
fi

start=$(date +%s)
rc=0
(cd "$work/clone" && CI=true CCACHE_DIR="$ccache_dir" taskset -c "$cores" bash .ci/run </dev/null >"$log" 2>&1) || rc=$?
total=$(($(date +%s) - start))

grep '^step: ' "$log" || true
printf 'ci-time: total %d s (%d min %02d s), exit %d\n' "$total" $((total / 60)) $((total % 60)) "$rc"
exit "$rc"
