# Shared by the end-to-end tests of the programs that read the logger's
# files: keys typed into the pane, log records written byte by byte, and a
# byte-for-byte comparison. Source it after lib.sh.
# Literal text, then named keys, each as its own write so that an
# ESC-prefixed key is never split from its letter.
type_text() { tmux -L "$SOCKET" send-keys -l -- "$1"; }
press() {
  for k in "$@"; do
    tmux -L "$SOCKET" send-keys "$k"
    sleep 0.05
  done
}
# A length-prefixed text of at most N characters in N + 1 bytes (zero fill).
pstr() {
  local n=$1 s=$2
  printf "\\x$(printf %02x "${#s}")"
  printf '%s' "$s"
  head -c $((n - ${#s})) /dev/zero
}
# One 58-byte QsoRecord: number date time call rstSent rstRcvd serial mode
# locator points; the locator WIPE stands for the six code-254 characters.
record() {
  pstr 4 "$(printf '%4s' "$1")"
  pstr 6 "$2"
  pstr 4 "$3"
  pstr 14 "$4"
  pstr 3 "$5"
  pstr 3 "$6"
  pstr 4 "$7"
  pstr 3 "$8"
  if [ "$9" = WIPE ]; then printf '\x06\xfe\xfe\xfe\xfe\xfe\xfe'; else pstr 6 "$9"; fi
  local p=${10}
  printf "\\x$(printf %02x $((p & 255)))\\x$(printf %02x $(((p >> 8) & 255)))"
}
same_bytes() {
  cmp -s "$1" "$2" || {
    echo "--- $1 differs from what was expected:"
    cmp "$1" "$2"
    xxd "$1" | head -20
    echo "--- expected"
    xxd "$2" | head -20
    fail "$1 is not as expected"
  }
}
