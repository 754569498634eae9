#!/usr/bin/env bash
# Builds the programs (installing what building and running needs) and
# starts one in this terminal: tools/run.sh [PROGRAM] [ARGUMENTS...], where
# PROGRAM is korvant (the default), dbmerge, or another program of the
# suite. Started inside the repository, the program runs in contest/ (made
# on first use, ignored by git) so that its files stay out of the sources;
# started elsewhere, in the current directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
# Not one of tools/test.sh's directories: this one is built without tests.
build=$root/build/run
"$root/tools/deps.sh"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANT_TESTS=OFF -DKORVANT_BENCH=OFF &&
       cmake --build "$build" -j"$(nproc)"; } >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "tools/run.sh: the build failed; the whole log is $build/build.log" >&2
  exit 1
fi
program=korvant
if (($#)) && [[ $1 =~ ^[a-z]+$ ]] && [ -x "$build/$1/$1" ]; then
  program=$1
  shift
fi
here=$(pwd -P)
if [ "$here" = "$root" ] || [[ $here == "$root"/* ]]; then
  mkdir -p "$root/contest"
  cd "$root/contest"
  echo "tools/run.sh: $program runs in $root/contest (the repository's own files stay clean)" >&2
fi
exec "$build/$program/$program" "$@"
