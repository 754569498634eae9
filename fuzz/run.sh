#!/usr/bin/env bash
# Runs every fuzz target of BUILD_DIR for SECONDS each (default 60) on a
# corpus in CORPUS_DIR (default: a fresh one from corpus.sh). Crash files land
# in CORPUS_DIR/artifacts/. Stops at the first target that fails.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS] [CORPUS_DIR]}" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
corpus=${3:-$(mktemp -d)}
mkdir -p "$corpus"
corpus=$(cd "$corpus" && pwd)
"$here/corpus.sh" "$corpus"
mkdir -p "$corpus/artifacts"
for target in keydecode splitlines settings dbline logfile parameters setupfile headerfile country clockfile \
  notebookfile operatorfile adifwriter ediwriter; do
  mkdir -p "$corpus/$target"
  echo "== fuzz_$target"
  # A private working directory: nothing the targets touch lands in the tree.
  work=$(mktemp -d)
  (cd "$work" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$corpus/artifacts/$target-" "$corpus/$target")
  rm -rf "$work"
done
