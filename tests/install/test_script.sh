#!/usr/bin/env bash
# tools/test.sh and tools/run.sh in one clone, on a stand-in project of a
# few lines that has the same KORVANT_TESTS option and one test that leaves
# a mark in its build directory: every variant of test.sh runs its tests
# whatever run.sh or a hand configuration left behind, and a build without
# tests fails the run instead of passing it.
source "$(dirname "$0")/common.bash" "$1"
need cmake ctest
root=$SCRATCH/root
mkdir -p "$root/tools" "$root/fuzz"
cp "$SOURCE_DIR/tools/test.sh" "$SOURCE_DIR/tools/run.sh" "$SOURCE_DIR/tools/layers.py" "$root/tools/"
printf '#!/bin/sh\nexit 0\n' >"$root/tools/deps.sh"           # nothing to install
printf '#!/bin/sh\necho "== no targets"\n' >"$root/fuzz/run.sh"  # nothing to fuzz
chmod +x "$root/tools/deps.sh" "$root/fuzz/run.sh"
cat >"$root/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(standin NONE)
option(KORVANT_TESTS "Build the tests" ON)
file(WRITE ${CMAKE_BINARY_DIR}/korvant/korvant "#!/bin/sh\necho korvant stand-in\n")
file(CHMOD ${CMAKE_BINARY_DIR}/korvant/korvant PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
if(KORVANT_TESTS AND NOT DEFINED ENV{STANDIN_NO_TESTS})
  enable_testing()
  add_test(NAME mark COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/tests-ran)
endif()
EOF
variants=(debug sanitize tsan release)
run_test_sh() { (cd "$SCRATCH" && "$root/tools/test.sh") >"$SCRATCH/test.log" 2>&1; }
all_ran() {
  for v in "${variants[@]}"; do
    [ -e "$root/build/$v/tests-ran" ] || fail "$1: no test ran in the $v build: $(tail -n 20 "$SCRATCH/test.log")"
  done
}
unmark() { rm -f "$root"/build/*/tests-ran; }

# A newcomer's order: run.sh first, then test.sh.
out=$(cd "$SCRATCH" && "$root/tools/run.sh" --version 2>"$SCRATCH/run.log") || fail "run.sh failed: $(cat "$SCRATCH/run.log")"
[ "$out" = "korvant stand-in" ] || fail "run.sh printed: $out"
run_test_sh || fail "test.sh after run.sh failed: $(tail -n 20 "$SCRATCH/test.log")"
all_ran "after run.sh"
# And run.sh again between two runs of test.sh.
unmark
(cd "$SCRATCH" && "$root/tools/run.sh" --version >/dev/null 2>&1) || fail "run.sh after test.sh failed"
run_test_sh || fail "the second test.sh failed: $(tail -n 20 "$SCRATCH/test.log")"
all_ran "after run.sh and test.sh"

# Directories configured by hand without tests (fresh ones: a configuration
# without tests would leave an older one's list of tests in place).
rm -rf "$root/build"
for v in "${variants[@]}"; do
  cmake -S "$root" -B "$root/build/$v" -DKORVANT_TESTS=OFF >/dev/null || fail "cannot configure build/$v"
done
run_test_sh || fail "test.sh over hand configurations failed: $(tail -n 20 "$SCRATCH/test.log")"
all_ran "over builds configured without tests"

# A tree that holds no tests at all is a failure.
rm -rf "$root/build"
if STANDIN_NO_TESTS=1 run_test_sh; then fail "test.sh passed a build without tests: $(cat "$SCRATCH/test.log")"; fi
grep -q "No tests were found" "$SCRATCH/test.log" || fail "test.sh failed otherwise: $(tail -n 20 "$SCRATCH/test.log")"
echo PASS
