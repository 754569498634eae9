#!/usr/bin/env bash
# Files that fail during a contest, as an operator meets them: a log made
# read-only, a full disk (a file-size limit stands for it), outputs that
# cannot be written and another band's log that cannot be read. Each is told
# at once, the QSO stays on the entry line, and it is logged after the
# operator has made room; the program never ends on its own.
source "$(dirname "$0")/korvant_common.bash" "$1"

printf 'QX1ABC\r\nJO59JX\r\nQX1ABC\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >MYLOG.PAR
log_qso() { type_text "$1"; press Space; type_text "$2"; press Space; type_text "$3"; press Enter; }
still_running() { screen_text | grep -q "EXIT=" && fail "korvant ended"; return 0; }
quit_in_order() {
  press M-x
  wait_for "Are you sure ?"
  type_text y
  wait_for "EXIT=0"
}

# 1. A log that cannot be written is told at start, and again at the store.
# (Permissions bind only a user that is not root: korvant runs as nobody.)
record 1 060626 1200 QX2XYZ "59 " "59 " 001 SSB JN58RD 0 >MYLOG.144
chmod 444 MYLOG.144
chmod 777 "$WORK"
chmod 666 MYLOG.PAR DEVICES.CFG
run_as=""
[ "$(id -u)" = 0 ] && run_as="setpriv --reuid=65534 --regid=65534 --clear-groups"
start_pane "$run_as '$KORVANT' MYLOG"
wait_for "MYLOG.144 cannot be written: Permission denied"
press Enter
wait_gone "cannot be written"
log_qso QX3ABC 7 JN58RE
wait_for "I/O error 13 (Permission denied) in open of MYLOG.144"
press Enter
wait_gone "I/O error 13"
expect_screen "QX3ABC"
still_running
chmod 666 MYLOG.144  # the operator mends it
press Enter
wait_size MYLOG.144 116
[ "$(call_at MYLOG.144 1)" = " 006 Q X 3 A B C" ] || fail "the QSO was not logged after the mend"
quit_in_order

# 2. The disk fills up: eight QSOs fit the 512 bytes, the ninth does not.
rm MYLOG.144
for n in 1 2 3 4 5 6 7 8; do record $n 060626 1200 QX${n}AA "59 " "59 " 00$n SSB JN58RD 0; done >MYLOG.144
start_pane "prlimit --fsize=512:unlimited '$KORVANT' MYLOG"
wait_for "SCORE"
pid=$(korvant_pid)
log_qso QX9ZZZ 9 JN58RE
wait_for "I/O error 27 (File too large) in write of MYLOG.144"
press Enter
wait_gone "I/O error 27"
expect_screen "QX9ZZZ"
still_running
prlimit --pid "$pid" --fsize=unlimited  # room is made
press Enter
wait_size MYLOG.144 522
[ "$(call_at MYLOG.144 8)" = " 006 Q X 9 Z Z Z" ] || fail "QSO 9 was not logged after room was made"
[ "$(call_at MYLOG.144 7 6)" = " 005 Q X 8 A A" ] || fail "QSO 8 was harmed"
quit_in_order

# 3. The outputs cannot be written (a directory in each file's place) and
# another band's log is a directory: each is told in a box, the contest goes
# on, and the station the QSO taught the database is saved at the quit.
rm -f MYLOG.144 CALL_LOC.DAT
mkdir MYLOG.2M MYLOG.RE2 MYLOG.ADI MYLOG.432
start_korvant MYLOG
wait_for "SCORE"
log_qso QX3ABC 7 JN58RE
wait_size MYLOG.144 58
type_text PRINTLOG; press Enter
wait_for "CONTEST  LOG  PRINTING 144MHZ"
press Enter Enter Enter Enter Enter Enter
wait_for "(range 30 - 70)"
type_text 30; press Enter
wait_for "in rename of MYLOG.2M"
press Escape
wait_for "in rename of MYLOG.RE2"
press Escape
wait_for "NO CONTEST LOG    -> MYLOG.2M"
wait_for "2M NO REPORT      -> MYLOG.RE2"
still_running
type_text ADIF; press Enter
wait_for "File MYLOG.ADI exist! Overwrite? Y/N"
type_text y
wait_for "in rename of MYLOG.ADI"
press Escape
wait_for "NO ADIF FILE     -> MYLOG.ADI !"
rmdir MYLOG.ADI  # the operator makes room
type_text ADIF; press Enter
wait_for "in read of MYLOG.432: left out of the ADIF"
press Enter
wait_for "PART CONVERTED   -> MYLOG.ADI !"
grep -q "<call:6>QX3ABC" MYLOG.ADI || fail "the ADIF file lacks the 144 MHz QSO"
mkdir MYLOG.NOT
press M-n
wait_for "NOTEBOOK HELP"
press Escape
wait_for "in rename of MYLOG.NOT"
press Escape
wait_gone "NOTEBOOK HELP"
still_running
quit_in_order
grep -q "QX3ABC  JN58RE" CALL_LOC.DAT || fail "the learnt station is not in CALL_LOC.DAT"
echo PASS
