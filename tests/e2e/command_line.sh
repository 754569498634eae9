#!/usr/bin/env bash
# What a mistyped command or a script gets: options that are none give the
# usage line and status 2 before any screen; Esc at the contest-name prompt
# ends korvant with status 0 and no file; dbmerge answers --help, --version
# and a missing terminal as text.
source "$(dirname "$0")/korvant_common.bash" "$1"
DBMERGE=$BUILD_DIR/dbmerge/dbmerge
before=$(ls | sort)

for option in -x -h --bogus -; do
  "$KORVANT" "$option" >out.txt 2>err.txt </dev/null
  status=$?
  [ "$status" = 2 ] || fail "korvant $option ended with $status, not 2"
  [ ! -s out.txt ] || fail "korvant $option wrote to standard output"
  [ "$(wc -l <err.txt)" = 1 ] || fail "korvant $option: not one line on standard error: $(cat err.txt)"
  grep -q "usage: korvant \[--help | --version\] \[CONTEST\]" err.txt || fail "korvant $option: no usage line"
  grep -qF -- "$option" err.txt || fail "korvant $option: the option is not named"
done
# The other programs answer the same way, and their --version is the
# suite's, with the version of their own screens behind it.
suite=$("$KORVANT" --version | cut -d' ' -f2)
for program in labelprint ediconvert; do
  binary=$BUILD_DIR/$program/$program
  for option in -x -h --bogus -; do
    "$binary" "$option" >out.txt 2>err.txt </dev/null
    status=$?
    [ "$status" = 2 ] || fail "$program $option ended with $status, not 2"
    [ ! -s out.txt ] || fail "$program $option wrote to standard output"
    [ "$(cat err.txt)" = "$program: unknown option $option (usage: $program [--help | --version])" ] ||
      fail "$program $option: $(cat err.txt)"
  done
  "$binary" --help </dev/null >out.txt 2>err.txt || fail "$program --help did not end with 0"
  grep -q "^Usage: $program" out.txt || fail "$program --help printed no usage"
  [[ $("$binary" --version) == "$program $suite ("*")" ]] || fail "$program --version: $("$binary" --version)"
done
rm -f out.txt err.txt
[ "$(ls | sort)" = "$before" ] || fail "a mistyped option left files: $(ls)"

start_korvant
wait_for "Enter file name (max. 8 char) : "
type_text "ab"; press BSpace BSpace Escape
wait_for "EXIT=0"
[ "$(ls | sort)" = "$before" ] || fail "Esc at the name prompt left files: $(ls)"
# Enter with nothing typed is no way out: the prompt asks again.
start_korvant
wait_for "Enter file name (max. 8 char) : "
press Enter
sleep 0.3
expect_screen "Enter file name (max. 8 char) : "
screen_text | grep -q "EXIT=" && fail "Enter on an empty name ended korvant"
press Escape
wait_for "EXIT=0"

"$DBMERGE" --help </dev/null >out.txt 2>err.txt || fail "dbmerge --help did not end with 0"
grep -q "^Usage: dbmerge FILE1 FILE2 RESULT" out.txt || fail "dbmerge --help printed no usage"
[ ! -s err.txt ] || fail "dbmerge --help wrote to standard error"
version=$("$DBMERGE" --version </dev/null) || fail "dbmerge --version did not end with 0"
[ "$version" = "dbmerge $("$KORVANT" --version | cut -d' ' -f2) (DBase compressor ver 1.2)" ] ||
  fail "dbmerge --version: $version"
"$DBMERGE" </dev/null >out.txt 2>err.txt
[ $? = 2 ] || fail "dbmerge without names and terminal: not status 2"
grep -q "^Usage: dbmerge" err.txt || fail "dbmerge without names and terminal: no usage"
"$DBMERGE" -x a b </dev/null >out.txt 2>err.txt
[ $? = 2 ] || fail "dbmerge -x: not status 2"
grep -q "usage: dbmerge" err.txt || fail "dbmerge -x: no usage line"
printf 'QX1AB   KP20LE\002\r\n' >a.dat
cp a.dat b.dat
"$DBMERGE" a.dat b.dat c.dat </dev/null >out.txt 2>err.txt
[ $? = 1 ] || fail "dbmerge with three names and no terminal: not status 1"
grep -q "runs in a terminal" err.txt || fail "dbmerge with no terminal does not say it needs one"
[ ! -e c.dat ] && [ ! -e A.OLD ] && [ ! -e DB1.TMP ] || fail "dbmerge without a terminal touched files: $(ls)"
echo PASS
