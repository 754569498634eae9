#!/usr/bin/env bash
# cmake --install into a scratch prefix: every program in bin/, a man page
# for each in share/man/man1/ (compressed) that man renders without a
# warning, the country table and the documentation, and the version the
# programs print is the project's. The source pages read as they are.
source "$(dirname "$0")/common.bash" "$1"
need man
prefix=$SCRATCH/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "cmake --install failed"; }
for program in korvant dbmerge; do
  [ -x "$prefix/bin/$program" ] || fail "no bin/$program"
done
[ "$("$prefix/bin/korvant" --version)" = "korvant $VERSION" ] || fail "korvant --version is not $VERSION"
"$prefix/bin/dbmerge" --version </dev/null | grep -q "^dbmerge $VERSION " || fail "dbmerge --version is not $VERSION"
# every installed program has its page, and every page of man/ is installed
for program in "$prefix"/bin/*; do
  [ -f "$prefix/share/man/man1/$(basename "$program").1.gz" ] || fail "no man page for $(basename "$program")"
done
for file in share/korvant/EU_CTY.DAT share/doc/korvant/README.md share/doc/korvant/copyright \
  share/doc/korvant/changelog.gz share/doc/korvant/examples/DEVICES.CFG; do
  [ -f "$prefix/$file" ] || fail "no $file"
done
for page in "$SOURCE_DIR"/man/*.1; do
  name=$(basename "$page")
  installed=$prefix/share/man/man1/$name.gz
  [ -f "$installed" ] || fail "$name was not installed"
  gzip -dc "$installed" >"$SCRATCH/page.1"
  grep -qE "@[A-Z_]+@" "$page" "$SCRATCH/page.1" && fail "$name holds a placeholder"
  head -1 "$SCRATCH/page.1" | grep -q "^\.TH [A-Z]* 1 \"[^\"]*\" \"KORVANT $VERSION\"" ||
    fail "$name does not name version $VERSION: $(head -1 "$SCRATCH/page.1")"
  for shown in "$installed" "$page"; do
    MANWIDTH=80 man --warnings -E UTF-8 -l "$shown" >"$SCRATCH/page.txt" 2>"$SCRATCH/warnings.txt" ||
      fail "man -l $shown failed: $(cat "$SCRATCH/warnings.txt")"
    [ ! -s "$SCRATCH/warnings.txt" ] || fail "man -l $shown warns: $(cat "$SCRATCH/warnings.txt")"
    for section in NAME SYNOPSIS FILES "EXIT STATUS"; do
      grep -q "^$section" "$SCRATCH/page.txt" || fail "$name has no $section section"
    done
  done
done
echo PASS
