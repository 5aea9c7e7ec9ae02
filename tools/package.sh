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

# A packager's configure: a Release build (asserts off) with the flags dpkg-buildflags gives, its
# optimisation level and hardening (fortify, stack protector, read-only relocations bound at
# start) in place of CMake's own, no tests, the prefix /usr, the system's shared libraries (the
# package then gets their security updates).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
echo "package.sh: configuring and building in $build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DZX_STATIC_LIBS=OFF -DZX_DEBIAN_PACKAGE=ON "-DZX_WERROR=${ZX_WERROR:-OFF}" \
  "-DCMAKE_CXX_FLAGS=$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_STRIP=$top/tools/debstrip.sh" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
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
grep -q "usr/share/doc/zorbix/copyright" <<<"$contents" || fail "no copyright file in the package"

root=$(mktemp -d "${TMPDIR:-/tmp}/zx-deb-XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for f in usr/bin/zorbix usr/share/zorbix/CHKSHELL.DBF usr/share/zorbix/CCHRPORT.FRM \
  usr/share/zorbix/ERROR.TXT usr/share/man/man1/zorbix.1.gz \
  usr/share/bash-completion/completions/zorbix usr/share/doc/zorbix/README.md \
  usr/share/doc/zorbix/changelog.gz; do
  [ -e "$root/$f" ] || fail "not in the package: $f"
done
zorbix=$root/usr/bin/zorbix
# Stripped, and built with the hardening flags: bound at start, read-only relocations, the
# stack protector and the fortified calls.
sections=$(readelf -SW "$zorbix")
! grep -q "\.debug_\|\.symtab\|\.comment" <<<"$sections" || fail "the program is not stripped"
readelf -dW "$zorbix" | grep -q "BIND_NOW" || fail "not linked with -z now"
readelf -lW "$zorbix" | grep -q "GNU_RELRO" || fail "not linked with -z relro"
symbols=$(readelf --dyn-syms -W "$zorbix")
grep -q "__stack_chk_fail" <<<"$symbols" || fail "no stack protector"
grep -q "__[a-z]*_chk@" <<<"$symbols" || fail "not built with _FORTIFY_SOURCE"
version=$("$zorbix" --version | head -1)
upstream=$(dpkg-deb --field "$deb" Version)
[ "$version" = "zorbix ${upstream%-*}" ] || fail "version: $version"
made=$("$zorbix" init "$root/checks" </dev/null)
grep -q "copied from $root/usr/share/zorbix" <<<"$made" ||
  fail "init did not copy from the installed data folder: $made"
"$zorbix" verify "$root/checks/CHECKS.DBF" || fail "verify of the first register"
# The manual page names the installed data folder.
zcat "$root/usr/share/man/man1/zorbix.1.gz" | grep -q "^\.I /usr/share/zorbix/" || fail "FILES not /usr"
echo "package.sh: $version installed into a scratch root, init and verify ran from it"

# Debian's rules: lintian on the package, every tag down to the pedantic ones shown; an error or
# a warning fails the package (a false positive is overridden in doc/lintian-overrides, with
# its reason).
command -v lintian >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq lintian
lintian --pedantic --display-info --info --fail-on error,warning "$deb" || fail "lintian: see the tags above"
echo "package.sh: lintian clean"
