# Shared by the install tests: the build directory, a scratch directory
# removed at the end, and a failure that says what went wrong.
BUILD_DIR=$(cd "${1:?build directory}" && pwd)
SOURCE_DIR=${KORVANT_SOURCE:?source directory}
VERSION=${KORVANT_VERSION:?version}
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/deps.sh --test installs it)"; exit 77; }
  done
}
