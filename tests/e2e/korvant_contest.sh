#!/usr/bin/env bash
# A whole small contest typed as an operator would: the contest chosen at
# the prompt, the set-up form, the help and the clock confirmation; ten QSOs
# with one dupe, moves with space and Tab, an older QSO corrected and
# completed again, another wiped; a band change to 432 MHz and back; Alt-X
# and Y. The files are checked byte for byte; a restart with the same name
# needs no set-up and shows the last QSOs.
source "$(dirname "$0")/korvant_common.bash" "$1"

# A QSO typed field by field with Enter.
log_qso() {
  type_text "$1"; press Enter Enter Enter
  type_text "$2"; press Enter
  type_text "$3"; press Enter
  wait_for "$(printf '%4s' "$4")  $1"
}

start_korvant
wait_for "ARCHIVED CONTEST FILES"
wait_for "Enter file name (max. 8 char) : "
type_text "contest"; press Enter
wait_for "FILE NAME  :  CONTEST.144  &  CONTEST.PAR"
type_text "OK1XYZ"; press Enter
type_text "JO60AA"; press Enter
type_text "OP1 OP2"; press Enter
type_text "HOME 1"; press Enter
type_text "PORT 2"; press Enter
finish_new_contest
screen_text | grep -qF "S E T U P -   DEFAULT.SET" || fail "status panel without the set-up name"

log_qso DL1AAA 1 JO62QM 1200
log_qso DL2BBB 2 JN79AA 1200
# Space jumps call -> serial -> locator; Tab goes back locator -> serial ->
# report received -> report sent, where Enter logs the complete QSO.
type_text "DL3CCC"; press Space
type_text "3"; press Space
type_text "JO50AA"; press Tab Tab Tab Enter
wait_for "1200  DL3CCC"
log_qso OK1DDD 4 JO70XX 1200
# A dupe: listed in the check window, logged with no points.
type_text "DL1AAA/P"; press Enter
wait_for "    1 06-06-26  1200 DL1AAA 59  001 JO62QM SSB 293"
press Enter Enter; type_text "5"; press Enter; type_text "JO62QM"; press Enter
wait_for "1200  DL1AAA/P"
log_qso SP1EEE 6 JN89AB 1200
log_qso DL7FFF 7 JO61AA 1200
log_qso DL8GGG 8 JO40AA 1200
log_qso DL9HHH 9 JN69AA 1200
log_qso OK2III 10 JO71AA 1200
wait_for "SCORE       1910"

# QSO 2 corrected: a new serial, completed again from its locator field.
for _ in 1 2 3 4 5 6 7 8 9; do press Up; done
wait_for "1200  DL2BBB         59  002  59  002"
press Tab Enter BSpace BSpace BSpace; type_text "12"; press Enter Enter
wait_for "59  002  59  012"
# QSO 7 wiped from its call field (Up and Down as the operator moves).
for _ in 1 2 3 4; do press Down; done
press M-w
wait_for "DL7FFF         59  007  59  007  ■■■■■■  SSB     0"
press C-End
wait_for "59  011  59"

# 432 MHz: a log of its own, and back.
press M-3
wait_for "59  001  59"  # the new band's empty log: QSO 1 on the entry line
wait_for "SCORE          0"
wait_for "╚═╣  ═╣ ╔═╝"  # " 432" in big digits
type_text "OK1JJJ"; press Enter Enter Enter; type_text "1"; press Enter; type_text "JO61QM"; press Enter
wait_for "1200  OK1JJJ"
press M-2
wait_for "1200  OK2III"
# Loaded back from disk: the correction and the wipe were kept.
wait_for "SCORE       1799"
press M-x
wait_for "Are you sure ?  (Y/N)"
type_text "y"
wait_for "EXIT=0"

# The files.
{
  record 1 060626 1200 DL1AAA "59 " "59 " 001 SSB JO62QM 293
  record 2 060626 1200 DL2BBB "59 " "59 " 012 SSB JN79AA 182
  record 3 060626 1200 DL3CCC "59 " "59 " 003 SSB JO50AA 143
  record 4 060626 1200 OK1DDD "59 " "59 " 004 SSB JO70XX 297
  record 5 060626 1200 DL1AAA/P "59 " "59 " 005 SSB JO62QM 0
  record 6 060626 1200 SP1EEE "59 " "59 " 006 SSB JN89AB 307
  record 7 060626 1200 DL7FFF "59 " "59 " 007 SSB WIPE 0
  record 8 060626 1200 DL8GGG "59 " "59 " 008 SSB JO40AA 286
  record 9 060626 1200 DL9HHH "59 " "59 " 009 SSB JN69AA 111
  record 10 060626 1200 OK2III "59 " "59 " 010 SSB JO71AA 180
} >expected.144
same_bytes CONTEST.144 expected.144
record 1 060626 1200 OK1JJJ "59 " "59 " 001 SSB JO61QM 191 >expected.432
same_bytes CONTEST.432 expected.432
ticks=$(sed -n 8p CONTEST.PAR | tr -d '\r')
[[ "$ticks" =~ ^[0-9]+$ ]] && [ "$ticks" -gt 0 ] || fail "activity time not saved: $ticks"
printf 'OK1XYZ\r\nJO60AA\r\nOP1 OP2\r\nHOME 1\r\nPORT 2\r\nSINGLE-OP\r\n890\r\n%s\r\nAU\r\n2\r\n\r\n' "$ticks" >expected.par
same_bytes CONTEST.PAR expected.par
printf '%s\r\n' 22 0 "AU " TRUE TRUE 500 FALSE " 1.0000000000E+00" 600 FALSE 0 "CQ TEST %5 %5" "%2%3" \
  "TU %5" "%5" "" "%4" "QRZ? %5" "CL?" "SRI QSO B4" "%1 %2%3 %4" >expected.set
same_bytes DEFAULT.SET expected.set

# The same contest again: no set-up, no help, no clock question, the last
# QSOs on screen and the entry line on QSO 11.
start_korvant contest
wait_for "╚══RX═"
wait_for "1200  OK2III"
wait_for "59  011  59"
screen_text | grep -qF "GMT OK?" && fail "the clock question came again"
screen_text | grep -qF "C  A  L  L" && fail "the set-up form came again"
screen_text | grep -qF "1200  DL1AAA " && fail "QSO 1 should have scrolled away"
press M-x
wait_for "Are you sure ?"
press Enter
wait_for "EXIT=0"
same_bytes CONTEST.144 expected.144
echo PASS
