#!/usr/bin/env bash
# Installs the Debian packages that are missing: by default what building
# and running the programs needs; with --test also what the tests need
# (GoogleTest, Google Benchmark, tmux, xterm under Xvfb, the man-page and
# package checks, lintian, the MQTT broker, cwdaemon and socat for the keyer
# tests).
set -euo pipefail
packages=(build-essential cmake pkg-config libncurses-dev libhamlib-dev libmosquitto-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev tmux xxd procps man-db groff-base dpkg-dev file
  xvfb xterm x11-apps xdotool git clang-14 libclang-rt-14-dev libhamlib-utils python3 lintian binutils mosquitto
  mosquitto-clients cwdaemon socat)
case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: tools/deps.sh [--test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "tools/deps.sh: missing packages and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
