#!/usr/bin/env bash
# The rotator and the radio through Hamlib's daemons, as an operator runs
# them: rotctld and rigctld with their dummy models on localhost ports.
# Alt-R turns the antenna (read back with rotctl); the radio tuned to
# 432 MHz CW moves the next QSO there once the typed one is logged; rotctld
# killed is reported once while logging goes on, and its return is reported.
source "$(dirname "$0")/korvant_common.bash" "$1"
for tool in rotctld rigctld rotctl rigctl; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed (libhamlib-utils)"; exit 0; }
done

free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$(shuf -i 20000-60000 -n 1)
    (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null || { echo "$p"; return; }
  done
  fail "no free port"
}
ROTPORT=$(free_port)
RIGPORT=$(free_port)
DAEMONS=()
start_daemon() {  # program port
  "$1" -m 1 -T 127.0.0.1 -t "$2" >/dev/null 2>&1 &
  DAEMONS+=($!)
  for _ in $(seq 1 50); do
    (exec 3<>/dev/tcp/127.0.0.1/$2) 2>/dev/null && return
    sleep 0.1
  done
  fail "$1 did not listen on $2"
}
trap 'kill "${DAEMONS[@]}" 2>/dev/null; e2e_cleanup' EXIT
rotor() { rotctl -m 2 -r "127.0.0.1:$ROTPORT" "$@"; }
radio() { rigctl -m 2 -r "127.0.0.1:$RIGPORT" "$@"; }

start_daemon rotctld "$ROTPORT"
ROTPID=${DAEMONS[-1]}
start_daemon rigctld "$RIGPORT"
radio F 144300000 M USB 2400 || fail "rigctl could not set the radio"
printf 'ROTATOR = rotctld:127.0.0.1:%s\nRADIO = rigctld:127.0.0.1:%s\n' "$ROTPORT" "$RIGPORT" >>DEVICES.CFG
# JN76TO; the contest starts on 144 MHz in SSB, where the radio is.
printf 'OK1XYZ\r\nJN76TO\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >RADIO.PAR
start_korvant RADIO
wait_for "╚══RX═"

# A QSO with JO59JX on the line: the great-circle course is 349.7 degrees,
# which the rotator (-180..180) takes as -10.3, the short way from 0.
type_text "DL1ABC"; press Space; type_text "1"; press Space; type_text "JO59JX"
press M-r
wait_for "-> 350°"
for _ in $(seq 1 100); do
  az=$(rotor p | head -1)
  awk -v a="$az" 'BEGIN { exit !(a > -11 && a < -9.5) }' && break
  sleep 0.1
done
awk -v a="$az" 'BEGIN { exit !(a > -11 && a < -9.5) }' || fail "the rotator stands at $az, not at -10.3"
wait_for "ROTATOR AT 350°"

# The radio moves to 432.2 MHz CW while the call is typed: nothing follows
# until the QSO is logged on 144 MHz.
radio F 432200000 M CW 500 || fail "rigctl could not set the radio"
sleep 1.5
screen_text | grep -qF "RADIO 432" && fail "the band followed with a call on the line"
press Enter
wait_for "RADIO 432.200 MHZ"
[ "$(stat -c %s RADIO.144)" = 58 ] || fail "the QSO did not go into the 144 MHz log"
[ -e RADIO.432 ] || fail "no 432 MHz log"
wait_for "599 001  599              CW"  # QSO 1 of the new band's log, in CW

# rotctld goes away: one report, the logger logs on.
kill "$ROTPID"
wait "$ROTPID" 2>/dev/null
wait_for "ROTATOR NOT ANSWERING - RETRYING"
type_text "SP2XYZ"; press Enter Enter Enter; type_text "2"; press Enter; type_text "JO93AA"; press Enter
wait_for "SP2XYZ"
for _ in $(seq 1 50); do [ "$(stat -c %s RADIO.432)" = 58 ] && break; sleep 0.1; done
[ "$(stat -c %s RADIO.432)" = 58 ] || fail "no QSO logged while the rotator was away"
# The call check of that QSO cleared the message; retried quietly, the
# report does not come back.
wait_gone "ROTATOR NOT ANSWERING"
sleep 7
screen_text | grep -qF "ROTATOR NOT ANSWERING" && fail "the lost rotator was reported twice"

start_daemon rotctld "$ROTPORT"
wait_for "ROTATOR CONNECTED AGAIN"
press M-x; type_text "Y"
wait_for "EXIT=0"
echo PASS
