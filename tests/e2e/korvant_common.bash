# Shared by the korvant end-to-end tests: lib.sh's directory and servers,
# keying ports that only trace, the keys and records of keys_records.bash.
# Usage: source it with the build directory as $1.
BUILD_DIR=$(cd "${1:?build directory}" && pwd)
KORVANT=$BUILD_DIR/korvant/korvant
[ -x "$KORVANT" ] || { echo "no korvant binary at $KORVANT"; exit 1; }
E2E_NAME=korvant
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/keys_records.bash"
# No real device is touched: one serial and one parallel port that trace.
printf 'COM1 = trace:com1.trc\nLPT1 = trace:lpt1.trc\nSOUND = off\n' >DEVICES.CFG

# Starts korvant with the arguments in a server of its own; the pane stays
# afterwards and shows the exit status as EXIT=<code>.
start_korvant() { start_pane "'$KORVANT' $*"; }
# The process of korvant: the child of the pane's shell.
korvant_pid() { pgrep -P "$(tmux -L "$SOCKET" display -p '#{pane_pid}')" -x korvant; }

# A length-prefixed text of at most N characters in N + 1 bytes (zero fill).
pstr() {
  local n=$1 s=$2
  printf "\\x$(printf %02x "${#s}")"
  printf '%s' "$s"
  head -c $((n - ${#s})) /dev/zero
}
# One 58-byte QsoRecord: number date time call rstSent rstRcvd serial mode
# locator points; the locator WIPE stands for the six code-254 characters.
record() {
  pstr 4 "$(printf '%4s' "$1")"
  pstr 6 "$2"
  pstr 4 "$3"
  pstr 14 "$4"
  pstr 3 "$5"
  pstr 3 "$6"
  pstr 4 "$7"
  pstr 3 "$8"
  if [ "$9" = WIPE ]; then printf '\x06\xfe\xfe\xfe\xfe\xfe\xfe'; else pstr 6 "$9"; fi
  local p=${10}
  printf "\\x$(printf %02x $((p & 255)))\\x$(printf %02x $(((p >> 8) & 255)))"
}
# The call of record N (0-based) as od shows it: length byte, then the
# characters (COUNT bytes in all, 7 by default).
call_at() { dd if="$1" bs=1 skip=$(($2 * 58 + 17)) count=${3:-7} 2>/dev/null | od -An -c | tr -s ' '; }
# Waits up to 10 s until the file has the size.
wait_size() {
  for _ in $(seq 1 100); do [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ] && return 0; sleep 0.1; done
  fail "$1 is not $2 bytes but $(stat -c %s "$1" 2>/dev/null)"
}
same_bytes() {
  cmp -s "$1" "$2" || {
    echo "--- $1 differs from what was expected:"
    cmp "$1" "$2"
    xxd "$1" | head -20
    echo "--- expected"
    xxd "$2" | head -20
    fail "$1 is not as expected"
  }
}
