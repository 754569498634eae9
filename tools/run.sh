#!/usr/bin/env bash
# Builds the programs (installing what the build needs) and starts korvant in
# this terminal; arguments go to korvant (the contest name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKORVANT_TESTS=OFF -DKORVANT_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" >/dev/null
exec "$root/build/release/korvant/korvant" "$@"
