# Shared by the dbmerge end-to-end tests: a fresh directory, a private tmux
# server of 80x25 running the real binary in it, bounded waits on the pane.
# Usage: source it with the build directory as $1.
set -u
BUILD_DIR=${1:?build directory}
DBMERGE=$BUILD_DIR/dbmerge/dbmerge
[ -x "$DBMERGE" ] || { echo "no dbmerge binary at $DBMERGE"; exit 1; }
WORK=$(mktemp -d)
SOCKET=dbmerge-e2e-$$-$RANDOM
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK" || exit 1

# Runs dbmerge with the arguments in the pane; the pane stays afterwards and
# shows the exit status as EXIT=<code>.
start_dbmerge() {
  tmux -L "$SOCKET" -f /dev/null new -d -x 80 -y 25 \
    "cd '$WORK' && '$DBMERGE' $*; echo EXIT=\$?; sleep 600"
}

screen_text() { tmux -L "$SOCKET" capture-pane -p; }

fail() {
  echo "FAIL: $*"
  echo "--- screen ---"
  screen_text
  exit 1
}

# Waits up to 10 s for a text on the screen.
wait_for() {
  local text=$1
  for _ in $(seq 1 100); do
    screen_text | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "waited in vain for: $text"
}

expect_screen() { screen_text | grep -qF -- "$1" || fail "not on the screen: $1"; }

# Byte-for-byte comparison of a file with what printf makes of a format.
expect_file() {
  local name=$1 format=$2
  printf "$format" >"$WORK/.expected"
  cmp -s "$WORK/.expected" "$name" || {
    echo "--- $name ---"; od -c "$name" 2>&1 | head -20
    echo "--- expected ---"; od -c "$WORK/.expected" | head -20
    fail "$name differs"
  }
}

# The inputs of both tests. a.dat folds QX1AB/KP20LE (case), keeps a band
# byte of 26 and a 14-character line; b.dat folds into band bytes 13 and 10
# and shares QX2CD/JO20AA with a.dat. Created in lower case on purpose.
INPUT_A='QX1AB   KP20LE\002\r\nqx1ab   kp20le\004\r\nQX2CD   JO20AA\032\r\nQX3EF   JN59XX\r\nQX1AB   KP20LF\001\r\n'
INPUT_B='QX9ZZ   IO91AA\010\r\nQX2CD   JO20AA\015\r\nQX2CD   JO20AA\001\r\nQX9ZZ   IO91AA\012\r\n'
write_inputs() {
  printf "$INPUT_A" >a.dat
  printf "$INPUT_B" >b.dat
}
