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

for variant in debug sanitize tsan release; do
  dir="$root/build/$variant"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DKORVANT_BENCH=OFF)
  # The install and package checks build and pack the programs themselves:
  # once is enough.
  skip=(-E '^install\.')
  case $variant in
    sanitize) flags+=(-DKORVANT_SANITIZE=ON) ;;
    tsan) flags+=(-DKORVANT_TSAN=ON) ;;
    release) flags=(-DCMAKE_BUILD_TYPE=Release) skip=() ;;
  esac
  echo "== $variant build"
  cmake -S "$root" -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $variant tests"
  # A sanitizer report ends the program at once, so that no test passes over it.
  (cd "$dir" && ASAN_OPTIONS=abort_on_error=1 TSAN_OPTIONS=halt_on_error=1 \
    ctest --output-on-failure -j"$jobs" "${skip[@]}")
done

echo "== fuzz build"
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
