#!/usr/bin/env bash
# A file error ends korvant with the platform's message and its code, and the
# terminal is given back in cooked mode: once while the log is loaded at
# start, once while a QSO is stored. The QSO stored before the error stays.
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

# 1. The log of the band cannot be read.
mkdir MYLOG.144
start_korvant
expect_fatal_end "I/O error 21 (Is a directory) in read of MYLOG.144"
rmdir MYLOG.144

# 2. One QSO is stored; then the log's place is taken and the next store fails.
start_korvant
wait_for "SCORE"
tmux -L "$SOCKET" send-keys QX2XYZ Space 5 Space JN58RD Enter
for _ in $(seq 1 100); do [ "$(stat -c %s MYLOG.144 2>/dev/null)" = 58 ] && break; sleep 0.1; done
[ "$(stat -c %s MYLOG.144 2>/dev/null)" = 58 ] || fail "QSO 1 is not one 58-byte record"
# call field: length 6 then the call, at offset 17
[ "$(dd if=MYLOG.144 bs=1 skip=17 count=7 2>/dev/null | od -An -c | tr -s ' ')" = " 006 Q X 2 X Y Z" ] ||
  fail "QSO 1 record holds the wrong call"
mv MYLOG.144 KEPT.144
mkdir MYLOG.144
tmux -L "$SOCKET" send-keys QX3ABC Space 7 Space JN58RE Enter
expect_fatal_end "I/O error 21 (Is a directory) in open of MYLOG.144"
[ "$(stat -c %s KEPT.144)" = 58 ] || fail "the stored QSO was touched"
echo "PASS"
