#!/usr/bin/env bash
# The outputs of a contest as an operator makes them: QSOs on 144 and
# 432 MHz (one taken from the notebook with Ctrl-J), the countries worked
# (Alt-C), PRINTLOG with its dialog, ADIF with and without overwriting, and
# LOC. The print file, the report and the ADIF file are checked byte for
# byte, and the ADIF file is read back by a reader of its own.
source "$(dirname "$0")/korvant_common.bash" "$1"
READER=$BUILD_DIR/tests/e2e/adif_reader
[ -x "$READER" ] || fail "no ADIF reader at $READER"

# A QSO typed field by field with Enter.
log_qso() {
  type_text "$1"; press Enter Enter Enter
  type_text "$2"; press Enter
  type_text "$3"; press Enter
  wait_for "$(printf '%4s' "$4")  $1"
}
# A command typed into the call field.
command() { type_text "$1"; press Enter; }
# The time stamp and the points of QSO n in a log file, as the log holds
# them: the clock and the scoring are not what this test is about.
stamp() { dd if="$1" bs=1 skip=$((($2 - 1) * 58 + 13)) count=4 2>/dev/null; }
points() { od -An -tu2 -j $((($2 - 1) * 58 + 56)) -N2 "$1" | tr -d ' '; }
crlf() { sed 's/$/\r/'; }

printf 'OH ,OH,OG,\r\nSM ,SM,\r\nDL ,DL,DA,\r\n' >EU_CTY.DAT

start_korvant outp
wait_for "FILE NAME  :  OUTP.144  &  OUTP.PAR"
type_text "OK1XYZ"; press Enter
type_text "JO60AA"; press Enter
type_text "JAN NOVAK"; press Enter
type_text "PRAHA 1"; press Enter
type_text "KLINOVEC"; press Enter
finish_new_contest

log_qso OH1AA 1 KP20LE 1200
log_qso SM7ABC 2 JO65AA 1200
# The notebook: one line kept, the next copied into the QSO with Ctrl-J.
press M-n
wait_for "NOTEBOOK HELP"
wait_for "CTR-ENT -  COPY RECORD TO LOG"
type_text "SP1ABC"; press Enter; type_text "JO70AA"; press Enter; type_text "SKED 2200"; press Enter
type_text "DL1AAA"; press Enter; type_text "JO62QM"
press C-j
wait_gone "NOTEBOOK HELP"
wait_for "DL1AAA"
# Complete once the serial is in: leaving that field logs it.
press Enter Enter Enter; type_text "3"; press Enter
wait_for "1200  DL1AAA"
# 432 MHz and back.
press M-3
wait_for "SCORE          0"
log_qso OK1JJJ 1 JO61QM 1200
press M-2
wait_for "1200  DL1AAA"

press M-c
wait_for "(OH   1)  (SM   1)  (DL   1)"

command PRINTLOG
wait_for "CONTEST  LOG  PRINTING 144MHZ"
type_text "E2E CONTEST"; press Enter
type_text "IC-9700"; press Enter
type_text "100"; press Enter
type_text "IC-9700"; press Enter
type_text "4X17EL"; press Enter
type_text "450"; press Enter
wait_for "(range 30 - 70)"
type_text "20"; press Enter
type_text "30"; press Enter
wait_for "CONTEST LOG OK    -> OUTP.2M"
wait_for "2M REPORT CREATED -> OUTP.RE2"

command ADIF
wait_for "CONVERSION READY -> OUTP.ADI !"
cp OUTP.ADI first.adi
printf 'old\r\n' >OUTP.ADI
command ADIF
wait_for "File OUTP.ADI exist! Overwrite? Y/N"
type_text "n"
wait_gone "Overwrite?"
[ "$(cat OUTP.ADI)" = "$(printf 'old\r')" ] || fail "ADIF overwrote after N"
command ADIF
wait_for "File OUTP.ADI exist! Overwrite? Y/N"
type_text "y"
wait_gone "Overwrite?"
cmp -s OUTP.ADI first.adi || fail "ADIF after Y differs from the first export"

command LOC
wait_for "JO62  JO65  KP20  <3>"

press M-x
wait_for "Are you sure ?  (Y/N)"
type_text "y"
wait_for "EXIT=0"

