#!/usr/bin/env bash
# CW from the function keys on a serial port that traces: F1 on a new QSO
# switches it to CW and sends the CQ, F2 the report with the serial. The
# traced key line is decoded back to text with the element lengths checked
# against the tick grid; PTT covers each message. A second run keys on RTS
# with COM1.SWAP = yes. TERM in the middle of a message leaves the lines
# released: key up and PTT off.
source "$(dirname "$0")/korvant_common.bash" "$1"
# Under ThreadSanitizer a report lands in a file instead of on the screen.
export TSAN_OPTIONS="log_path=$WORK/tsan-report"

# One line per edge of the traced key line (field dtr or rts): "ms level",
# at the time it reached the line. A busy machine may hold the keyer's
# threads up for tens of milliseconds now and then (a virtual machine's CPU
# taken away by its host, seen up to 100 ms even at real-time priority): a
# late edge then moves the rest of the message later, the tick grid with
# it, and no element or gap on the line comes out shorter than its length;
# how late the edges reached the line against their ticks is checked apart
# (lateness, below).
edges() {
  awk -v line="$2" '
    / COM1 / && !/ open$/ {
      t = $1
      for (i = 1; i <= NF; i++) {
        if ($i ~ "^" line "=") v = substr($i, length(line) + 2)
      }
      if (v != last) { print t, v; last = v }
    }' "$1"
}

# The edges that reached the line more than 20 ms after they were due, in
# per cent of those that carry a due time ("none" without any). An idle
# machine writes each within a fraction of a millisecond; a writer that
# waits for anything but the ticks shows here.
late_share() {
  awk '
    / COM1 / && / due=/ {
      for (i = 1; i <= NF; i++) if ($i ~ "^due=") d = substr($i, 5)
      n++; if ($1 - d > 20) late++
    }
    END { if (n == 0) print "none"; else printf "%d\n", 100 * late / n }' "$1"
}

# Morse back to text: down < 90 ms a dot, else a dash; up < 95 ms inside a
# character, < 185 ms between characters, longer between words. Element lengths outside the grid's bounds are
# reported: at 22 WPM a dot is 9 keyer calls (44.9 to 50 ms), a dash 27
# (134.8 to 150 ms), with some room for a loaded machine.
decode() {
  awk '
    BEGIN {
      split("A .- B -... C -.-. D -.. E . F ..-. G --. H .... I .. J .--- K -.- L .-.. M -- N -. O --- P .--. Q --.- R .-. S ... T - U ..- V ...- W .-- X -..- Y -.-- Z --.. 0 ----- 1 .---- 2 ..--- 3 ...-- 4 ....- 5 ..... 6 -.... 7 --... 8 ---.. 9 ----.", t, " ")
      for (i = 1; i in t; i += 2) code[t[i + 1]] = t[i]
    }
    function flush() { if (sym != "") { out = out ((sym in code) ? code[sym] : "#"); sym = "" } }
    {
      if ($2 == 1) {
        if (up != "") {
          gap = $1 - up
          if (gap >= 95) flush()
          if (gap >= 185) out = out " "
        }
        down = $1
      } else if (down != "") {
        len = $1 - down
        if (len < 90) { sym = sym "."; if (len < 40 || len > 60) bad = bad " dot=" len }
        else { sym = sym "-"; if (len < 125 || len > 165) bad = bad " dash=" len }
        up = $1; down = ""
      }
    }
    END { flush(); printf "%s", out; if (bad != "") printf " BAD%s", bad }'
}

# The PTT line is on from before the first key-down of each message until
# after its last key-up: no key edge falls outside a PTT span.
ptt_covers() {
  local trace=$1 key=$2 ptt=$3
  awk -v key="$key" -v ptt="$ptt" '
    / COM1 / && !/ open$/ {
      for (i = 1; i <= NF; i++) {
        if ($i ~ "^" key "=") k = substr($i, length(key) + 2)
        if ($i ~ "^" ptt "=") p = substr($i, length(ptt) + 2)
      }
      if (k == 1 && p != 1) { print "key down without PTT at " $1; exit 1 }
    }' "$trace"
}

# Waits until the trace has keyed past its first $1 lines and ends with key
# and PTT off: the message has gone out.
wait_message_sent() {
  for _ in $(seq 1 200); do
    tail -n +"$(($1 + 1))" com1.trc | grep -q 'key=1' && tail -n 1 com1.trc | grep -q 'key=0 ptt=0' && return 0
    sleep 0.1
  done
  fail "the message never ended: $(tail -n 3 com1.trc)"
}

run_contest() {
  local swap=$1 keyline=$2 pttline=$3
  rm -f com1.trc CW.144 CW.PAR
  { printf 'COM1 = trace:com1.trc\n'; [ "$swap" = yes ] && printf 'COM1.SWAP = yes\n'; printf 'SOUND = off\n'; } >DEVICES.CFG
  # COM1's modem-control register (3F8h + 4) as the keying port
  printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n1020\r\n0\r\nAU\r\n2\r\n\r\n' >CW.PAR
  # the messages a new contest starts with
  printf '%s\r\n' 22 0 "AU " TRUE TRUE 500 FALSE " 1.0000000000E+00" 600 FALSE 0 "CQ TEST %5 %5" "%2%3" \
    "TU %5" "%5" "" "%4" "QRZ? %5" "CL?" "SRI QSO B4" "%1 %2%3 %4" >DEFAULT.SET
  start_korvant CW
  wait_for "╚══RX═"
  expect_screen "CW PORT   -   COM1"
  press F1
  wait_message_sent 0
  local lines
  lines=$(wc -l <com1.trc)
  type_text "DL1ABC"
  press F2
  wait_message_sent "$lines"
  local text
  head -n "$lines" com1.trc >first.trc
  tail -n +"$((lines + 1))" com1.trc >second.trc
  text="$(edges first.trc "$keyline" | decode) $(edges second.trc "$keyline" | decode)"
  [ "$text" = "CQ TEST OK1XYZ OK1XYZ 5NNTT1" ] || fail "keyed on $keyline: $text"
  local late
  late=$(late_share com1.trc)
  [ "$late" != none ] || fail "the trace carries no due times"
  [ "$late" -le 10 ] || fail "$late % of the edges reached the line more than 20 ms late"
  ptt_covers com1.trc "$keyline" "$pttline" || fail "PTT did not cover the keying"

  # TERM while the CQ goes out.
  local before
  before=$(grep -c "$keyline=1" com1.trc)
  press F1
  for _ in $(seq 1 100); do
    [ "$(grep -c "$keyline=1" com1.trc)" -gt "$before" ] && break
    sleep 0.05
  done
  sleep 0.3
  kill -TERM "$(korvant_pid)" || fail "no korvant process"
  wait_for "EXIT="
  tail -n 1 com1.trc | grep -q 'key=0 ptt=0 dtr=0 rts=0' || fail "TERM left the lines: $(tail -n 2 com1.trc)"
  return 0
}

run_contest no dtr rts
run_contest yes rts dtr
if ls "$WORK"/tsan-report.* >/dev/null 2>&1; then
  cat "$WORK"/tsan-report.*
  fail "ThreadSanitizer reported"
fi
echo PASS
