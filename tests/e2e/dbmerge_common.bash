# Shared by the dbmerge end-to-end tests: lib.sh's directory and servers,
# the inputs and a byte-for-byte file check.
# Usage: source it with the build directory as $1.
BUILD_DIR=$(cd "${1:?build directory}" && pwd)
DBMERGE=$BUILD_DIR/dbmerge/dbmerge
[ -x "$DBMERGE" ] || { echo "no dbmerge binary at $DBMERGE"; exit 1; }
E2E_NAME=dbmerge
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Runs dbmerge with the arguments; the pane shows EXIT=<code> afterwards.
start_dbmerge() { start_pane "'$DBMERGE' $*"; }

# Byte-for-byte comparison of a file with what printf makes of a format.
expect_file() {
  local name=$1 format=$2
  printf "$format" >"$WORK/.expected"
  cmp -s "$WORK/.expected" "$name" || {
    echo "--- $name ---"; od -c "$name" 2>&1 | head -20
    echo "--- expected ---"; od -c "$WORK/.expected" | head -20
    fail "$name differs"
  }
}

# The inputs of both tests. a.dat folds QX1AB/KP20LE (case), keeps a band
# byte of 26 and a 14-character line; b.dat folds into band bytes 13 and 10
# and shares QX2CD/JO20AA with a.dat. Created in lower case on purpose.
INPUT_A='QX1AB   KP20LE\002\r\nqx1ab   kp20le\004\r\nQX2CD   JO20AA\032\r\nQX3EF   JN59XX\r\nQX1AB   KP20LF\001\r\n'
INPUT_B='QX9ZZ   IO91AA\010\r\nQX2CD   JO20AA\015\r\nQX2CD   JO20AA\001\r\nQX9ZZ   IO91AA\012\r\n'
write_inputs() {
  printf "$INPUT_A" >a.dat
  printf "$INPUT_B" >b.dat
}
