#!/usr/bin/env bash
# An input longer than the 7899 lines dbmerge holds is refused with its line
# count before anything is written: no temporary, no .OLD, no result; the
# status is 0, as for the panel's other messages.
source "$(dirname "$0")/dbmerge_common.bash" "$1"

write_inputs
for i in $(seq 1 9000); do printf 'QX%-6dJO60AA\001\r\n' "$i"; done >b.dat
before=$(ls -l --time-style=+ . ; md5sum *)
start_dbmerge a.dat b.dat r.dat
wait_for "EXIT="
expect_screen "Error - B.DAT: 9000 lines, max. 7899!"
expect_screen "EXIT=0"
after=$(ls -l --time-style=+ . ; md5sum *)
[ "$before" = "$after" ] || fail "files changed: $after"
# A missing input is one of the panel's messages too, with the same status.
start_dbmerge a.dat c.dat r.dat
wait_for "EXIT="
expect_screen "Error - file C.DAT not found..."
expect_screen "EXIT=0"
echo PASS
