# Shared by the tests of the console's probe programs: the probe's path, a
# scratch directory, a private tmux server whose session $SESSION runs a
# plain shell, and bounded waits on its screen.
# Usage: source it with the build directory and the probe's name.
set -euo pipefail

BUILD=$(cd "${1:?build directory}" && pwd)
PROBE=$BUILD/tests/e2e/${2:?probe name}
[[ -x $PROBE ]] || { echo "no probe at $PROBE"; exit 1; }
SOCKET=korvant-$2-$$
WORK=$(mktemp -d)
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  rm -rf "$WORK" 2>/dev/null || { sleep 0.2; rm -rf "$WORK"; }
}
trap cleanup EXIT

tm() { tmux -L "$SOCKET" "$@"; }
SESSION=none
screen_text() { tm capture-pane -p -t "$SESSION"; }
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen_text || true
  exit 1
}
# wait_for TEXT [SECONDS]: poll the screen until it shows TEXT.
wait_for() {
  local text=$1 tries=$((${2:-5} * 50))
  for ((i = 0; i < tries; i++)); do
    screen_text | grep -qF -- "$text" && return 0
    sleep 0.02
  done
  fail "timed out waiting for '$text'"
}
