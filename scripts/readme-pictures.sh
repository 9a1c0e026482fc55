#!/usr/bin/env bash
# Makes the README's pictures (docs/emulated-run.png, docs/step-family.png)
# again from its examples with the -O3 program, building it first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target quillbrooke
python3 "$root/scripts/readme_pictures.py" "$root/build/app/quillbrooke" "$root"
