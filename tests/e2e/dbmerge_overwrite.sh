# dbmerge asks before it replaces an existing result; N ends the run and no
# file is changed, created or renamed.
source "$(dirname "$0")/dbmerge_common.bash"

write_inputs
printf 'QX7XX   JO30AA\002\r\n' >r.dat
before=$(ls -l --time-style=+ . ; md5sum *)
start_dbmerge a.dat b.dat r.dat
wait_for "File R.DAT exist! Overwrite? Y/N"
tmux -L "$SOCKET" send-keys N
wait_for "EXIT="
expect_screen "EXIT=0"
expect_screen "EXIT  -  Program aborted by user!"
after=$(ls -l --time-style=+ . ; md5sum *)
[ "$before" = "$after" ] || fail "files changed: $after"
expect_file r.dat 'QX7XX   JO30AA\002\r\n'
echo PASS
