#!/usr/bin/env bash
# The command line and the ways out: --help and --version print and end; a
# name that is no valid base name falls back to the prompt; a dropped
# terminal (SIGHUP) or SIGTERM ends korvant in order, saving the corrections
# made in memory.
source "$(dirname "$0")/korvant_common.bash" "$1"

"$KORVANT" --help >help.txt; [ $? = 0 ] || fail "--help did not end with 0"
grep -q "^Usage: korvant \[CONTEST\]" help.txt || fail "no usage text"
[ "$("$KORVANT" --version)" = "korvant 5.45" ] || fail "wrong version text"

printf 'OK1XYZ\r\nJO60AA\r\nOPS\r\n\r\n\r\nSINGLE-OP\r\n890\r\n0\r\nAU\r\n2\r\n\r\n' >SIG.PAR
mkdir X
start_korvant ../X
wait_for "ARCHIVED CONTEST FILES"
wait_for "SIG "
wait_for "Enter file name (max. 8 char) : "
type_text "a.b"; press Enter  # refused: asked again with an empty field
wait_gone ": a.b"
expect_screen "Enter file name (max. 8 char) : "
type_text "sig"; press Enter
wait_for "╚══RX═"
[ -z "$(ls X)" ] || fail "a file was created outside the directory"

type_text "DL1ABC"; press Enter Enter Enter; type_text "1"; press Enter; type_text "JO62QM"; press Enter
wait_for "DL1ABC         59  001  59  001  JO62QM  SSB   293"
# Wiped in memory only; the orderly end must save it.
press Up M-w
wait_for "■■■■■■"
kill -HUP "$(korvant_pid)"
wait_for "EXIT=0"
dd if=SIG.144 bs=1 skip=50 count=6 status=none | cmp -s - <(printf '\xfe\xfe\xfe\xfe\xfe\xfe') ||
  fail "the wipe was not saved on SIGHUP"

start_korvant SIG
wait_for "59  002  59"
# A correction still being typed in its field when the signal comes is
# saved as leaving the field would save it (the serial padded to 042).
press Up Space BSpace BSpace BSpace; type_text "42"
wait_for "DL1ABC         59  001  59  42 "
kill -TERM "$(korvant_pid)"
wait_for "EXIT=0"
grep -q $'^2\r$' <(sed -n 10p SIG.PAR) || fail "the parameter file was not written on SIGTERM"
dd if=SIG.144 bs=1 skip=40 count=5 status=none | cmp -s - <(printf '\x03042\x00') ||
  fail "the correction typed in the serial field was not saved on SIGTERM"
echo PASS
