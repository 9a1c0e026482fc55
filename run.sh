#!/usr/bin/env bash
# Builds the program and starts it; arguments go to the program. The program
# runs in the caller's folder, so that file names given to it are relative
# to where it was started from.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/packages.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target quillbrooke
exec "$root/build/app/quillbrooke" "$@"
