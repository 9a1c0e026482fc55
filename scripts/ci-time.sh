#!/usr/bin/env bash
# Times a clean CI run the way CI runs it: a fresh clone of a commit, CI=true,
# the run pinned to some cores, and an empty ccache of its own.
#
#   scripts/ci-time.sh [--cores LIST] [--ccache DIR] [--keep] [REV]
#
#   --cores LIST  the cores the run may use (taskset list; default 0,1)
#   --ccache DIR  the ccache folder; it is emptied first unless --keep is given
#                 (default: a new folder beside the clone)
#   --keep        keep what DIR holds: the second run of a developer's
#                 machine, with the ccache that a first run left behind
#   REV           the commit to clone (default HEAD)
#
# It prints each step's wall time (the "step:" lines of test.sh) and the
# whole run's, and leaves the clone and its log in a temporary folder it
# names. It exits with CI's exit code.
set -euo pipefail
cores=0,1
ccache_dir=""
keep=0
rev=HEAD
while (($#)); do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --ccache) ccache_dir=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,16p' "$0"; exit 0 ;;
    *) rev=$1; shift ;;
  esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse "$rev")
work=$(mktemp -d /tmp/ci-time.XXXXXX)
git clone -q --no-local "$repo" "$work/clone"
git -C "$work/clone" checkout -q "$commit"
[ -n "$ccache_dir" ] || ccache_dir="$work/ccache"
if ((!keep)); then
  rm -rf "$ccache_dir"
fi
mkdir -p "$ccache_dir"
log="$work/ci.log"
echo "ci-time: ${commit:0:12} on cores $cores, ccache $ccache_dir ($( ((keep)) && echo kept || echo empty)), log $log"

start=$(date +%s)
rc=0
(cd "$work/clone" && CI=true CCACHE_DIR="$ccache_dir" taskset -c "$cores" bash .ci/run </dev/null >"$log" 2>&1) || rc=$?
total=$(($(date +%s) - start))

grep '^step: ' "$log" || true
printf 'ci-time: total %d s (%d min %02d s), exit %d\n' "$total" $((total / 60)) $((total % 60)) "$rc"
exit "$rc"
