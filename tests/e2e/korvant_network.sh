#!/usr/bin/env bash
# Three stations of one contest over an MQTT broker, each korvant in a
# directory of its own on its own band: the others' QSOs in every mirror,
# Ctrl-B and the station window showing them; the broker killed and started
# again empty while each station logs ten more; a station killed -9 shown
# offline; hostile messages dropped without harm.
source "$(dirname "$0")/korvant_common.bash" "$1"
command -v mosquitto >/dev/null || { echo "SKIP: no mosquitto (tools/deps.sh --test)"; exit 77; }
command -v mosquitto_pub >/dev/null || { echo "SKIP: no mosquitto_pub (tools/deps.sh --test)"; exit 77; }

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 0\nlog_dest none\n' \
  "$PORT" >broker.conf
BROKER=
start_broker() {
  mosquitto -c broker.conf &
  BROKER=$!
  for _ in $(seq 1 200); do (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && return 0; sleep 0.05; done
  fail "the broker does not answer on port $PORT"
}
stop_broker() { [ -n "$BROKER" ] && kill "$1" "$BROKER" 2>/dev/null; wait "$BROKER" 2>/dev/null; BROKER=; }
trap 'stop_broker -TERM; e2e_cleanup' EXIT

STATIONS=(STN1 STN2 STN3)
declare -A PANE BAND
BAND=([STN1]=144 [STN2]=432 [STN3]=1G2)
for s in "${STATIONS[@]}"; do
  mkdir "$s"
  printf 'QX1ABC\r\nJO59JX\r\nQX1ABC\r\n\r\n\r\nMULTI-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >"$s/MYLOG.PAR"
  printf 'COM1 = trace:com1.trc\nLPT1 = trace:lpt1.trc\nSOUND = off\nNETWORK = mqtt://127.0.0.1:%s\nSTATION = %s\n' \
    "$PORT" "$s" >"$s/DEVICES.CFG"
done
on() { SOCKET=${PANE[$1]}; }
# The stations' logs are kept apart in their directories: a pane for each.
start_station() {
  SOCKET=$SOCKET_BASE-none
  start_pane "cd '$1' && '$KORVANT' MYLOG"
  PANE[$1]=$SOCKET
  wait_for "SCORE"
}
# Waits (up to 60 s) for a condition given as a command.
wait_until() {
  local what=$1; shift
  for _ in $(seq 1 600); do "$@" && return 0; sleep 0.1; done
  fail "waited in vain for: $what"
}
screen_matches() { screen_text | grep -qE -- "$1"; }
N=0
log_qso() {
  N=$((N + 1))
  local call; call=QX$(printf '%04d' "$N")
  type_text "$call"; press Space; type_text "$((N % 900 + 1))"; press Space; type_text JO62QM; press Enter
  wait_for "  $call"
}
# Every mirror of every station holds byte for byte the other's log.
mirrors_equal() {
  local s o
  for s in "${STATIONS[@]}"; do
    for o in "${STATIONS[@]}"; do
      [ "$s" = "$o" ] && continue
      [ -f "$o/MYLOG.${BAND[$o]}" ] || continue
      cmp -s "$o/MYLOG.${BAND[$o]}" "$s/MYLOG.NET/$o/MYLOG.${BAND[$o]}" || return 1
    done
  done
}

start_broker
start_station STN1
start_station STN2
press M-3
wait_for "╚═╣  ═╣ ╔═╝"  # " 432" in big digits
start_station STN3
press M-4
wait_until "STN3 on 1.2 GHz" test -f STN3/MYLOG.1G2
for s in "${STATIONS[@]}"; do on "$s"; for _ in 1 2 3; do log_qso; done; done
wait_until "every mirror after the first QSOs" mirrors_equal

# Ctrl-B on STN1 marks 432 MHz (STN2's QX0004) in the check window's
# band row; the station window lists the three with their bands.
on STN1
type_text QX0004
press C-b
# Columns 18..22 of row 24, counted in characters.
ctrl_b_mark() { screen_text | python3 -c 'import sys; sys.exit(sys.stdin.read().split("\n")[23][17:22] != " --- ")'; }
wait_until "Ctrl-B's mark on 432" ctrl_b_mark
press M-w
type_text NET; press Enter
wait_for "TOTAL SCORE"
for s in STN2 STN3; do
  wait_until "$s online in the window" screen_matches "$s +${BAND[$s]} +3 +[0-9]+ .*online"
done
screen_matches "STN1\* +144 +3 " || fail "the own line is not in the window"
press Space
wait_gone "TOTAL SCORE"

# The broker killed; five QSOs each; the broker back, empty; five more each.
stop_broker -KILL
on STN1
wait_for "BROKER UNREACHABLE"
for s in "${STATIONS[@]}"; do on "$s"; for _ in 1 2 3 4 5; do log_qso; done; done
start_broker
for s in "${STATIONS[@]}"; do on "$s"; for _ in 1 2 3 4 5; do log_qso; done; done
wait_until "every mirror after the broker's restart" mirrors_equal
for s in "${STATIONS[@]}"; do
  [ "$(stat -c %s "$s/MYLOG.${BAND[$s]}")" = $((13 * 58)) ] || fail "$s does not hold its 13 QSOs"
done
# The broker that came back empty holds every QSO again: a station joining
# now would get them all.
topics=$(mosquitto_sub -h 127.0.0.1 -p "$PORT" -t 'korvant/+/MYLOG/qso/#' --retained-only -F %t -C 39 -W 20 | sort -u)
[ "$(wc -l <<<"$topics")" = 39 ] || fail "the broker holds $(wc -l <<<"$topics") of the 39 QSOs"

# Hostile messages: none may crash a station, write outside a mirror or
# change one.
head -c 58 STN2/MYLOG.432 >rec.bin
pub() { mosquitto_pub -h 127.0.0.1 -p "$PORT" -q 1 "$@" || fail "mosquitto_pub $*"; }
pub -t korvant/STN2/MYLOG/qso/432/14 -m "not a record"
pub -t korvant/STN2/MYLOG/qso/432/0015 -f rec.bin
pub -t korvant/STN2/OTHER/qso/432/1 -f rec.bin
pub -t "korvant/../MYLOG/qso/432/1" -f rec.bin
pub -t "korvant/STN2/MYLOG/qso/..%2F..%2Fx/1" -f rec.bin
pub -t korvant/STN2/MYLOG/presence -m "STATION=STN1
STATE=online"
pub -t korvant/STN2/MYLOG/msg/STN1 -m $'\e[2J\e]0;x\a'
head -c 100000 /dev/zero >big.bin
pub -t korvant/STN2/MYLOG/qso/432/16 -f big.bin
on STN1
type_text NET; press Enter
wait_until "the hostile messages counted" screen_matches "dropped from the network: ([7-9]|[1-9][0-9])"
press Space
wait_gone "TOTAL SCORE"
mirrors_equal || fail "a hostile message changed a mirror"
for s in "${STATIONS[@]}"; do
  on "$s"
  korvant_pid >/dev/null || fail "$s is no longer running"
  extra=$(cd "$s" && find . -type f ! -name 'MYLOG.*' ! -name DEVICES.CFG ! -name '*.trc' ! -name '*.DAT')
  [ -z "$extra" ] || fail "$s wrote: $extra"
  [ "$(ls "$s/MYLOG.NET" | tr '\n' ' ')" = "$(printf '%s ' "${STATIONS[@]}" | sed "s/$s //")" ] ||
    fail "$s's mirror folder holds $(ls "$s/MYLOG.NET")"
done
[ -e x ] || [ -e STN1/x ] && fail "a topic's name left the mirror folder"

# STN3 killed -9: offline in STN1's window, its QSOs still in the mirror.
on STN3
kill -9 "$(korvant_pid)"
wait_for "EXIT=137"
on STN1
for _ in $(seq 1 20); do
  type_text NET; press Enter
  wait_for "TOTAL SCORE"
  screen_matches "STN3 +1G2 +13 .*offline" && break
  press Space
  wait_gone "TOTAL SCORE"
  sleep 0.5
done
screen_matches "STN3 +1G2 +13 .*offline" || fail "STN3 not shown offline"
press Space
wait_gone "TOTAL SCORE"
cmp -s STN3/MYLOG.1G2 STN1/MYLOG.NET/STN3/MYLOG.1G2 || fail "STN3's QSOs left STN1's mirror"
echo PASS