# The contest title is kept with the contest's parameters.
[ "$(sed -n 11p OUTP.PAR)" = "$(printf 'E2E CONTEST\r')" ] || fail "contest title not saved: $(sed -n 11p OUTP.PAR)"
# The notebook kept the first line (the copied one too: it was typed).
[ "$(stat -c %s OUTP.NOT)" = 88 ] || fail "notebook file of $(stat -c %s OUTP.NOT) bytes"

t1=$(stamp OUTP.144 1) t2=$(stamp OUTP.144 2) t3=$(stamp OUTP.144 3) t4=$(stamp OUTP.432 1)
p1=$(points OUTP.144 1) p2=$(points OUTP.144 2) p3=$(points OUTP.144 3)
total=$((p1 + p2 + p3))
best=$p1
for p in $p2 $p3; do [ "$p" -gt "$best" ] && best=$p; done
dash68=$(printf '%68s' '' | tr ' ' -)
{
  printf '\n\n\n\n'
  echo "        E2E CONTEST"
  echo "   $dash68"
  echo "        CONTEST MANAGER"
  printf '\n\n'
  echo "    Call sign...................        Locator........................"
  echo
  echo "    Section  ...................        Claimed score.................."
  echo
  echo "    Number of contacts...............   Correction....................."
  echo
  echo "                                        Final score...................."
  echo
  echo "   $dash68"
  printf '\n\n\n\n'
  echo "   CONTEST PARTICIPANT"
  echo
  echo "   Contest date: 06-06-26 til 06-06-26   Call sign used: OK1XYZ"
  echo "   Locator: JO60AA"
  echo
  echo "   Location of station: "
  echo "   Portable:  KLINOVEC"
  echo
  echo "   Section:  SINGLE-OP"
  echo
  echo "   Band:     144MHz"
  echo
  echo "   Name first operator: JAN NOVAK     Call sign:"
  echo
  echo "   Adress: PRAHA 1"
  echo
  echo "   Other operators:"
  echo
  echo "   Station"
  echo "  ========="
  printf '   TX         : %-35s  Power: 100 W\n' IC-9700
  printf '   RX         : %-35s\n' IC-9700
  printf '   Antenna(s) : %-35s  Height: 450 m (asl)\n' 4X17EL
  echo "   Software   : KORVANT 5.45"
  echo
  printf '   Claimed score: %7d            Best DX  : %d km\n' $total $best
  echo "   Numbers of Contacts:    3         Countries:  3   LOC SQR: 3"
  printf '\n\n\n'
  echo "   Declaration:"
  echo
  echo "   I  herby  certify  that  this  station  was  operated within the rules"
  echo "   and  spirit of the contest  and within  the terms of the license."
  printf '\n\n'
  echo "   Date: 6-6-2026       Signature (first operator) ......................."
  printf '\f\n'
  echo
  echo "   BAND : 144MHz               PAGE : 2"
  printf '\n\n'
  echo "   Nr    DATE     UTC MO    CALL          Rs  NRs Rr  NRr  LOC  POINTS"
  echo "  $dash68"
  printf '    1  06-06-26  %s SSB  OH1AA          59  001 59  001 KP20LE %5d\n' $t1 $p1
  printf '    2  06-06-26  %s SSB  SM7ABC         59  002 59  002 JO65AA %5d\n' $t2 $p2
  printf '    3  06-06-26  %s SSB  DL1AAA         59  003 59  003 JO62QM %5d\n' $t3 $p3
  echo "  $dash68"
  printf '                                                    This page :  %5d\n' $total
} | crlf >expected.2m
same_bytes OUTP.2M expected.2m

