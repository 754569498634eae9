#!/usr/bin/env bash
# Builds everything and runs the test suite four times: a Debug build, one
# with AddressSanitizer and UndefinedBehaviorSanitizer, one with
# ThreadSanitizer and a Release build (the benchmarks, built only there, and
# the install and package checks, run only there); then builds the fuzz
# targets and runs each briefly on its starting corpus, so that they keep
# compiling and a reader's regression shows. Warnings are errors in every
# build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" --test
jobs=$(nproc)
fuzz_seconds=${KORVANT_FUZZ_SECONDS:-5}

# The folders include only folders below them, and none in a circle.
echo "== include levels"
python3 "$root/tools/layers.py"

for variant in debug sanitize tsan release; do
  dir="$root/build/$variant"
  # Every option, every time: a directory configured otherwise before (by
  # hand, or an older tools/run.sh) keeps its cache.
  type=Debug bench=OFF sanitize=OFF tsan=OFF
  # The install and package checks build and pack the programs themselves:
  # once is enough.
  skip=(-E '^install\.')
  case $variant in
    sanitize) sanitize=ON ;;
    tsan) tsan=ON ;;
    release) type=Release bench=ON skip=() ;;
  esac
  flags=(-DCMAKE_BUILD_TYPE=$type -DKORVANT_TESTS=ON -DKORVANT_BENCH=$bench -DKORVANT_SANITIZE=$sanitize
    -DKORVANT_TSAN=$tsan -DKORVANT_FUZZ=OFF)
  echo "== $variant build"
  cmake -S "$root" -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $variant tests"
  # A sanitizer report ends the program at once, so that no test passes over
  # it; a build without tests is a failure, not a pass.
  (cd "$dir" && ASAN_OPTIONS=abort_on_error=1 TSAN_OPTIONS=halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
    ctest --output-on-failure --no-tests=error -j"$jobs" "${skip[@]}")
done

# The one clang build: every program and library of the tree (not only the
# fuzz targets) is compiled here, with -Wthread-safety as an error, so that
# what the tick threads share is checked against its lock.
echo "== fuzz build (clang, thread-safety analysis)"
dir="$root/build/fuzz"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DKORVANT_FUZZ=ON \
  -DKORVANT_TESTS=OFF -DKORVANT_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$jobs"
echo "== fuzz runs (${fuzz_seconds} s each)"
corpus="$dir/corpus"
rm -rf "$corpus"
"$root/fuzz/run.sh" "$dir" "$fuzz_seconds" "$corpus" >"$dir/fuzz.log" 2>&1 || {
  tail -n 60 "$dir/fuzz.log"
  echo "a fuzz target failed: the input that broke it is in $corpus/artifacts/"
  exit 1
}
grep '^== ' "$dir/fuzz.log"
