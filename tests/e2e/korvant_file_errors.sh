#!/usr/bin/env bash
# File faults. A faulty DEVICES.CFG line is shown at start. A log that is no file (a directory, a FIFO) ends the start
# with a message and the terminal given back, before anything blocks. A store
# that fails during the contest ends nothing: the box names the error, the
# QSO stays on the line, and Enter logs it once the log is back.
source "$(dirname "$0")/korvant_common.bash" "$1"

# After korvant ends the pane shows its exit status and the terminal's
# canonical-mode flag ("icanon", or "-icanon" if raw mode was left behind).
start_korvant() {
  start_pane "'$KORVANT' MYLOG; rc=\$?; stty -a | grep -o -- ' -\?icanon' | sed 's/^ /TTY=/'; (exit \$rc)"
}
expect_fatal_end() {
  wait_for "EXIT="
  screen_text | grep -qF -- "$1" || fail "message missing: $1"
  screen_text | grep -qx "EXIT=1" || fail "exit status is not 1"
  screen_text | grep -qx "TTY=icanon" || fail "terminal left in raw mode"
}

printf 'QX1ABC\r\nJO59JX\r\nQX1ABC\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >MYLOG.PAR

# 0. A faulty line of DEVICES.CFG is shown at start; the program goes on.
printf 'COM1 = trace:com1.trc\nLPT1 = trace:lpt1.trc\nCOM7 = /dev/ttyS0\nSOUND = off\n' >DEVICES.CFG
start_korvant
wait_for "DEVICES.CFG line 3: "
press Enter
wait_gone "DEVICES.CFG line 3"
wait_for "SCORE"
press M-x
wait_for "Are you sure ?"
type_text y
wait_for "EXIT=0"
printf 'COM1 = trace:com1.trc\nLPT1 = trace:lpt1.trc\nSOUND = off\n' >DEVICES.CFG
rm -f MYLOG.144

# 1. The log of the band is a directory, then a FIFO.
mkdir MYLOG.144
start_korvant
expect_fatal_end "MYLOG.144 is not a regular file"
rmdir MYLOG.144
mkfifo MYLOG.144
start_korvant
expect_fatal_end "MYLOG.144 is not a regular file"
rm MYLOG.144

# 2. One QSO is stored; then the log's place is taken and the next store fails.
start_korvant
wait_for "SCORE"
tmux -L "$SOCKET" send-keys QX2XYZ Space 5 Space JN58RD Enter
wait_size MYLOG.144 58
[ "$(call_at MYLOG.144 0)" = " 006 Q X 2 X Y Z" ] || fail "QSO 1 record holds the wrong call"
mv MYLOG.144 KEPT.144
mkdir MYLOG.144
tmux -L "$SOCKET" send-keys QX3ABC Space 7 Space JN58RE Enter
wait_for "MYLOG.144 is not a regular file"
[ "$(stat -c %s KEPT.144)" = 58 ] || fail "the stored QSO was touched"
press Enter
wait_gone "is not a regular file"
expect_screen "QX3ABC"
# The log is back: Enter in the locator field logs the QSO still on the line.
rmdir MYLOG.144
mv KEPT.144 MYLOG.144
press Enter
wait_size MYLOG.144 116
[ "$(call_at MYLOG.144 1)" = " 006 Q X 3 A B C" ] || fail "QSO 2 was not logged after the retry"
screen_text | grep -q "EXIT=" && fail "korvant ended"
echo "PASS"
