#!/usr/bin/env bash
# CW keyed by the station's own keyers, each as an operator runs it: cwdaemon
# with its null keying device, the radio through rigctld's dummy, and a
# WinKeyer stand-in on a pty (tools/wkemu.py). On each: F1 and F2 with
# their macros reach the keyer expanded, the CQ loop repeats, Esc in the
# middle of a message reaches it as its stop, and the keyer killed in the
# middle of a message is told on the message line while logging goes on.
source "$(dirname "$0")/korvant_common.bash" "$1"
export TSAN_OPTIONS="log_path=$WORK/tsan-report"
SOURCE=${KORVANT_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}

free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$(shuf -i 20000-60000 -n 1)
    (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null || ! ss -lun 2>/dev/null | grep -q ":$p " && { echo "$p"; return; }
  done
  fail "no free port"
}
DEVICE_PID=
trap '[ -n "$DEVICE_PID" ] && kill "$DEVICE_PID" 2>/dev/null; e2e_cleanup' EXIT

# Waits up to 20 s until the device's log has the text.
wait_log() {
  for _ in $(seq 1 200); do grep -aqF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "$1 never got: $2 ($(tail -c 300 "$1" 2>/dev/null))"
}
count_log() { grep -aoF -- "$2" "$1" 2>/dev/null | wc -l; }

start_device() {  # kind
  case $1 in
    cwdaemon)
      PORT=$(free_port)
      cwdaemon -n -d null -x n -p "$PORT" -y d >device.log 2>&1 &
      DEVICE_PID=$!
      KEYER="KEYER = cwdaemon:127.0.0.1:$PORT"
      SENT='request: "'; STOPPED='requested aborting'; OPENED='<ESC>7'  # its first request once open
      ;;
    radio)
      PORT=$(free_port)
      rigctld -m 1 -P RIG -T 127.0.0.1 -t "$PORT" -vvvvv >device.log 2>&1 &
      DEVICE_PID=$!
      for _ in $(seq 1 50); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.1; done
      KEYER=$(printf 'RADIO = rigctld:127.0.0.1:%s\nKEYER = radio' "$PORT")
      SENT="b 'currVFO' ' "; STOPPED='stop_morse'; OPENED="rigctl(d): f 'currVFO'"  # its first look after opening
      ;;
    winkeyer)
      python3 -u "$SOURCE/tools/wkemu.py" "$WORK/winkeyer" >device.log 2>&1 &
      DEVICE_PID=$!
      wait_log device.log "KEYER = winkeyer:"
      KEYER="KEYER = winkeyer:$WORK/winkeyer"
      SENT=''; STOPPED='[clear]'; OPENED='[host open]'
      ;;
  esac
}

run_keyer() {
  local kind=$1 name=$2
  find . -maxdepth 1 -type f -delete   # each keyer in a contest directory of its own
  start_device "$kind"
  printf 'SOUND = off\n%s\n' "$KEYER" >DEVICES.CFG
  printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n1020\r\n0\r\nAU\r\n2\r\n\r\n' >CW.PAR
  # 40 WPM and a short CQ: the messages take a few seconds each.
  printf '%s\r\n' 40 0 "AU " TRUE TRUE 500 FALSE " 1.0000000000E+00" 600 FALSE 0 "CQ %5" "%2%3" \
    "TU %5" "%5" "" "%4" "QRZ? %5" "CL?" "SRI QSO B4" "%1 %2%3 %4" >DEFAULT.SET
  start_korvant CW
  wait_for "╚══RX═"
  # The keyer is open (a daemon still starting is tried again in 3 s, and
  # what is sent meanwhile is dropped with the report).
  wait_log device.log "$OPENED"

  press F1
  wait_log device.log "${SENT}CQ OK1XYZ"
  # The CQ loop: F1 again every 2 seconds, until Esc.
  type_text "CQCQ2"; press Enter
  press F1
  for _ in $(seq 1 300); do [ "$(count_log device.log "CQ OK1XYZ")" -ge 3 ] && break; sleep 0.1; done
  [ "$(count_log device.log "CQ OK1XYZ")" -ge 3 ] || fail "$name: the CQ loop did not repeat"
  press Escape
  type_text "CQCQ"; press Enter
  wait_for "F1 LOOP   -  OFF"

  type_text "DL1ABC"
  press F2
  wait_log device.log "${SENT}5NNTT1"
  # Esc in the middle of a message.
  local stops cqs
  stops=$(count_log device.log "$STOPPED")
  cqs=$(count_log device.log "CQ OK1XYZ")
  press F1
  for _ in $(seq 1 200); do [ "$(count_log device.log "CQ OK1XYZ")" -gt "$cqs" ] && break; sleep 0.1; done
  press Escape
  for _ in $(seq 1 50); do [ "$(count_log device.log "$STOPPED")" -gt "$stops" ] && break; sleep 0.1; done
  [ "$(count_log device.log "$STOPPED")" -gt "$stops" ] || fail "$name: Esc did not stop the keyer"

  # The keyer killed in the middle of a message; the logging goes on.
  press F1
  sleep 0.3
  kill "$DEVICE_PID"; wait "$DEVICE_PID" 2>/dev/null; DEVICE_PID=
  wait_for "$name LOST, SENDING STOPPED"
  press Space; type_text "599"; press Space; type_text "001"; press Enter
  wait_for "DL1ABC"
  wait_for "QSO CW        1"
  kill -TERM "$(korvant_pid)" || fail "no korvant process"
  wait_for "EXIT="
}

command -v cwdaemon >/dev/null && run_keyer cwdaemon CWDAEMON || echo "cwdaemon is not installed: skipped"
command -v rigctld >/dev/null && run_keyer radio RADIO || echo "rigctld is not installed: skipped"
run_keyer winkeyer WINKEYER
if ls "$WORK"/tsan-report.* >/dev/null 2>&1; then
  cat "$WORK"/tsan-report.*
  fail "ThreadSanitizer reported"
fi
echo PASS
