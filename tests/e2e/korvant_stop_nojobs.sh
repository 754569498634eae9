#!/usr/bin/env bash
# SIGTSTP where no shell can continue the logger (it is the pane's command,
# run by sh -c without job control): the kernel would discard the stop, so
# the logger keeps the terminal and goes on sending and taking keys.
source "$(dirname "$0")/korvant_common.bash" "$1"
printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n1020\r\n0\r\nAU\r\n2\r\n\r\n' >CW.PAR
printf '%s\r\n' 22 0 "AU " TRUE TRUE 500 FALSE " 1.0000000000E+00" 600 FALSE 0 "CQ TEST %5 %5" "%2%3" \
  "TU %5" "%5" "" "%4" "QRZ? %5" "CL?" "SRI QSO B4" "%1 %2%3 %4" >DEFAULT.SET
start_korvant CW
wait_for "╚══RX═"
pid=$(korvant_pid) || fail "no korvant process"
tty=$(tmux -L "$SOCKET" display -p '#{pane_tty}')
press F1
for _ in $(seq 1 100); do grep -q 'key=1' com1.trc 2>/dev/null && break; sleep 0.05; done
grep -q 'key=1' com1.trc || fail "F1 did not key"
kill -TSTP "$pid"
# Taken (no longer pending) once the handler has run.
for _ in $(seq 1 100); do
  pending=$(awk '/^ShdPnd:/ {print $2}' "/proc/$pid/status")
  (( (16#$pending & 0x80000) == 0 )) && break
  sleep 0.05
done
(( (16#$pending & 0x80000) == 0 )) || fail "SIGTSTP was never taken"
[ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] && fail "korvant stopped with nobody to continue it"
stty -F "$tty" -a | grep -q -- '-icanon' || fail "the terminal was given back: $(stty -F "$tty" -a | head -4)"
# Keys still reach the entry line, drawn by the logger in its own frame.
type_text "QX1ABC"
wait_for "QX1ABC"
# The message goes on to its end, and the frame's indicator goes from TX
# back to RX (drawn by the logger, which still has the screen).
for _ in $(seq 1 200); do tail -n 1 com1.trc | grep -q 'key=0 ptt=0' && break; sleep 0.1; done
tail -n 1 com1.trc | grep -q 'key=0 ptt=0' || fail "the message never ended: $(tail -n 1 com1.trc)"
wait_for "╚══RX═"
press M-x; type_text "Y"
wait_for "EXIT=0"
echo PASS