# The report: the activity time depends on how long the test ran, so that
# line is checked by its form.
hyph72=$(printf '%72s' '' | tr ' ' -)
{
  echo "    C O N T E S T   -    E2E CONTEST"
  echo "    CONTEST DATE    -    06-06-26 -> 06-06-26"
  echo "    CALL            -    OK1XYZ"
  echo "    LOCATOR         -    JO60AA"
  echo "    BAND            -     144 MHz"
  echo "    OPERATOR(s)     -    JAN NOVAK"
  echo "    HOME ADR        -    PRAHA 1"
  echo "    PORTABLE ADRESS -    KLINOVEC"
  echo "    ASL             -    450 m"
  echo "    CLASS           -    SINGLE-OP"
  echo "    TOTAL QSO       -    3"
  echo "    TOTAT SCORE     -    $total"
  echo "    $hyph72"
  echo "    CW(Qso)    -    0         SSB(Qso)  -    3"
  printf '    WKD(Loc)   -    3         ODX (km)  -  %4d\n' $best
  awk -v t="$total" 'BEGIN { printf "    km/QSO     - %7.1f      WKD TIME  -  HH:MM\n", t / 3 }'
  echo "    COUNTRIES  -    3"
  echo "    $hyph72"
  echo "    TX     :  IC-9700  100 W OUTP."
  echo "    RX     :  IC-9700"
  echo "    ANT    :  4X17EL"
  echo "    SOFT   :  KORVANT ver 5.45"
  echo "    $(printf '%72s' '' | tr ' ' =)"
  echo
  echo "    LOCATORS WKD :"
  echo "    --------------"
  echo "    KP20 =   1; JO65 =   1; JO62 =   1; "
  echo
  echo "    COUNTRIES WKD :"
  echo "    --------------"
  echo "    OH  -   1;   SM  -   1;   DL  -   1;   "
  echo
  echo "    TOP_10 by DISTANCE :"
  echo "    ---------------------"
  # longest first
  for q in "$p1 $t1 OH1AA 001 KP20LE" "$p2 $t2 SM7ABC 002 JO65AA" "$p3 $t3 DL1AAA 003 JO62QM"; do echo "$q"; done |
    sort -s -k1,1nr | awk '{ printf "    %2d %s %-14s 59  %s  59  %s SSB %s %4d km\n", NR, $2, $3, $4, $4, $5, $1 }'
  echo "    $(printf '%71s' '' | tr ' ' =)"
} | crlf >expected.re2
sed 's/WKD TIME  -  [0-9][0-9]:[0-9][0-9]\r$/WKD TIME  -  HH:MM\r/' OUTP.RE2 >report.re2
same_bytes report.re2 expected.re2

# The ADIF file: all bands from disk, the 432 MHz QSO behind those of 144.
adif_qso() {  # call date time freq grid
  printf '<call:%d>%s <qso_date:8:d>%s <time_on:4>%s <freq:9>%s \n' ${#1} "$1" "$2" "$3" "$4"
  printf '<mode:3>SSB <rst_sent:2>59 <rst_rcvd:2>59 <gridsquare:6>%s <eor>\n\n' "$5"
}
{
  echo "Export from KORVANT ver 5.45 *** OK1XYZ *** 060626 <eoh>"
  adif_qso OH1AA 20260606 "$t1" 00144.250 KP20LE
  adif_qso SM7ABC 20260606 "$t2" 00144.250 JO65AA
  adif_qso DL1AAA 20260606 "$t3" 00144.250 JO62QM
  adif_qso OK1JJJ 20260606 "$t4" 00432.250 JO61QM
} | crlf >expected.adi
same_bytes OUTP.ADI expected.adi
"$READER" OUTP.ADI >read.txt 2>reader.err || fail "the ADIF reader refused the file: $(cat reader.err)"
cat >expected.txt <<EOT
call=OH1AA|qso_date=20260606|time_on=$t1|freq=00144.250|mode=SSB|rst_sent=59|rst_rcvd=59|gridsquare=KP20LE
call=SM7ABC|qso_date=20260606|time_on=$t2|freq=00144.250|mode=SSB|rst_sent=59|rst_rcvd=59|gridsquare=JO65AA
call=DL1AAA|qso_date=20260606|time_on=$t3|freq=00144.250|mode=SSB|rst_sent=59|rst_rcvd=59|gridsquare=JO62QM
call=OK1JJJ|qso_date=20260606|time_on=$t4|freq=00432.250|mode=SSB|rst_sent=59|rst_rcvd=59|gridsquare=JO61QM
EOT
same_bytes read.txt expected.txt
# The reader itself refuses a length that does not fit its value.
sed '2s/<call:5>/<call:4>/' OUTP.ADI >bad.adi
"$READER" bad.adi >/dev/null 2>&1 && fail "the ADIF reader took a wrong length"
echo PASS
