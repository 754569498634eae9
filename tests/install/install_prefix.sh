#!/usr/bin/env bash
# cmake --install into a scratch prefix: every program in bin/, a man page
# for each in share/man/man1/ that man renders without a warning, and the
# version the programs print is the project's.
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
  [ -f "$prefix/share/man/man1/$(basename "$program").1" ] || fail "no man page for $(basename "$program")"
done
for page in "$SOURCE_DIR"/man/*.1; do
  installed=$prefix/share/man/man1/$(basename "$page")
  [ -f "$installed" ] || fail "$(basename "$page") was not installed"
  grep -q "@PROJECT_VERSION@" "$installed" && fail "$(basename "$page") still holds the version placeholder"
  grep -q "KORVANT $VERSION" "$installed" || fail "$(basename "$page") does not name version $VERSION"
  MANWIDTH=80 man --warnings -E UTF-8 -l "$installed" >"$SCRATCH/page.txt" 2>"$SCRATCH/warnings.txt" ||
    fail "man -l $(basename "$page") failed: $(cat "$SCRATCH/warnings.txt")"
  [ ! -s "$SCRATCH/warnings.txt" ] || fail "man -l $(basename "$page") warns: $(cat "$SCRATCH/warnings.txt")"
  for section in NAME SYNOPSIS FILES "EXIT STATUS"; do
    grep -q "^$section" "$SCRATCH/page.txt" || fail "$(basename "$page") has no $section section"
  done
done
echo PASS
