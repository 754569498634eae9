#!/usr/bin/env bash
# The operator's preferences in the real terminal: settings changed with
# call-field commands and Shift-F3, saved with Ctrl-S into an operator
# set-up file (checked byte for byte), the clock corrected with Alt-T; after a
# restart the correction is still in force, DEFAULT.SET is in use again and
# Ctrl-L brings the operator's file back.
source "$(dirname "$0")/korvant_common.bash" "$1"

start_korvant setf
wait_for "FILE NAME  :  SETF.144  &  SETF.PAR"
type_text "OK1XYZ"; press Enter
type_text "JO60AA"; press Enter
type_text "OP1"; press Enter
type_text "HOME"; press Enter
type_text "HILL"; press Enter
wait_for "CATEGORY"; press Enter
wait_for "CW PORT"; press Enter
wait_for "Enter to accept..."; press Enter
wait_for "H E L P"; press Escape
wait_for "GMT OK?"; press Enter Enter
wait_gone "GMT OK?"
wait_for "╚══RX═"

type_text "ABBREV"; press Enter; wait_for "CW ABBREV -  OFF"
type_text "CQCQ5"; press Enter; wait_for "F1 LOOP   -  ON 5 sec."
type_text "SOUND800"; press Enter; wait_for "CW TONE   -  800 Hz"
press S-F3; wait_for "MACRO HELP"; wait_for "Current F3 text -  TU %5"
type_text "tu 73"; press Enter; wait_gone "MACRO HELP"
press C-s; wait_for "SAVE SETUP"
type_text "op1"; press Enter; wait_gone "SAVE SETUP"
for _ in $(seq 1 50); do [ -f OP1.SET ] && break; sleep 0.1; done
printf '%s\r\n' 22 0 "AU " FALSE TRUE 800 FALSE " 1.0000000000E+00" 600 TRUE 90 \
  "CQ TEST %5 %5" "%2%3" "TU 73" "%5" "" "%4" "QRZ? %5" "CL?" "SRI QSO B4" "%1 %2%3 %4" >expected.set
same_bytes OP1.SET expected.set

# The clock is put to 03:00; the system clock itself is not touched.
press M-t; wait_for "GMT OK?"
type_text "0300"; press Enter Enter
wait_gone "GMT OK?"
wait_for "TIME - 03:0"
[ -f KORVANT.CLK ] || fail "the clock correction was not kept"
press M-x; wait_for "Are you sure ?"; press y
wait_for "EXIT=0"

start_korvant SETF
wait_for "S E T U P -   DEFAULT.SET"
wait_for "TIME - 03:0"
screen_text | grep -qF "CW ABBREV -  ON" || fail "DEFAULT.SET was not in use after the restart"
press C-l; wait_for "LOAD SETUP"
letter=$(screen_text | grep -oE '[A-T]\.  OP1' | head -c 1)
[ -n "$letter" ] || fail "OP1 is not offered"
press "$(printf '%s' "$letter" | tr 'A-T' 'a-t')" Enter
wait_for "S E T U P -   OP1.SET"
for value in "CW ABBREV -  OFF" "F1 LOOP   -  ON 5 sec." "CW TONE   -  800 Hz"; do
  screen_text | grep -qF "$value" || fail "after Ctrl-L the panel lacks: $value"
done
press S-F3; wait_for "Current F3 text -  TU 73"; press Escape; wait_gone "MACRO HELP"
press M-x; wait_for "Are you sure ?"; press y
wait_for "EXIT=0"
echo "PASS"
