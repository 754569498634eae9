#!/usr/bin/env bash
# The README's first contest, step by step as it is written there: every
# key it names is pressed and every text it quotes must be on the screen.
source "$(dirname "$0")/korvant_common.bash" "$1"

# Waits up to 10 s for a line matching an extended regular expression.
wait_match() {
  for _ in $(seq 1 100); do
    screen_text | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  fail "waited in vain for a line like: $1"
}

# 1. the prompt
start_korvant
wait_for "ARCHIVED CONTEST FILES"
wait_for "Enter file name (max. 8 char) :"
type_text "TEST1"; press Enter
# 2. the set-up form
wait_for "C  A  L  L"
for field in "LOCATOR" "OPERATOR" "HOME ADRESS" "PORTABLE ADRESS" "C L A S S"; do expect_screen "$field"; done
type_text "OK1XYZ"; press Enter
type_text "JO60AA"; press Enter
type_text "OPS"; press Enter Enter Enter
wait_for "CATEGORY"
expect_screen "1. SINGLE-OP"
expect_screen "2. MULTI-OP"
press Down Enter
wait_for "MULTI-OP  "
wait_for "CW PORT"  # this directory's DEVICES.CFG gives COM1 and LPT1
press Enter
wait_for "Enter to accept..."
press Enter
# 3. the help
wait_for "H E L P"
press PgDn
wait_for "K E Y S"
press PgUp
wait_for "C O M M A N D S"
press Escape
# 4. the clock
wait_for "GMT OK?"
[ -f TEST1.PAR ] || fail "the form did not write TEST1.PAR"
expect_screen "TIME :"
expect_screen "DATE :"
press Enter Enter
wait_gone "GMT OK?"
# 5. one QSO
type_text "DL1ABC"; press Space; type_text "1"; press Space; type_text "JO62QM"; press Enter
wait_match "^║ [0-9]{4}  DL1ABC         59  001  59  001  JO62QM  SSB   293  ║"
wait_for "SCORE        293"
wait_for "QRB = 293 km     AZIM =  17.9°"
[ "$(stat -c %s TEST1.144)" = 58 ] || fail "TEST1.144 does not hold the QSO"
# the main screen of the README's picture
for text in "KORVANT ver 5.45" "F I L E   -   TEST1" "C A L L   -   OK1XYZ" "═════ BAND ══════" "═════ SER.Nr ════" \
    "╔══UTC════CALL══════════RS═NRS══RR══NRR═══LOC═══MODE═══KM═══╗" "═════ JO60AA ════" "km/QSO     293.0" \
    "LOC WKD        1" "ODX(km)      293" "DB SIZE        1" "QSO SSB       1" "Alt-H   HELP" "Alt-X   QUIT"; do
  expect_screen "$text"
done
# 6. a dupe
type_text "DL1ABC"; press Space
wait_for "DL1ABC███████  59  002"
wait_match "^    1 [0-9]{2}-[0-9]{2}-[0-9]{2}  [0-9]{4} DL1ABC 59  001 JO62QM SSB 293"
type_text "2"; press Space; type_text "JO62QM"; press Enter
wait_match "^║ [0-9]{4}  DL1ABC███████  59  002  59  002  JO62QM  SSB     0  ║"
wait_for "SCORE        293"
# 7. the bands
press M-3
wait_for "╚═╣  ═╣ ╔═╝"  # " 432" in big digits
wait_for "SCORE          0"
[ -e TEST1.432 ] || fail "no log for 432 MHz"
press M-2
wait_match "DL1ABC.{8} 59  002  59  002  JO62QM"
wait_for "SCORE        293"
# 8. the modes
press M-F4
wait_match "^║ {22}599 003  599 {14}CW      0  ║"
press M-F3
wait_match "^║ {22}59  003  59  {14}SSB     0  ║"
# 9. a wipe
press Up M-w
wait_match "DL1ABC.{8} 59  002  59  002  ■■■■■■  SSB     0"
# 10. the help again
press M-h
wait_for "H E L P"
press Escape
wait_gone "H E L P"
# 11. the end
press M-x
wait_for "Are you sure ?  (Y/N)"
type_text "y"
wait_for "EXIT=0"
[ "$(stat -c %s TEST1.144)" = 116 ] || fail "TEST1.144 does not hold both QSOs"
start_korvant TEST1
wait_match "DL1ABC         59  001  59  001  JO62QM  SSB   293"
screen_text | grep -qF "GMT OK?" && fail "the clock question came again"
press M-x
wait_for "Are you sure ?"
press Enter
wait_for "EXIT=0"
echo PASS
