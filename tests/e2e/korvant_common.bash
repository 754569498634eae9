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

# The call of record N (0-based) as od shows it: length byte, then the
# characters (COUNT bytes in all, 7 by default).
call_at() { dd if="$1" bs=1 skip=$(($2 * 58 + 17)) count=${3:-7} 2>/dev/null | od -An -c | tr -s ' '; }
# Waits up to 10 s until the file has the size.
wait_size() {
  for _ in $(seq 1 100); do [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ] && return 0; sleep 0.1; done
  fail "$1 is not $2 bytes but $(stat -c %s "$1" 2>/dev/null)"
}

# The rest of a new contest's set-up form after the station lines: the
# category, the CW port (the menu's second entry, LPT1), the help, and the
# clock set to 12:00 on 6 June 2026; returns at the main screen.
finish_new_contest() {
  wait_for "CATEGORY"
  press Enter
  wait_for "CW PORT"
  wait_for "2. LPT1"
  press Enter
  wait_for "Enter to accept..."
  press Enter
  # A new contest shows the help, then asks for the clock.
  wait_for "H E L P"
  press Escape
  wait_for "GMT OK?"
  type_text "1200"; press Enter
  type_text "060626"; press Enter
  wait_gone "GMT OK?"
  wait_for "╚══RX═"
}
