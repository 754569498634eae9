#!/usr/bin/env bash
# The SSB voice keyer as the README's dry run sets it up: the messages play
# into played.wav in real time and PTT goes out on COM1's traced RTS. F1
# plays its whole file with PTT on from before the first sample until after
# the last one; Esc in the middle of F2 drops PTT at once with only part of
# the file played; a QSO logged afterwards reaches the log.
source "$(dirname "$0")/korvant_common.bash" "$1"
export TSAN_OPTIONS="log_path=$WORK/tsan-report"
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 77; }

# A WAV file of 8 kHz, 16 bit, mono: SECONDS of a tone whose samples differ
# from message to message (the VARIANT number), so that one message's data is never
# mistaken for another's.
write_wav() {  # file seconds variant
  python3 - "$@" <<'EOF'
import math, struct, sys
path, seconds, variant = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
n = int(8000 * seconds)
data = b"".join(struct.pack("<h", int(9000 * math.sin(i * (0.05 + 0.01 * variant)) + 37 * variant))
                for i in range(n))
head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16)
open(path, "wb").write(head + b"data" + struct.pack("<I", len(data)) + data)
EOF
}
data_of() { tail -c +45 "$1"; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
monotonic_ms() { python3 -c 'import time; print("%.3f" % (time.monotonic() * 1000))'; }
# The times (ms) of the first PTT-on line after line $1 of the trace and of
# the PTT-off line that follows it; nothing until both are there.
ptt_span() {
  tail -n +"$(($1 + 1))" com1.trc 2>/dev/null | awk '
    / COM1 / && / ptt=1/ && on == "" { on = $1 }
    / COM1 / && / ptt=0/ && on != "" { print on, $1; exit }'
}
wait_ptt_span() {  # lines-before
  local span
  for _ in $(seq 1 300); do
    span=$(ptt_span "$1")
    [ -n "$span" ] && { echo "$span"; return 0; }
    sleep 0.05
  done
  fail "no PTT on and off after line $1 of the trace: $(tail -n 3 com1.trc)"
}

printf 'COM1 = trace:com1.trc\nSOUND = off\nVOICE.OUT = wav:played.wav\nVOICE.IN = wav:mic.wav\n' >DEVICES.CFG
# COM1's modem-control register (3F8h + 4) as the keying port
printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n1020\r\n0\r\nAU\r\n2\r\n\r\n' >CW.PAR
printf '%s\r\n' 22 0 "AU " TRUE TRUE 500 FALSE " 1.0000000000E+00" 600 FALSE 0 "CQ TEST %5 %5" "%2%3" \
  "TU %5" "%5" "" "%4" "QRZ? %5" "CL?" "SRI QSO B4" "%1 %2%3 %4" >DEFAULT.SET
write_wav F1.WAV 0.5 1
write_wav F2.WAV 3 2
write_wav F3.WAV 0.5 3
write_wav mic.wav 1 4
start_korvant CW
wait_for "╚══RX═"
expect_screen "CW PORT   -   COM1"
press M-F3
# the entry line in SSB: reports 59
wait_for "59  001  59               SSB"

# F1: the whole file, byte for byte, header with its size included.
lines=$(wc -l <com1.trc)
press F1
read -r on off < <(wait_ptt_span "$lines")
wait_size played.wav "$(size_of F1.WAV)"
cmp -s played.wav F1.WAV || { cmp played.wav F1.WAV; fail "played.wav is not F1's message"; }
# 500 ms of samples, the 50 ms lead and the 200 ms tail; a late thread only
# makes it longer.
awk -v on="$on" -v off="$off" 'BEGIN { exit !(off - on >= 740 && off - on < 5000) }' ||
  fail "F1's PTT lasted $on..$off ms, not the 750 ms of the message and its tail"
echo "F1: PTT $on..$off ms"

# F2 stopped by Esc about a second into its three.
lines=$(wc -l <com1.trc)
f2_bytes=$(($(size_of F2.WAV) - 44))
press F2
for _ in $(seq 1 200); do [ "$(size_of played.wav)" -ge $((44 + 16000)) ] && break; sleep 0.05; done
[ "$(size_of played.wav)" -ge $((44 + 16000)) ] || fail "F2 did not play: played.wav has $(size_of played.wav) bytes"
esc=$(monotonic_ms)
press Escape
read -r on off < <(wait_ptt_span "$lines")
awk -v esc="$esc" -v off="$off" 'BEGIN { exit !(off >= esc && off - esc < 1000) }' ||
  fail "PTT dropped at $off ms, Esc was at $esc ms"
awk -v on="$on" -v off="$off" 'BEGIN { exit !(off - on < 3250) }' ||
  fail "F2's PTT lasted $on..$off ms: Esc did not cut the message"
echo "F2: PTT $on..$off ms, Esc at $esc ms"
# The sink is closed before PTT drops: what played is final by now.
played=$(($(size_of played.wav) - 44))
[ "$played" -lt "$f2_bytes" ] || fail "all of F2 ($played bytes) played despite Esc"
[ "$(od -An -tu4 -j40 -N4 played.wav | tr -d ' ')" = "$played" ] || fail "played.wav's header does not hold its size"
cmp -s <(data_of played.wav) <(data_of F2.WAV | head -c "$played") || fail "played.wav is not the start of F2's message"
final_size=$(size_of played.wav)

# A QSO in SSB after the messages.
type_text "DL1ABC"; press Space; type_text "1"; press Space; type_text "JO62QM"; press Enter
wait_for "QSO SSB       1"
wait_size CW.144 58
[ "$(call_at CW.144 0)" = " 006 D L 1 A B C" ] || fail "the log has $(call_at CW.144 0)"
mode=$(dd if=CW.144 bs=1 skip=45 count=4 2>/dev/null | od -An -c | tr -s ' ')
[ "$mode" = " 003 S S B" ] || fail "the QSO was logged in $mode, not SSB"
[ "$(size_of played.wav)" = "$final_size" ] || fail "played.wav grew after Esc"
tail -n 1 com1.trc | grep -q 'ptt=0' || fail "PTT is left on: $(tail -n 1 com1.trc)"
kill -TERM "$(korvant_pid)" || fail "no korvant process"
wait_for "EXIT=0"
if ls "$WORK"/tsan-report.* >/dev/null 2>&1; then
  cat "$WORK"/tsan-report.*
  fail "ThreadSanitizer reported"
fi
echo PASS
