#!/usr/bin/env bash
# The logger in a real xterm (under Xvfb) whose default colours are black
# on white, as Debian's xterm has them: with TERM=xterm (8 colours),
# xterm-256color and xterm-256color with COLORTERM=truecolor, in the C
# locale, a frame cell of the main screen must come out grey on black, read
# from a screenshot of the window: xterm's own grey (E5E5E5) with 8
# colours, the nearest fixed entry to the PC's (A8A8A8) with 256, the PC's
# own (AAAAAA) with 24 bits. Sent as "the default colours" it would show
# black on white. Then real key events (X
# test extension): Alt-X and y end the logger with status 0, which needs
# xterm to send Alt as an ESC prefix.
source "$(dirname "$0")/korvant_common.bash" "$1"
XWD_CELL=$BUILD_DIR/tests/e2e/xwd_cell
for tool in Xvfb xterm xwd xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/deps.sh --test installs it)"; exit 77; }
done

XVFB_PID= XTERM_PID=
trap 'kill $XTERM_PID $XVFB_PID 2>/dev/null; wait 2>/dev/null; e2e_cleanup' EXIT
# An X server or a client that does not come up is the machine's doing,
# not the logger's: its start is tried again (three times at most); what
# the logger shows is asserted once.
start_xvfb() {
  rm -f display.txt
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>display.txt 2>>xvfb.log &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s display.txt ] && DISPLAY=:$(cat display.txt) xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
  return 1
}
for attempt in 1 2 3; do
  start_xvfb && break
  [ "$attempt" = 3 ] && fail "Xvfb did not start: $(cat xvfb.log)"
done
export DISPLAY=:$(cat display.txt)

printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >COL.PAR

# The colours of cell (column, row) of the window: "white=N black=N other=N top=RRGGBB:N".
cell() {
  xwd -name korvant-colours -silent >shot.xwd 2>/dev/null || return 1
  "$XWD_CELL" shot.xwd "$1" "$2"
}
# Waits until the cell shows two colours (drawn), then prints them.
drawn_cell() {
  local c
  for _ in $(seq 1 100); do
    c=$(cell "$1" "$2") && case $c in
      white=0\ black=0*|*black=0\ other=0*|white=0*other=0\ *) ;;  # one colour: not drawn yet
      *) echo "$c"; return 0 ;;
    esac
    sleep 0.1
  done
  echo "$c"
  return 1
}

# Starts the logger in an xterm with TERM=$1 and COLORTERM=$2; true once
# its window is there.
start_xterm() {
  xterm -title korvant-colours -xrm 'XTerm*internalBorder: 0' -xrm 'XTerm*foreground: black' \
    -xrm 'XTerm*background: white' -geometry 80x25+0+0 -fn fixed \
    -e sh -c "unset NO_COLOR; TERM=$1 COLORTERM=$2 LANG=C LC_ALL=C '$KORVANT' COL; echo \$? >status.txt" 2>>xterm.log &
  XTERM_PID=$!
  for _ in $(seq 1 100); do
    xdotool search --name korvant-colours >/dev/null 2>&1 && return 0
    kill -0 "$XTERM_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$XTERM_PID" 2>/dev/null; wait "$XTERM_PID" 2>/dev/null
  XTERM_PID=
  return 1
}

for setting in xterm:E5E5E5 xterm-256color:A8A8A8 xterm-256color:AAAAAA:truecolor; do
  IFS=: read -r term grey colourterm <<<"$setting"
  for attempt in 1 2 3; do
    start_xterm "$term" "$colourterm" && break
    [ "$attempt" = 3 ] && fail "TERM=$term: xterm did not open its window: $(tail -n 5 xterm.log)"
  done
  # row 9, column 2: the double line of the log window's frame, grey on black
  frame=$(drawn_cell 2 9) || fail "TERM=$term: the frame was not drawn ($frame)"
  case $frame in
    white=0\ *top=$grey:*) ;;
    *) fail "TERM=$term: the frame cell is not grey on black: $frame" ;;
  esac
  [ "${frame#*black=}" != "0 "* ] || fail "TERM=$term: no black in the frame cell: $frame"
  rm -f status.txt
  xdotool search --name korvant-colours windowfocus --sync
  # the quit question's box covers this cell
  before=$(cell 25 23)
  xdotool key alt+x
  for _ in $(seq 1 100); do [ "$(cell 25 23)" != "$before" ] && break; sleep 0.1; done
  [ "$(cell 25 23)" != "$before" ] || fail "TERM=$term: Alt-X did not ask the question"
  xdotool type y
  for _ in $(seq 1 100); do [ -s status.txt ] && break; sleep 0.1; done
  [ "$(cat status.txt 2>/dev/null)" = 0 ] || fail "TERM=$term: Alt-X and y did not end the logger"
  wait "$XTERM_PID" 2>/dev/null
done
echo PASS
