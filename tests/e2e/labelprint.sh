#!/usr/bin/env bash
# The label printer as an operator runs it: three labels into the label
# file, one to LPT1 set up as a file; a printer that is not ready, which
# shows the error box three times and ends the program; and a label through
# a CUPS queue with a stand-in lp. Every output is checked byte for byte.
BUILD_DIR=$(cd "${1:?build directory}" && pwd)
LABELPRINT=$BUILD_DIR/labelprint/labelprint
[ -x "$LABELPRINT" ] || { echo "no labelprint binary at $LABELPRINT"; exit 1; }
E2E_NAME=labelprint
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/keys_records.bash"

{
  record 1 050693 1800 OK1AAA 599 579 001 "CW " JO60AA 100
  record 2 050693 1803 DL2BBB "59 " "57 " 002 SSB JN59AA 200
  record 3 050693 1805 SP3CCC 599 599 003 "CW " JO82AA 300
  record 4 050693 1807 OK2QSL 599 589 004 "CW " JN89AA 400
} >CONTEST.144
cp CONTEST.144 log.orig
printf 'OK1XYZ\r\nFT817\r\nYAGI\r\nJO60AA\r\nJoe\r\n' >JOE.USR

# The size A label of a QSO: call, mode, time, report.
label() {
  printf 'To radio :      %s\r\nConfirming 2-way %s contact\r\n05-06-93 at %sZ on 144 Mc  RST %s\r\n' "$1" "$2" "$3" "$4"
  printf 'RIG :  FT817\r\nANT :  YAGI\r\nLOCATOR :  JO60AA\r\nVy 73 & GL de Joe - OK1XYZ\r\n\r\n'
}
setup() { printf '\x1b@\x0f'; }

# Band, operator and log as the start-up menus offer them.
start_labelprint() {
  start_pane "$1"
  wait_for "BAND TO PRINT"
  type_text b; press Enter
  wait_for "OPERATOR FILE"
  press Enter
  wait_for "LOG FILE"
  press Enter
  wait_for "CONTEST.144 ══"
  wait_for "OK2QSL"
}
print_label() {
  press Enter
  wait_for "Print this label ? (Y/N)"
  type_text "${1:-y}"
}

# --- three labels into CONTEST.QSL, one to LPT1 = file:
printf 'SOUND = off\nLPT1.PRINTER = file:lpt1.prn\n' >DEVICES.CFG
start_labelprint "'$LABELPRINT'"
expect_screen "TARGET: CONTEST.QSL"
press F6
wait_for "V I E W   1 X 3.5"
expect_screen "   Vy 73 & GL de Joe - OK1XYZ"
type_text x
wait_gone "V I E W"
print_label
wait_for "<-- QSL"
press Up; print_label; wait_gone "Print this label"
press Up; print_label Y; wait_gone "Print this label"
press F3; type_text a; press Enter
wait_for "TARGET: PRINTER (LPT1)"
press Up; print_label; wait_gone "Print this label"
press Escape
wait_for "Do you really want to quit ?  (Y/N)"
type_text y
wait_for "EXIT=0"
expect_screen " LABELPRINT ver 1.3"
{
  setup; printf '\r\n'; label OK2QSL "CW " 1807 599
  setup; printf '\r\n'; label SP3CCC "CW " 1805 599
  setup; printf '\r\n'; label DL2BBB SSB 1803 "59 "
} >expected.qsl
same_bytes CONTEST.QSL expected.qsl
{ setup; label OK1AAA "CW " 1800 599; } >expected.prn
same_bytes lpt1.prn expected.prn
same_bytes CONTEST.144 log.orig

# --- a printer that is not ready: three error boxes, then the end
printf 'SOUND = off\nLPT1.PRINTER = file:no-such-dir/lpt1.prn\n' >DEVICES.CFG
start_labelprint "'$LABELPRINT'"
press F3; type_text a; press Enter
wait_for "TARGET: PRINTER (LPT1)"
print_label
for n in 1 2 3; do
  wait_for "Printer error - Press"
  press Escape
  sleep 0.3
done
wait_for "EXIT=0"
expect_screen "Program terminated - printer error !"
screen_text | grep -qF "Printer error" && fail "an error box after the third"
[ -e no-such-dir ] && fail "something was printed"
same_bytes CONTEST.QSL expected.qsl

# --- a CUPS queue: one raw job with the set-up bytes and the label
mkdir bin
printf '#!/bin/sh\nprintf "%%s|" "$@" >>"%s/lp.args"; echo >>"%s/lp.args"\ncat >>"%s/lp.job"\n' \
  "$WORK" "$WORK" "$WORK" >bin/lp
printf '#!/bin/sh\n[ "$2" = Labels ] && { echo "printer Labels is idle.  enabled since Mon"; exit 0; }\nexit 1\n' >bin/lpstat
chmod +x bin/lp bin/lpstat
printf 'SOUND = off\nLPT1.PRINTER = cups:Labels\n' >DEVICES.CFG
start_labelprint "PATH='$WORK/bin':\$PATH '$LABELPRINT'"
press F3; type_text a; press Enter
wait_for "TARGET: PRINTER (LPT1)"
press Up; press Up; print_label
wait_for "<-- QSL"
press Escape; wait_for "Do you really want to quit"; press Enter
wait_for "EXIT=0"
{ setup; label DL2BBB SSB 1803 "59 "; } >expected.job
same_bytes lp.job expected.job
printf -- '-d|Labels|-o|raw|-s|-t|KORVANT LPT1|\n' >expected.args
same_bytes lp.args expected.args
echo PASS
