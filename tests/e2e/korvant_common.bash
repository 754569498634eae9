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
