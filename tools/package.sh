#!/usr/bin/env bash
# Builds the Debian package from the tree (cpack's DEB generator, the dependencies computed from
# the shared libraries), unpacks it into a scratch root and runs the program from the installed
# paths there: --version, init of a fresh folder, verify of the register init made.
#
#   bash tools/package.sh [BUILD_DIR=build-deb]     the package is left in BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-deb}
bash "$top/tools/deps.sh"
command -v dpkg-shlibdeps >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq dpkg-dev
fail() { echo "package.sh: $*" >&2; exit 1; }

# A packager's configure: no tests, the prefix /usr, the system's shared libraries (the package
# then gets their security updates).
echo "package.sh: configuring and building in $build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DZX_STATIC_LIBS=OFF "-DZX_WERROR=${ZX_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/zorbix_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zorbix_*.deb)
echo "package.sh: built $(basename "$deb")"

# The dependencies come from the libraries the program links.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libncursesw libcsv libsqlite3 libc6; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
contents=$(dpkg-deb --contents "$deb")
grep -q "usr/share/doc/zorbix/LICENSE" <<<"$contents" || fail "no licence in the package"

root=$(mktemp -d "${TMPDIR:-/tmp}/zx-deb-XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for f in usr/bin/zorbix usr/share/zorbix/CHKSHELL.DBF usr/share/zorbix/CCHRPORT.FRM \
  usr/share/zorbix/ERROR.TXT usr/share/man/man1/zorbix.1 \
  usr/share/bash-completion/completions/zorbix usr/share/doc/zorbix/README.md \
  usr/share/doc/zorbix/NEWS; do
  [ -e "$root/$f" ] || fail "not in the package: $f"
done
zorbix=$root/usr/bin/zorbix
version=$("$zorbix" --version | head -1)
[ "$version" = "zorbix $(dpkg-deb --field "$deb" Version)" ] || fail "version: $version"
made=$("$zorbix" init "$root/checks" </dev/null)
grep -q "copied from $root/usr/share/zorbix" <<<"$made" ||
  fail "init did not copy from the installed data folder: $made"
"$zorbix" verify "$root/checks/CHECKS.DBF" || fail "verify of the first register"
# The manual page names the installed data folder.
grep -q "^\.I /usr/share/zorbix/" "$root/usr/share/man/man1/zorbix.1" || fail "FILES not /usr"
echo "package.sh: $version installed into a scratch root, init and verify ran from it"
