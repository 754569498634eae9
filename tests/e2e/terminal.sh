#!/usr/bin/env bash
# The terminal backend in a real terminal (a private tmux server at 80x25):
# keys decoded to PC codes, frames, colours and all 256 characters drawn,
# with and without UTF-8 and with 16 or 8 colours; a thread's cells shown
# while the program waits; the small-terminal notice; the terminal given
# back after SIGTERM; the orderly end on SIGHUP.
source "$(dirname "$0")/probe.bash" "$1" term_probe
ROUND=0
# The shell's stty -a after the probe: the modes raw mode had taken away.
check_restored() {
  local flag
  for flag in icanon echo isig icrnl ixon iexten; do
    grep -Eq "(^| )$flag( |;|\$)" "$WORK/stty.txt" || fail "$flag not restored: $(cat "$WORK/stty.txt")"
  done
}
keys_row() { screen_text | sed -n 9p | sed 's/ *$//'; }

# start_shell NAME ENV...: a fresh pane running a plain shell in $WORK.
start_shell() {
  [[ $SESSION == none ]] || tm kill-session -t "$SESSION"
  SESSION=probe$((++ROUND))
  tm -f /dev/null new-session -d -s "$SESSION" -x 80 -y 25 -c "$WORK" \
    "env -i PATH=/usr/bin:/bin HOME=$WORK HISTFILE=/dev/null PS1=shell-ready\\$\\  $* bash --norc --noprofile"
  tm set-option -t "$SESSION" status off
  wait_for shell-ready 5
}
run_probe() {  # arguments for the probe; it writes its pid to probe.pid
  rm -f "$WORK/probe.pid"
  tm send-keys -t "$SESSION" "sh -c 'echo \$\$ > probe.pid; exec $PROBE $*'; stty -a > stty.txt; echo PROBE-\"\"ENDED" Enter
  wait_for READY 10
}

