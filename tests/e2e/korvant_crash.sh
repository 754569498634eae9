#!/usr/bin/env bash
# kill -9 in the middle of a contest loses only the QSO being typed: every
# QSO logged before is on disk at once, and a restart shows them.
source "$(dirname "$0")/korvant_common.bash" "$1"

printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >CRASH.PAR
day_before=$(date -u +%d%m%y)
start_korvant CRASH
wait_for "╚══RX═"
for i in 1 2 3; do
  type_text "DL${i}ABC"; press Enter Enter Enter
  type_text "$i"; press Enter
  type_text "JO62QM"; press Enter
  wait_for "DL${i}ABC         59  00$i  59  00$i  JO62QM  SSB   293"
done
# The fourth is half typed when the machine dies.
type_text "OK1LOST"; press Enter Enter Enter; type_text "4"
wait_for "OK1LOST"
kill -9 "$(korvant_pid)" || fail "no korvant process"
wait_for "EXIT=137"

day_after=$(date -u +%d%m%y)
[ "$(stat -c %s CRASH.144)" = 174 ] || fail "the log holds $(stat -c %s CRASH.144) bytes, not 3 records"
for i in 1 2 3; do
  dd if=CRASH.144 bs=58 skip=$((i - 1)) count=1 status=none >got.rec
  # The date of the record itself (a run across midnight has two), so long
  # as it is one of the days the run saw.
  day=$(dd if=got.rec bs=1 skip=6 count=6 status=none)
  [ "$day" = "$day_before" ] || [ "$day" = "$day_after" ] || fail "QSO $i is dated $day"
  record "$i" "$day" "$(dd if=got.rec bs=1 skip=13 count=4 status=none)" "DL${i}ABC" \
    "59 " "59 " "00$i" SSB JO62QM 293 >want.rec
  same_bytes got.rec want.rec
done

start_korvant CRASH
wait_for "DL3ABC"
wait_for "59  004  59"
screen_text | grep -qF "OK1LOST" && fail "the half-typed QSO came back"
press M-x; type_text "n"
wait_gone "Are you sure"
press M-x; type_text "Y"
wait_for "EXIT=0"
[ "$(stat -c %s CRASH.144)" = 174 ] || fail "quitting changed the log"
echo PASS
