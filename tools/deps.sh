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
# The chart's SVG drawn for real in the tests: librsvg, and chromium driven from node.
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
[ -x /usr/bin/chromium ] || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${need[*]}"
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
# puppeteer-core from the npm registry, as tests/render/package-lock.json pins it; it drives
# Debian's chromium and downloads no browser.
render="$(cd "$(dirname "$0")/.." && pwd)/tests/render"
if [ ! -d "$render/node_modules/puppeteer-core" ] && command -v npm >/dev/null; then
  (cd "$render" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent) ||
    echo "tests/render: npm ci failed; the renderers' test will be skipped"
fi
