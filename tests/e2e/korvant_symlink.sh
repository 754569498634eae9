#!/usr/bin/env bash
# The log is a symbolic link to a missing file (a USB stick not mounted).
# korvant says so at start and at the store, keeps the QSO on the line
# instead of hanging, and SIGTERM still ends it in order: the terminal given
# back, and the QSO written with the rest of the log in the link's place.
source "$(dirname "$0")/korvant_common.bash" "$1"

start_korvant() {
  start_pane "'$KORVANT' MYLOG; rc=\$?; stty -a | grep -o -- ' -\?icanon' | sed 's/^ /TTY=/'; (exit \$rc)"
}
printf 'QX1ABC\r\nJO59JX\r\nQX1ABC\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >MYLOG.PAR
ln -s stick/MYLOG.144 MYLOG.144

start_korvant
wait_for "MYLOG.144 is a symbolic link to a missing file"
press Enter
wait_gone "symbolic link"
type_text QX2XYZ; press Space; type_text 5; press Space; type_text JN58RD; press Enter
wait_for "MYLOG.144 is a symbolic link to a missing file"
wait_for "The QSO stays on the line"
[ -L MYLOG.144 ] || fail "the link was replaced during the contest"
[ -e stick ] && fail "the link's directory was created"
kill -TERM "$(korvant_pid)"
wait_for "EXIT=0"
expect_screen "TTY=icanon"
[ -f MYLOG.144 ] && [ ! -L MYLOG.144 ] || fail "the log was not written in the link's place"
[ "$(stat -c %s MYLOG.144)" = 58 ] || fail "the QSO on the line was not saved"
[ "$(call_at MYLOG.144 0)" = " 006 Q X 2 X Y Z" ] || fail "the saved record holds the wrong call"
echo PASS
