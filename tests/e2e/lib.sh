# Shared by the end-to-end tests of the programs: a fresh working directory,
# a private tmux server of 80x25 for each run of a program, bounded waits on
# its pane. Source it with E2E_NAME set; it leaves the caller in $WORK.
set -u
WORK=$(mktemp -d)
SOCKET_BASE=korvant-${E2E_NAME:-e2e}-$$-$RANDOM
RUNS=0
SOCKET=$SOCKET_BASE-0
e2e_cleanup() {
  for n in $(seq 0 "$RUNS"); do tmux -L "$SOCKET_BASE-$n" kill-server 2>/dev/null; done
  rm -rf "$WORK"
}
trap e2e_cleanup EXIT
cd "$WORK" || exit 1

screen_text() { tmux -L "$SOCKET" capture-pane -p 2>/dev/null; }
fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  screen_text
  exit 1
}
# Waits up to 10 s for a text on the screen.
wait_for() {
  for _ in $(seq 1 100); do
    screen_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "waited in vain for: $1"
}
# Waits until a text is gone from the screen.
wait_gone() {
  for _ in $(seq 1 100); do
    screen_text | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "still on the screen: $1"
}
expect_screen() { screen_text | grep -qF -- "$1" || fail "not on the screen: $1"; }

# Runs a command line in $WORK in a server of its own (the one before is
# ended); the pane stays afterwards and shows the exit status as EXIT=<code>.
start_pane() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  RUNS=$((RUNS + 1))
  SOCKET=$SOCKET_BASE-$RUNS
  tmux -L "$SOCKET" -f /dev/null new -d -x 80 -y 25 "cd '$WORK' && $1; echo EXIT=\$?; sleep 600"
}
