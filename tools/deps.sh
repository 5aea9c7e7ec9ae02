#!/usr/bin/env bash
# Installs the Debian packages the build needs when one is missing (as root, or with sudo).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
[ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] || need+=(libncurses-dev)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
dpkg -s libncurses-dev >/dev/null 2>&1 || need+=(libncurses-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -e /usr/include/csv.h ] || need+=(libcsv-dev)
command -v hledger >/dev/null || need+=(hledger)  # reads the exported journal back in the tests
[ -e /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${need[*]}"
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
