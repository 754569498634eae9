#!/usr/bin/env bash
# tools/run.sh as a newcomer starts it in a fresh clone: it builds, runs the
# program named first (korvant without one) and, started inside the
# repository, leaves nothing there that git status would show; started
# elsewhere it runs in the current directory and says nothing about it.
source "$(dirname "$0")/common.bash" "$1"
need git
commit=$(git -C "$SOURCE_DIR" rev-parse HEAD 2>/dev/null) || { echo "SKIP: the sources are no git clone"; exit 77; }
clone=$SCRATCH/clone
git clone -q "$SOURCE_DIR" "$clone" && git -C "$clone" checkout -q "$commit" || fail "cannot clone the sources"

out=$(cd "$clone" && tools/run.sh --version 2>"$SCRATCH/err.txt") || { cat "$SCRATCH/err.txt"; fail "tools/run.sh --version failed"; }
[ "$out" = "korvant $VERSION" ] || fail "tools/run.sh --version printed: $out"
grep -q "runs in $clone/contest" "$SCRATCH/err.txt" || fail "no word about contest/: $(cat "$SCRATCH/err.txt")"
[ -d "$clone/contest" ] || fail "contest/ was not made"
status=$(git -C "$clone" status --porcelain --untracked-files=all)
[ -z "$status" ] || fail "tools/run.sh left files in the clone: $status"

out=$(cd "$clone/korvant" && ../tools/run.sh dbmerge --version 2>/dev/null </dev/null)
[[ $out == "dbmerge $VERSION "* ]] || fail "tools/run.sh dbmerge --version printed: $out"
[ -z "$(git -C "$clone" status --porcelain --untracked-files=all)" ] || fail "tools/run.sh dbmerge left files"

mkdir "$SCRATCH/elsewhere"
(cd "$SCRATCH/elsewhere" && "$clone/tools/run.sh" --version >/dev/null 2>"$SCRATCH/err.txt") || fail "tools/run.sh from elsewhere failed"
[ ! -s "$SCRATCH/err.txt" ] || fail "tools/run.sh from elsewhere said: $(cat "$SCRATCH/err.txt")"
echo PASS
