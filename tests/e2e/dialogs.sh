#!/usr/bin/env bash
# The console library in a real terminal (a private tmux server at 80x25):
# a dialog opens over the screen with its double frame, the line editor
# takes typed keys and Backspace, the menu follows the arrow keys, the
# dialog gives back what it covered, the answers reach a file whose name is
# found without regard to case, and the terminal is given back.
source "$(dirname "$0")/probe.bash" "$1" dialog_probe
SESSION=probe
row() { screen_text | sed -n "$1p"; }

# An existing result file in lower case: the probe's RESULT.TXT must land in it.
printf 'old\r\n' > "$WORK/result.txt"

tm -f /dev/null new-session -d -s probe -x 80 -y 25 -c "$WORK" \
  "env -i PATH=/usr/bin:/bin HOME=$WORK HISTFILE=/dev/null TERM=tmux-256color LANG=C.UTF-8 PS1=shell-ready\\$\\  bash --norc --noprofile"
tm set-option -t probe status off
wait_for shell-ready
# The quotes keep the command line itself from showing the word waited for.
tm send-keys -t probe "$PROBE; stty -a > stty.txt; echo PROBE''-ENDED" Enter
wait_for "Name:" 10

# The frame of the dialog from column 20 to 60 on row 5, title centred.
[[ $(row 5) == "                   ╔═════════════════Probe═════════════════╗" ]] || fail "frame row 5: $(row 5)"
row 1 | grep -qF "BACKGROUND under the" || fail "background gone"
row 6 | grep -qF "║ Name: OLD_" || fail "proposal not shown: $(row 6)"

tm send-keys -t probe c o n t e s t x BSpace 1
wait_for "Name: contest1_"
tm send-keys -t probe Enter
wait_for MENU
row 6 | grep -qF "Name: contest1" || fail "edited name: $(row 6)"

tm send-keys -t probe Down Down Up Enter
wait_for CLOSED
# Everything the dialog covered is back, its frame gone.
row 1 | grep -qF "BACKGROUND under the dialog" || fail "row 1 not restored: $(row 1)"
screen_text | grep -qF "Probe" && fail "the dialog is still on the screen"
[[ $(row 5) =~ ^\ *$ ]] || fail "row 5 not restored: $(row 5)"

tm send-keys -t probe q
wait_for PROBE-ENDED

[[ $(ls "$WORK" | grep -ci '^result.txt$') == 1 ]] || fail "a second result file: $(ls "$WORK")"
expected=$'name=contest1\r\nrow=1\r'
[[ $(cat "$WORK/result.txt") == "$expected" ]] || fail "result: $(od -c "$WORK/result.txt")"
for flag in icanon echo isig icrnl ixon; do
  grep -Eq "(^| )$flag( |;|\$)" "$WORK/stty.txt" || fail "$flag not restored"
done
echo "dialogs: ok"
