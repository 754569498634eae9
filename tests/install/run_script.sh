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

# A whole start in a terminal, from a subdirectory of the clone: the
# contest's files go to contest/, which git ignores.
need tmux
socket=korvant-run-$$-$RANDOM
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$SCRATCH"' EXIT
printf 'COM1 = off\nLPT1 = off\nSOUND = off\n' >"$clone/contest/DEVICES.CFG"  # no real port touched
tmux -L "$socket" -f /dev/null new -d -x 80 -y 25 "cd '$clone/korvant' && ../tools/run.sh first; echo EXIT=\$?; sleep 600"
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {
  for _ in $(seq 1 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  screen
  fail "waited in vain for: $1"
}
keys() { for k in "$@"; do tmux -L "$socket" send-keys "$k"; sleep 0.1; done; }
wait_for "C  A  L  L"
tmux -L "$socket" send-keys -l OK1XYZ; keys Enter
tmux -L "$socket" send-keys -l JO60AA; keys Enter Enter Enter Enter
wait_for "CATEGORY"; keys Enter
wait_for "Enter to accept..."; keys Enter  # no CW port menu: the ports are off
wait_for "H E L P"; keys Escape
wait_for "GMT OK?"; keys Enter Enter
keys M-x
wait_for "Are you sure ?"; keys y
wait_for "EXIT=0"
[ -f "$clone/contest/FIRST.PAR" ] || fail "the contest's files are not in contest/: $(ls "$clone/contest")"
status=$(git -C "$clone" status --porcelain --untracked-files=all)
[ -z "$status" ] || fail "a contest run left files in the clone: $status"

out=$(cd "$clone/korvant" && ../tools/run.sh dbmerge --version 2>/dev/null </dev/null)
[[ $out == "dbmerge $VERSION "* ]] || fail "tools/run.sh dbmerge --version printed: $out"
[ -z "$(git -C "$clone" status --porcelain --untracked-files=all)" ] || fail "tools/run.sh dbmerge left files"

mkdir "$SCRATCH/elsewhere"
(cd "$SCRATCH/elsewhere" && "$clone/tools/run.sh" --version >/dev/null 2>"$SCRATCH/err.txt") || fail "tools/run.sh from elsewhere failed"
[ ! -s "$SCRATCH/err.txt" ] || fail "tools/run.sh from elsewhere said: $(cat "$SCRATCH/err.txt")"
echo PASS