# --- keys: tmux key name, PC code the probe shows (Ctrl-X ends it) -------
KEYS=(
  F1 3B00   F2 3C00   F5 3F00   F10 4400  F11 8500  F12 8600
  S-F1 5400 S-F3 5600 S-F10 5D00
  C-F1 5E00 C-F4 6100
  M-F3 6A00 M-F4 6B00 M-F8 6F00
  Up 4800   Down 5000 Left 4B00 Right 4D00
  Home 4700 End 4F00  PPage 4900 NPage 5100 IC 5200 DC 5300
  C-Left 7300 C-Right 7400 C-Home 7700 C-End 7500 C-PPage 8400 C-NPage 7600
  M-x 2D00  M-k 2500  M-w 1100 M-1 7800  M-8 7F00  M-0 8100
  C-b 0002  C-s 0013 C-c 0003 Tab 0009 BTab 0F00 BSpace 0008
  Escape 001B Enter 000D C-j 000A a 0061 Z 005A
)
check_keys() {
  local i name code
  for ((i = 0; i < ${#KEYS[@]}; i += 2)); do
    name=${KEYS[i]} code=${KEYS[i + 1]}
    tm send-keys -t "$SESSION" "$name"
    for ((t = 0; t < 150; t++)); do
      [[ $(keys_row) == *"$code" ]] && break
      sleep 0.02
    done
    [[ $(keys_row) == *"$code" ]] || fail "key $name: expected $code, row 9 shows '$(keys_row)'"
  done
  # a typed non-ASCII character arrives as its code page 437 code
  tm send-keys -t "$SESSION" -l "é"
  wait_for "0082" 3
}

# --- 1: tmux-256color, UTF-8 -------------------------------------------
echo "terminal e2e: 1: tmux-256color, UTF-8"
start_shell LANG=C.UTF-8 TERM=tmux-256color
run_probe --clock
check_keys
screen_text | grep -qF "┌─────────────────┐   ╔═════════════════╗" || fail "frames (UTF-8)"
screen_text | grep -qF "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" || fail "box characters (UTF-8)"
screen_text | grep -qF "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄" || fail "picture characters 1-17 (UTF-8)"
colours=$(tm capture-pane -p -e -t "$SESSION" | sed -n 4p)
# 256 colours: the PC's shades as the nearest fixed entries
[[ $colours == *$'\e[38;5;231m\e[48;5;124mRED'* ]] || fail "white on red: $colours"
[[ $colours == *$'\e[38;5;227m\e[48;5;19mBLU'* ]] || fail "yellow on blue: $colours"
[[ $colours == *$'\e[5m'*BLINK* ]] || fail "blink: $colours"
# the clock thread's counter moves while the probe only waits for keys
first=$(screen_text | sed -n 1p | grep -o 'T[0-9]*')
second=$first
for ((t = 0; t < 250; t++)); do
  [[ $second != "$first" ]] && break
  sleep 0.02
  second=$(screen_text | sed -n 1p | grep -o 'T[0-9]*')
done
[[ $first != "$second" ]] || fail "the clock did not move while waiting ($first)"
# too small: a notice; big enough again: the picture back
tm resize-window -t "$SESSION" -x 60 -y 20
wait_for "needs 80x25" 5
tm resize-window -t "$SESSION" -x 80 -y 25
wait_for "╔═════════════════╗" 5
# SIGTERM without an orderly-end hook: ended, terminal restored
kill -TERM "$(cat "$WORK/probe.pid")"
wait_for PROBE-ENDED 5
check_restored
screen_text | grep -qF "TERM PROBE" && fail "the probe's screen is still shown"

# --- 2: TERM=screen (8 colours + bold), UTF-8 ----------------------------
echo "terminal e2e: 2: TERM=screen (8 colours + bold), UTF-8"
start_shell LANG=C.UTF-8 TERM=screen
run_probe
for k in F1 S-F3 C-Left M-x; do tm send-keys -t "$SESSION" "$k"; done
wait_for "3B00 5600 7300 2D00" 5
colours=$(tm capture-pane -p -e -t "$SESSION" | sed -n 4p)
[[ $colours == *$'\e[1m\e[33m\e[44mBLU'* || $colours == *$'\e[1;33;44mBLU'* ]] ||
  fail "bold yellow on blue for 8 colours: $colours"
tm send-keys -t "$SESSION" C-x
wait_for PROBE-ENDED 5

# --- 3: the C locale: line-drawing set and ASCII stand-ins -----------------
echo "terminal e2e: 3: the C locale: line-drawing set and ASCII stand-ins"
start_shell LANG=C LC_ALL=C TERM=xterm-256color
run_probe
screen_text | grep -qF "lqqqqqqqqqqqqqqqqqk   lqqqqqqqqqqqqqqqqqk" || fail "frames through the line-drawing set"
tm capture-pane -p -e -t "$SESSION" | sed -n 3p | grep -q $'\x0e' || fail "line-drawing set not selected"
screen_text | grep -qF "CueaaaaceeeiiiAAE" || fail "ASCII stand-ins"
tm send-keys -t "$SESSION" C-x
wait_for PROBE-ENDED 5

# --- 4: SIGHUP with an orderly-end hook: the program saves and ends itself -
echo "terminal e2e: 4: SIGHUP with an orderly-end hook: the program saves and ends itself"
start_shell LANG=C.UTF-8 TERM=tmux-256color
run_probe --orderly saved.txt
kill -HUP "$(cat "$WORK/probe.pid")"
wait_for PROBE-ENDED 5
[[ -f $WORK/saved.txt ]] || fail "the orderly-end hook did not run"
check_restored

# --- 5: stopped with SIGTSTP and brought back with fg ---------------------
echo "terminal e2e: 5: SIGTSTP and fg"
start_shell LANG=C.UTF-8 TERM=tmux-256color
run_probe
kill -TSTP "$(cat "$WORK/probe.pid")"
wait_for Stopped 5
wait_for PROBE-ENDED 5  # the shell went on with the list: stty ran while the probe was stopped
check_restored
tm send-keys -t "$SESSION" fg Enter
wait_for "TERM PROBE" 5
tm send-keys -t "$SESSION" F2
wait_for "3C00" 5
tm send-keys -t "$SESSION" C-x
for ((t = 0; t < 250; t++)); do
  [[ $(screen_text | grep -c shell-ready) -ge 2 ]] && break
  sleep 0.02
done
screen_text | grep -qF "TERM PROBE" && fail "the probe's screen is still shown after fg and Ctrl-X"

echo "terminal e2e: all checks passed"

