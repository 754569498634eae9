#!/usr/bin/env bash
# Ctrl-Z from the shell (SIGTSTP) while CW goes out: a stopped logger may
# never be continued, so the key and PTT lines are free while it is
# stopped and nothing keys; fg brings it back, the message goes on to its
# end, and it keys again with PTT.
source "$(dirname "$0")/korvant_common.bash" "$1"
printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n1020\r\n0\r\nAU\r\n2\r\n\r\n' >CW.PAR
printf '%s\r\n' 22 0 "AU " TRUE TRUE 500 FALSE " 1.0000000000E+00" 600 FALSE 0 "CQ TEST %5 %5" "%2%3" \
  "TU %5" "%5" "" "%4" "QRZ? %5" "CL?" "SRI QSO B4" "%1 %2%3 %4" >DEFAULT.SET
# A shell with job control, as the operator's.
start_pane "PS1='$ ' bash --norc --noprofile -i"
wait_for "$"  # the prompt (the pane drops its trailing blank)
tmux -L "$SOCKET" send-keys "'$KORVANT' CW" Enter
wait_for "╚══RX═"
press F1
for _ in $(seq 1 100); do grep -q 'key=1' com1.trc 2>/dev/null && break; sleep 0.05; done
sleep 0.3
tty=$(tmux -L "$SOCKET" display -p '#{pane_tty}')
pid=$(pgrep -t "${tty#/dev/}" -x korvant) || fail "no korvant process"
kill -TSTP "$pid"
for _ in $(seq 1 100); do [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] && break; sleep 0.05; done
[ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] || fail "korvant did not stop"
tail -n 1 com1.trc | grep -q 'key=0 ptt=0' || fail "stopped with the lines held: $(tail -n 1 com1.trc)"
lines=$(wc -l <com1.trc)
sleep 1
[ "$(wc -l <com1.trc)" = "$lines" ] || fail "keyed while stopped"
type_text "fg"; press Enter
wait_for "╚══"
# The stop's own release line reads as a key-up with PTT off: the end of
# the message is a line written after fg.
after_fg() { tail -n +"$((lines + 1))" com1.trc; }
for _ in $(seq 1 200); do after_fg | tail -n 1 | grep -q 'key=0 ptt=0' && break; sleep 0.1; done
after_fg | grep -q 'key=1 ptt=1' || fail "the message did not go on after fg"
after_fg | tail -n 1 | grep -q 'key=0 ptt=0' || fail "the message never ended after fg"
before=$(wc -l <com1.trc)
press F1
for _ in $(seq 1 100); do tail -n +"$((before + 1))" com1.trc | grep -q 'key=1' && break; sleep 0.05; done
tail -n +"$((before + 1))" com1.trc | grep -q 'key=1 ptt=1' || fail "no keying after fg"
tail -n +"$((before + 1))" com1.trc | grep -q 'key=1 ptt=0' && fail "keyed without PTT after fg"
press Escape
press M-x; type_text "Y"
wait_for "$ "
type_text 'echo EXIT=$?'; press Enter  # fg's status is the logger's
wait_for "EXIT=0"
tail -n 1 com1.trc | grep -q 'key=0 ptt=0' || fail "the lines were left: $(tail -n 1 com1.trc)"
echo PASS
