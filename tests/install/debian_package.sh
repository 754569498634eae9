#!/usr/bin/env bash
# cpack -G DEB: a package named korvant of the project's version as Debian
# expects one. It holds the programs (stripped, hardened), their man pages
# compressed, the country table, the documentation with copyright and
# changelog and an example DEVICES.CFG; it lists the libraries it depends
# on, names a maintainer with an address and describes itself at length;
# lintian --pedantic finds no error and no warning in it. Installed into a
# scratch root and removed again, it leaves nothing behind, and the
# installed programs find their country table.
source "$(dirname "$0")/common.bash" "$1"
need cpack dpkg-deb dpkg readelf lintian
(cd "$SCRATCH" && cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$SCRATCH/out") >"$SCRATCH/cpack.log" 2>&1 ||
  { cat "$SCRATCH/cpack.log"; fail "cpack -G DEB failed"; }
package=$(ls "$SCRATCH"/out/*.deb 2>/dev/null | head -1)
[ -n "$package" ] || { cat "$SCRATCH/cpack.log"; fail "no .deb was made"; }
dpkg-deb -I "$package" >"$SCRATCH/info.txt" || fail "dpkg-deb -I cannot read the package"
grep -q "^ Package: korvant$" "$SCRATCH/info.txt" || fail "the package is not named korvant"
grep -q "^ Version: $VERSION$" "$SCRATCH/info.txt" || fail "the package version is not $VERSION"
depends=$(grep "^ Depends:" "$SCRATCH/info.txt") || fail "the package lists no dependencies"
for library in libc6 libncursesw6 libstdc++6 libhamlib4 libmosquitto1; do
  [[ $depends == *"$library"* ]] || fail "the dependencies lack $library: $depends"
done
maintainer=$(sed -n 's/^KORVANT_PACKAGE_MAINTAINER:STRING=//p' "$BUILD_DIR/CMakeCache.txt")
grep -qxF " Maintainer: $maintainer" "$SCRATCH/info.txt" || fail "the maintainer is not $maintainer: $(grep Maintainer "$SCRATCH/info.txt")"
[[ $maintainer =~ ^[^\<\>]+\ \<[^@\ ]+@[^@\ ]+\.[a-z]+\>$ ]] || fail "the maintainer has no address: $maintainer"
[[ $maintainer != *localhost* ]] || fail "the maintainer's address is on localhost"
extended=$(dpkg-deb -f "$package" Description | tail -n +2 | wc -l)
((extended >= 3)) || fail "the description has no extended part"

# loaded at run time, so named by the build with the headers' version as the floor
for library in libhamlib4 libmosquitto1; do
  [[ $depends == *"$library (>= "[0-9]* ]] || fail "the dependency on $library has no version floor: $depends"
done
dpkg-deb -c "$package" >"$SCRATCH/contents.txt"
files=(./usr/share/korvant/EU_CTY.DAT ./usr/share/doc/korvant/README.md ./usr/share/doc/korvant/copyright
  ./usr/share/doc/korvant/changelog.gz ./usr/share/doc/korvant/examples/DEVICES.CFG)
for program in korvant labelprint ediconvert dbmerge; do
  files+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz")
done
for file in "${files[@]}"; do
  grep -q " $file\$" "$SCRATCH/contents.txt" || fail "the package lacks $file"
done
grep -q '\.1$' "$SCRATCH/contents.txt" && fail "a man page is not compressed"

root=$SCRATCH/root
dpkg-deb -x "$package" "$root"
head -1 "$root/usr/share/doc/korvant/copyright" |
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
gzip -dc "$root/usr/share/doc/korvant/changelog.gz" | head -1 | grep -q "^korvant ($VERSION) " ||
  fail "the changelog's newest entry is not $VERSION"
cmp -s "$root/usr/share/korvant/EU_CTY.DAT" "$SOURCE_DIR/share/korvant/EU_CTY.DAT" || fail "the country table differs"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD_DIR/CMakeCache.txt")
sanitized=$(grep -cE '^KORVANT_(SANITIZE|TSAN|FUZZ):BOOL=ON' "$BUILD_DIR/CMakeCache.txt")
for program in korvant labelprint ediconvert dbmerge; do
  binary=$root/usr/bin/$program
  readelf -S "$binary" | grep -q ' \.symtab ' && fail "$program is not stripped"
  readelf -h "$binary" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf -l "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -d "$binary" | grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' || fail "$program does not bind at start"
  readelf --dyn-syms -W "$binary" | grep -q __stack_chk_fail || fail "$program has no stack protector"
  if [ "$build_type" != Debug ] && [ "$sanitized" = 0 ]; then
    readelf --dyn-syms -W "$binary" | grep -qE '__[a-z]+_chk@' || fail "$program calls no checked functions"
  fi
done

lintian --pedantic --no-tag-display-limit "$package" >"$SCRATCH/lintian.txt" 2>"$SCRATCH/lintian.err"
status=$?
grep -E '^[EW]: ' "$SCRATCH/lintian.txt" && fail "lintian has errors or warnings (above)"
[ "$status" = 0 ] || { cat "$SCRATCH/lintian.txt" "$SCRATCH/lintian.err"; fail "lintian ended with $status"; }

# Installed and removed in a scratch root with dpkg itself.
target=$SCRATCH/target
mkdir -p "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/triggers"
touch "$target/var/lib/dpkg/status"
dpkg_in() { dpkg --force-not-root --force-script-chrootless --root="$target" "$@"; }
dpkg_in --force-depends -i "$package" >"$SCRATCH/dpkg.log" 2>&1 || { cat "$SCRATCH/dpkg.log"; fail "dpkg -i failed"; }
[ "$("$target/usr/bin/ediconvert" --version)" = "ediconvert $VERSION (LOG-TO-EDI CONVERTOR v 1.0)" ] ||
  fail "the installed ediconvert --version: $("$target/usr/bin/ediconvert" --version)"
if command -v tmux >/dev/null; then
  # The installed converter, in a directory without a table, counts with the
  # one installed beside its bin/.
  socket=korvant-deb-$$-$RANDOM
  trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$SCRATCH"' EXIT
  mkdir "$SCRATCH/contest"
  tmux -L "$socket" -f /dev/null new -d -x 80 -y 25 "cd '$SCRATCH/contest' && '$target/usr/bin/ediconvert'; sleep 600"
  for _ in $(seq 1 100); do
    tmux -L "$socket" capture-pane -p | grep -q "Countries from .*usr/share/korvant/EU_CTY.DAT" && break
    sleep 0.1
  done
  tmux -L "$socket" capture-pane -p | grep -q "Countries from .*usr/share/korvant/EU_CTY.DAT" ||
    { tmux -L "$socket" capture-pane -p; fail "the installed ediconvert does not find the installed table"; }
  tmux -L "$socket" kill-server
fi
dpkg_in -r korvant >>"$SCRATCH/dpkg.log" 2>&1 || { cat "$SCRATCH/dpkg.log"; fail "dpkg -r failed"; }
left=$(cd "$target" && find . -path ./var -prune -o ! -name . -print)
[ -z "$left" ] || fail "dpkg -r left files: $left"
echo PASS
