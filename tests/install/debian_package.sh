#!/usr/bin/env bash
# cpack -G DEB: a package named korvant of the project's version that holds
# the programs and their man pages and lists the libraries it depends on.
source "$(dirname "$0")/common.bash" "$1"
need cpack dpkg-deb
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
# loaded at run time, so named by the build with the headers' version as the floor
for library in libhamlib4 libmosquitto1; do
  [[ $depends == *"$library (>= "[0-9]* ]] || fail "the dependency on $library has no version floor: $depends"
done
dpkg-deb -c "$package" >"$SCRATCH/contents.txt"
for file in ./usr/bin/korvant ./usr/bin/dbmerge ./usr/share/man/man1/korvant.1 ./usr/share/man/man1/dbmerge.1; do
  grep -q " $file\$" "$SCRATCH/contents.txt" || fail "the package lacks $file"
done
echo PASS
