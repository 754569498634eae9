#!/usr/bin/env bash
# The keying lines are released when the program is ended by a signal from
# outside while its timer thread is keying: the trace files of COM1 (DTR
# key, RTS PTT), COM2 (swapped: key on RTS) and LPT1 end with the release,
# and nothing keys after it.
set -u
BUILD_DIR=$(cd "${1:?build directory}" && pwd)
PROBE=$BUILD_DIR/tests/e2e/keying_probe
[ -x "$PROBE" ] || { echo "no probe at $PROBE"; exit 1; }
WORK=$(mktemp -d)
PID=
cleanup() {
  [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK" || exit 1
fail() {
  echo "FAIL: $*"
  for f in COM1.TRC COM2.TRC LPT1.TRC; do echo "--- $f (last lines)"; tail -n 5 "$f" 2>/dev/null; done
  exit 1
}

cat > devices.cfg <<'CFG'
# dry run: no rig
COM1 = trace:COM1.TRC
COM2 = trace:COM2.TRC
COM2.SWAP = yes
LPT1 = trace:LPT1.TRC
SOUND = off
CFG

for sig in TERM HUP INT; do
  rm -f ./*.TRC out.txt
  "$PROBE" > out.txt 2> err.txt &
  PID=$!
  for _ in $(seq 1 100); do
    grep -q KEYED out.txt 2>/dev/null && break
    sleep 0.05
  done
  grep -q KEYED out.txt || fail "SIG$sig: the probe never keyed ($(cat out.txt err.txt))"
  kill "-$sig" "$PID"
  for _ in $(seq 1 100); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$PID" 2>/dev/null && fail "SIG$sig did not end the probe"
  wait "$PID" 2>/dev/null
  status=$?
  PID=
  [ "$status" -gt 128 ] || fail "SIG$sig: exit status $status, expected death by signal"

  grep -q 'COM1 reg=03 key=1 ptt=1 dtr=1 rts=1$' COM1.TRC || fail "SIG$sig: COM1 never keyed"
  grep -q 'COM2 reg=03 key=1 ptt=1 dtr=1 rts=1$' COM2.TRC || fail "SIG$sig: COM2 never keyed"
  grep -q 'COM2 reg=02 key=0 ptt=1 dtr=1 rts=0$' COM2.TRC || fail "SIG$sig: COM2 PTT not on DTR"
  grep -q 'LPT1 reg=05 key=1 ptt=1$' LPT1.TRC || fail "SIG$sig: LPT1 never keyed"
  tail -n 1 COM1.TRC | grep -q ' COM1 reg=00 key=0 ptt=0 dtr=0 rts=0 release$' || fail "SIG$sig: COM1 not released last"
  tail -n 1 COM2.TRC | grep -q ' COM2 reg=00 key=0 ptt=0 dtr=0 rts=0 release$' || fail "SIG$sig: COM2 not released last"
  tail -n 1 LPT1.TRC | grep -q ' LPT1 reg=0F key=0 ptt=0 release$' || fail "SIG$sig: LPT1 not released last"
  [ "$(grep -c release COM1.TRC)" = 1 ] || fail "SIG$sig: COM1 released more than once"
done
echo "ok: lines released on TERM, HUP, INT"
