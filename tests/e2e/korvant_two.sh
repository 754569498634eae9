#!/usr/bin/env bash
# Two korvant in one contest directory, as after a dropped SSH session or at
# a multi-operator station. A second one on the band the first logs is
# refused, naming the first, and touches nothing; the first logs on and ends
# with every QSO. Two on different bands both log, and a band change onto
# the other's band is refused.
source "$(dirname "$0")/korvant_common.bash" "$1"

printf 'QX1ABC\r\nJO59JX\r\nQX1ABC\r\n\r\n\r\nMULTI-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >MYLOG.PAR
# A further pane next to the one before, which keeps running.
start_another() {
  SOCKET=$SOCKET_BASE-none
  start_korvant "$@"
}
log_qso() {
  type_text "$1"; press Space; type_text "$2"; press Space; type_text "$3"; press Enter
  wait_for "  $1"
}

# 1. The same band: the second is refused and the first goes on unharmed.
start_korvant MYLOG
FIRST=$SOCKET
wait_for "SCORE"
first_pid=$(korvant_pid)
log_qso QX2XYZ 5 JN58RD
wait_size MYLOG.144 58
cp MYLOG.144 before.144
cp MYLOG.PAR before.par
start_another MYLOG
wait_for "EXIT=1"
expect_screen "MYLOG.144 is being logged by korvant (process $first_pid)"
cmp -s MYLOG.144 before.144 || fail "the refused start changed the log"
cmp -s MYLOG.PAR before.par || fail "the refused start changed the parameter file"
ls -A | grep -q '\.tmp$' && fail "a temporary was left"
SOCKET=$FIRST
log_qso QX3ABC 7 JN58RE
wait_size MYLOG.144 116
press M-x
wait_for "Are you sure ?"
type_text y
wait_for "EXIT=0"
[ "$(call_at MYLOG.144 0)" = " 006 Q X 2 X Y Z" ] || fail "QSO 1 lost"
[ "$(call_at MYLOG.144 1)" = " 006 Q X 3 A B C" ] || fail "QSO 2 lost"

# 2. Different bands: the first moves to 432 MHz, the second starts on 144.
start_korvant MYLOG
FIRST=$SOCKET
wait_for "SCORE"
press M-3
wait_for "╚═╣  ═╣ ╔═╝"  # " 432" in big digits
log_qso QX4DEF 1 JO61QM
wait_size MYLOG.432 58
start_another MYLOG
SECOND=$SOCKET
wait_for "SCORE"
second_pid=$(korvant_pid)
log_qso QX5GHI 2 JO62QM
wait_size MYLOG.144 174
# The second may not follow the first onto its band.
press M-3
wait_for "MYLOG.432 is being logged by korvant (process"
press Enter
wait_gone "is being logged by"
log_qso QX6JKL 3 JO62QM
wait_size MYLOG.144 232
# Nor the first back onto the second's.
SOCKET=$FIRST
press M-2
wait_for "MYLOG.144 is being logged by korvant (process $second_pid)"
press Enter
wait_gone "is being logged by"
log_qso QX7MNO 4 JO61QM
wait_size MYLOG.432 116
for s in "$FIRST" "$SECOND"; do
  SOCKET=$s
  press M-x
  wait_for "Are you sure ?"
  type_text y
  wait_for "EXIT=0"
done
[ "$(call_at MYLOG.144 2)" = " 006 Q X 5 G H I" ] || fail "the second's QSO 3 on 144 lost"
[ "$(call_at MYLOG.144 3)" = " 006 Q X 6 J K L" ] || fail "the second's QSO 4 on 144 lost"
[ "$(call_at MYLOG.432 0)" = " 006 Q X 4 D E F" ] || fail "the first's QSO 1 on 432 lost"
[ "$(call_at MYLOG.432 1)" = " 006 Q X 7 M N O" ] || fail "the first's QSO 2 on 432 lost"
# The parameter file was written whole by each end, never mixed.
[ "$(wc -l <MYLOG.PAR)" = 11 ] || fail "the parameter file is not eleven lines"
head -1 MYLOG.PAR | grep -q "^QX1ABC" || fail "the parameter file lost its station data"
echo PASS
