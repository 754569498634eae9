#!/usr/bin/env bash
# ediconvert turns a band's log into an EDI file: the names typed on the
# first screen, the header form filled in (menus, the copied second date,
# remarks) and kept in HEADER.DAT with F2. The EDI file is checked byte for
# byte and by the REG1TEST field check; the log is left as it was. A second
# run loads HEADER.DAT with F1, says yes to overwriting and leaves with ESC:
# then no file has changed.
source "$(dirname "$0")/korvant_common.bash" "$1"
source "$(dirname "$0")/reg1test_check.bash"
EDICONVERT=$BUILD_DIR/ediconvert/ediconvert
[ -x "$EDICONVERT" ] || { echo "no ediconvert binary at $EDICONVERT"; exit 1; }
rm -f DEVICES.CFG

# The field check itself must see faults: a QSO line too few, a field short.
printf '[REG1TEST;1]\r\nTName=\r\n[Remarks]\r\n[QSORecords;1]\r\n230617;1405;QX1AB;2;599;001;599;012;;JO59JX;3;;N;N\r\n' >bad.edi
reg1test_check bad.edi >/dev/null && fail "the field check passed a bad file"
rm bad.edi

printf '# countries\r\nSM ,SM,SA,\r\nQX ,QX,\r\nOK ,OK,\r\n' >EU_CTY.DAT
{
  record 1 170623 1405 QX1AB/P 599 599 012 "CW " JO59JX 312
  record 2 170623 1406 SM7ABC "59 " "59 " 005 SSB JO65AA 0
  record 3 170623 1407 QX2CD 599 599 013 "CW " WIPE 0
  record 4 170623 1408 OK1XYZ 599 599 1234 "CW " JO70XX 523
  record 5 170623 1409 ZZ9ZZ "59 " "57 " 042 SSB JO59AB 12
} >contest.144
cp contest.144 log.expected

start_pane "'$EDICONVERT'"
wait_for "LOG-TO-EDI CONVERTOR v 1.0"
wait_for "contest.144"
wait_for "kB free"
wait_for "Enter file name (max. 8 char) : "
expect_screen "Countries from EU_CTY.DAT of this directory"
type_text "contest.144"; press Enter
wait_for "Enter name of the new edi-file: "
type_text "contest.edi"; press Enter
wait_for "CTest name :"
expect_screen "ESC INS F1 F2 <ENT>"
type_text "VHF Contest"; press Enter
type_text "20230617"; press Enter
wait_for "20230617 until 20230617"  # the second date starts as the first
press Enter
type_text "QX9XYZ"; press Enter
type_text "JO59JX"; press Enter
type_text "Hill 1"; press Enter
press Enter
wait_for " SECTION "
press 2 Enter
wait_for " BAND "
press Enter  # 144 MHz is offered
wait_for "Multi operator"
wait_for "144 MHz"
type_text "QX9ABC"; press Enter
# Tab and cursor down move on; Insert puts the characters in front.
type_text "Ann"; press Tab
type_text "QX9XYZ"; press Down
for _ in $(seq 13 20); do press Down; done
type_text "QX9DEF"; press Down Down
type_text "QRO 5"; press Enter
type_text "500 W"; press Enter Enter
type_text "4x 17el"; press Enter
type_text "12"; press Enter
type_text "34"; press Enter
type_text "Good conditions"; press Enter
type_text "worked"; press Home Left Left Left Left Left Left IC
type_text "We "; press Enter
press F2
wait_for "Header saved in HEADER.DAT file"
press Space
wait_for "EXIT="
expect_screen "EDI-log saved in CONTEST.EDI file..."
expect_screen "EXIT=0"

R=$'\r'
cat >edi.expected <<EOF2
[REG1TEST;1]$R
TName=VHF Contest$R
TDate=20230617;20230617$R
PCall=QX9XYZ$R
PWWLo=JO59JX$R
PExch=$R
PAdr1=Hill 1$R
PAdr2=$R
PSect=Multi operator$R
PBand=144 MHz$R
PClub=QX9ABC$R
RName=Ann$R
RCall=QX9XYZ$R
RAdr1=$R
RAdr2=$R
RPoCo=$R
RCity=$R
RCoun=$R
RPhon=$R
RHBBS=$R
MOpe1=QX9DEF$R
MOpe2=$R
STXEq=QRO 5$R
SPowe=500 W$R
SRXEq=$R
SAnte=4x 17el$R
SAntH=12;34$R
CQSOs=5;1$R
CQSOP=847$R
CWWLs=3;0;1$R
CWWLB=0$R
CExcs=0;0;1$R
CExcB=0$R
CDXCs=3;0;1$R
CDXCB=0$R
CToSc=847$R
CODXC=OK1XYZ;JO70XX;523$R
[Remarks]$R
Good conditions$R
We worked$R
[QSORecords;5]$R
230617;1405;QX1AB/P;2;599;001;599;012;;JO59JX;312;;N;N;$R
230617;1406;SM7ABC;1;59;002;59;005;;JO65AA;0;;N;N;D$R
230617;1407;ERROR;;;003;;;;;0;;;;$R
230617;1408;OK1XYZ;2;599;004;599;1234;;JO70XX;523;;N;N;$R
230617;1409;ZZ9ZZ;1;59;005;57;042;;JO59AB;12;;;;$R
EOF2
same_bytes contest.edi edi.expected
reg1test_check contest.edi || fail "contest.edi fails the field check"
same_bytes contest.144 log.expected
printf '%s\r\n' "VHF Contest" 20230617 20230617 QX9XYZ JO59JX "" "Hill 1" "" "Multi operator" "144 MHz" QX9ABC \
  Ann QX9XYZ "" "" "" "" "" "" "" "" QX9DEF "" "QRO 5" "500 W" "" "4x 17el" 12 34 >header.expected
same_bytes HEADER.DAT header.expected

# Again: F1 loads the header; yes to overwriting; ESC leaves it all alone.
before=$(ls -l --time-style=+%s.%N . ; md5sum *)
start_pane "'$EDICONVERT'"
wait_for "Enter file name (max. 8 char) : "
type_text "CONTEST.144"; press Enter
wait_for "Enter name of the new edi-file: "
type_text "Contest.Edi"; press Enter
wait_for "File Contest.Edi exists ! Overwrite ? Y/N"
type_text "y"
wait_for "F1 to load saved header..."
press F1
wait_for "Main oper. name : Ann"
wait_gone "F1 to load saved header..."
expect_screen "Section : Multi operator"
press Escape
wait_for "EXIT="
expect_screen "Program aborted by user..."
expect_screen "EXIT=0"
after=$(ls -l --time-style=+%s.%N . ; md5sum *)
[ "$before" = "$after" ] || fail "files changed: $after"

# Without a table of its own the directory gets the one of the suite, which
# the build tree holds where an installed tree does: beside bin/.
rm EU_CTY.DAT
start_pane "'$EDICONVERT'"
wait_for "Enter file name (max. 8 char) : "
expect_screen "share/korvant/EU_CTY.DAT"
screen_text | grep -q "Countries from .*share/korvant/EU_CTY.DAT" || fail "the shared table is not named"
press Escape
wait_for "EXIT="
echo PASS
