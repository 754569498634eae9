#!/usr/bin/env bash
# Builds the programs (installing what the build needs) and starts korvant in
# this terminal; arguments go to korvant (the contest name). A first argument
# labelprint (too long for a contest name) starts the label printer instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKORVANT_TESTS=OFF -DKORVANT_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" >/dev/null
program=korvant
case "${1:-}" in
  labelprint) program=$1; shift ;;
esac
exec "$root/build/release/$program/$program" "$@"
