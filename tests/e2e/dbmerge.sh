# dbmerge merges two databases: the panel's report, the result, the
# compressed inputs under their own names and the originals as .OLD, all
# checked byte for byte.
source "$(dirname "$0")/dbmerge_common.bash"

write_inputs
start_dbmerge a.dat b.dat result.dat
wait_for "EXIT="
expect_screen "EXIT=0"
expect_screen "DBase compressor ver 1.2"
expect_screen "File   A.DAT = 4 rec. => 3"
expect_screen "File   B.DAT = 2 rec. => 1"
expect_screen "Compressed records = 1"
expect_screen "Result RESULT.DAT = 5 rec"

expect_file RESULT.DAT 'QX1AB   KP20LE\006\r\nQX2CD   JO20AA\037\r\nQX3EF   JN59XX\000\r\nQX1AB   KP20LF\001\r\nQX9ZZ   IO91AA\012\r\n'
expect_file a.dat 'QX1AB   KP20LE\006\r\nQX2CD   JO20AA\032\r\nQX3EF   JN59XX\000\r\nQX1AB   KP20LF\001\r\n'
expect_file b.dat 'QX9ZZ   IO91AA\012\r\nQX2CD   JO20AA\015\r\n'
expect_file A.OLD "$INPUT_A"
expect_file B.OLD "$INPUT_B"
[ "$(ls | sort | tr '\n' ' ')" = "A.OLD B.OLD RESULT.DAT a.dat b.dat " ] || fail "unexpected files: $(ls)"
echo PASS
