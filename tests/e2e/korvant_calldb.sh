#!/usr/bin/env bash
# The call/locator database as an operator meets it: a call typed and left
# shows its known locators with their bands, the last one lands in the
# locator field and cursor-down takes the next; the QSOs logged in mode AU
# are in CALL_LOC.DAT after Alt-X Y byte for byte (band bytes 10, 13 and 26
# included, comment lines dropped); Alt-D finds records; a file of 9500
# lines keeps its last 500 behind the records; DBASEON saves before it reads
# the file anew and is kept in the parameter file; SIGTERM saves the
# database.
source "$(dirname "$0")/korvant_common.bash" "$1"

# One database line: call and locator filled to 8 and 6, the band byte (in
# octal), CR LF.
line() { printf '%-8s%-6s%b\r\n' "$1" "$2" "\\0$(printf %03o "$3")"; }
# The entry line from the call on: call, serial sent, serial received, locator.
entry() { printf '%-15s59  %s  59  %-4s %s' "$1" "$2" "$3" "$4"; }
blanks() { printf "%$1s" ""; }

printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >DB.PAR
{
  printf '; stations of last year\r\n'
  line DL1AB JO62QM 1
  line OK1XY JN79AA 10
  line DL1AB JO61AA 4
  line QX9ZZ JO70AA 13
  line DL1AB JN79AA 26
} >CALL_LOC.DAT

start_korvant DB
wait_for "╚══RX═"
wait_for "DB SIZE$(blanks 8)5"
type_text "DL1AB"; press Enter
wait_for "JO62QM$(blanks 4)50"
wait_for "JO61AA$(blanks 13)432"
wait_for "JN79AA$(blanks 8)144$(blanks 6)1296 2320"
# The last match is proposed; cursor-down in the locator field steps on.
wait_for "$(entry DL1AB 001 "" JN79AA)"
press Enter Enter; type_text "1"; press Space
press Down
wait_for "$(entry DL1AB 001 001 JO62QM)"
press Down
wait_for "$(entry DL1AB 001 001 JO61AA)"
press Down Down
wait_for "$(entry DL1AB 001 001 JO62QM)"
press Enter
wait_for "$(entry DL1AB 001 001 JO62QM)  SSB   293"
# A station the database does not know is learnt.
type_text "OK1NEW"; press Space; type_text "2"; press Space; type_text "JO70AA"; press Enter
wait_for "$(entry OK1NEW 002 002 JO70AA)"
wait_for "DB SIZE$(blanks 8)6"

press M-d
wait_for " SEARCH DBASE "
type_text "DL1"; press Enter
wait_for " 3 RECORDS FOUND "
expect_screen "  3 DL1AB   JN79AA → 01011000"
press Escape
wait_gone "RECORDS FOUND"

press M-x
wait_for "Are you sure ?"
type_text "y"
wait_for "EXIT=0"
{
  line DL1AB JO62QM 3
  line OK1XY JN79AA 10
  line DL1AB JO61AA 4
  line QX9ZZ JO70AA 13
  line DL1AB JN79AA 26
  line OK1NEW JO70AA 2
} >expected.dat
same_bytes CALL_LOC.DAT expected.dat

# 9500 lines: 9000 are loaded, the last 500 stay as they were. Ctrl-X takes
# the last loaded record back, the next QSO takes its place.
LC_ALL=C awk 'BEGIN { for (i = 1; i <= 9500; i++) printf "%-8s%-6s%c\r\n", "Q" i, "JO62QM", i % 256 }' >CALL_LOC.DAT
[ "$(stat -c %s CALL_LOC.DAT)" = $((17 * 9500)) ] || fail "the 9500-line file was not written as meant"
head -c $((17 * 8999)) CALL_LOC.DAT >expected.dat
line OK2NEW JN89AA 2 >>expected.dat
tail -c $((17 * 500)) CALL_LOC.DAT >>expected.dat
start_korvant DB
wait_for "CALL_LOC.DAT: lines after record 9000 are kept, not looked up"
press Space
wait_for "╚══RX═"
wait_for "DB SIZE$(blanks 5)9000"
press C-x
wait_for "DELETE ? Y/N"
expect_screen "9000  Q9000   JO62QM -> 00010100"
type_text "y"
wait_gone "DELETE ? Y/N"
type_text "OK2NEW"; press Space; type_text "3"; press Space; type_text "JN89AA"; press Enter
wait_for "$(entry OK2NEW 003 003 JN89AA)"
# DBASEON reads the file anew: the update is written first. The mode is
# kept in DB.PAR.
type_text "DBASEON"; press Enter
wait_for "DBASE/CHK -  ON  / OFF"
same_bytes CALL_LOC.DAT expected.dat
press M-x
wait_for "Are you sure ?"
press Enter
wait_for "EXIT=0"
same_bytes CALL_LOC.DAT expected.dat
[ "$(sed -n 9p DB.PAR)" = $'ON\r' ] || fail "the mode ON was not kept in DB.PAR"

# SIGTERM ends in order: the database learnt in mode AU is written too.
line DL1AB JO62QM 2 >CALL_LOC.DAT
start_korvant DB
wait_for "DBASE/CHK -  ON  / OFF"
type_text "DBASEAU"; press Enter
wait_for "DBASE/CHK -  AU  / OFF"
type_text "OK3NEW"; press Space; type_text "4"; press Space; type_text "JO61AA"; press Enter
wait_for "$(entry OK3NEW 004 004 JO61AA)"
kill -TERM "$(korvant_pid)"
wait_for "EXIT=0"
{
  line DL1AB JO62QM 2
  line OK3NEW JO61AA 2
} >expected.dat
same_bytes CALL_LOC.DAT expected.dat
[ "$(sed -n 9p DB.PAR)" = $'AU\r' ] || fail "the mode AU was not kept in DB.PAR"
echo PASS
