#!/usr/bin/env bash
# Builds the Debian package, checks what it holds, installs it, runs the installed
# program on a shipped sample against its golden stereogram, finds the manual page
# with man, and removes the package again.
#   tools/check-package.sh [BUILD_DIR]      (BUILD_DIR defaults to build-package/)
# Needs root (dpkg -i) and the Debian packages of the "package" group of
# tools/install-deps.sh.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-package}"
jobs="${JOBS:-$(nproc)}"

say() { printf 'check-package: %s\n' "$*"; }
fail() { printf 'check-package: FAILED: %s\n' "$*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || fail "needs root to install the package with dpkg"

# The program alone, as a distribution builds it: Release, no tests.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DALZURA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/alzura_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/alzura_*.deb)
say "built $(basename "$deb")"

# --- What the package says and holds -------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == alzura ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the project's is $version"
[[ $(field Section) == graphics ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
say "control: $(field Package) $(field Version), section $(field Section), depends '$(field Depends)'"
# The libraries alz opens at run time are not seen by dpkg-shlibdeps: named by hand.
for library in libavformat libavcodec libswscale libassimp; do
  [[ $(field Depends) =~ (^|[ ,])$library[0-9]+ ]] || fail "Depends names no $library package"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for path in ./usr/bin/alzura ./usr/share/man/man1/alzura.1.gz ./usr/bin/alz ./usr/share/man/man1/alz.1.gz \
            ./usr/share/doc/alzura/README.md \
            ./usr/share/doc/alzura/LICENSE ./usr/share/doc/alzura/copyright; do
  grep -qx -- "$path" <<<"$contents" || fail "$path is not in the package"
done
# The page inside the package is the source page, compressed.
work=$(mktemp -d "${TMPDIR:-/tmp}/alzura-package.XXXXXX")
installed=0
cleanup() {
  if [[ $installed -eq 1 ]]; then dpkg -r alzura >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$work/root"
gzip -dc "$work/root/usr/share/man/man1/alzura.1.gz" | cmp -s - "$repo/man/alzura.1" ||
  fail "the manual page in the package is not man/alzura.1"
gzip -dc "$work/root/usr/share/man/man1/alz.1.gz" | cmp -s - "$repo/man/alz.1" ||
  fail "the manual page in the package is not man/alz.1"
say "contents: program, manual page, README, LICENSE and copyright in place"
for program in alz alzura; do
  sections=$(readelf -S -W "$work/root/usr/bin/$program") || fail "readelf cannot read usr/bin/$program"
  ! grep -qE '\.debug_info|\.symtab' <<<"$sections" || fail "usr/bin/$program in the package is not stripped"
  say "usr/bin/$program: stripped, $(stat -c %s "$work/root/usr/bin/$program") bytes"
done

# --- Installed --------------------------------------------------------------------
# Container images often keep dpkg from unpacking manual pages (a path-exclude in
# /etc/dpkg/dpkg.cfg.d/); a path-include given on the command line comes after
# those and lets this page through.
excluded=$(grep -hs '^path-exclude' /etc/dpkg/dpkg.cfg.d/* /etc/dpkg/dpkg.cfg || true)
[[ -z $excluded ]] || say "dpkg here excludes: $(tr '\n' ' ' <<<"$excluded")"
installed=1
dpkg --path-include='/usr/share/man/man1/alzura.1.gz' --path-include='/usr/share/man/man1/alz.1.gz' -i "$deb" >/dev/null
[[ $(dpkg-query -W -f='${Version}' alzura) == "$version" ]] || fail "dpkg does not list alzura $version"
[[ -x /usr/bin/alzura ]] || fail "/usr/bin/alzura is not installed"

# A run of the installed program in a fresh directory, against the golden file.
mkdir "$work/run"
cp "$repo/samples/sphere.pcx" "$work/run/"
(cd "$work/run" && /usr/bin/alzura sphere.pcx out.pcx 40 0 >stdout.txt) ||
  fail "/usr/bin/alzura sphere.pcx out.pcx 40 0 failed: $(cat "$work/run/stdout.txt")"
cmp "$work/run/out.pcx" "$repo/tests/golden/sphere-40-0.pcx" ||
  fail "the installed program's stereogram differs from tests/golden/sphere-40-0.pcx"
say "installed /usr/bin/alzura made the golden stereogram sphere-40-0.pcx"

page=$(man -w alzura) || fail "man -w alzura finds no page"
[[ $page == /usr/share/man/man1/alzura.1.gz ]] || fail "man -w alzura finds $page"
say "man -w alzura: $page"

# The installed alz, once, on the same sample: the classic result again.
(cd "$work/run" && /usr/bin/alz make sphere.pcx -o alz.pcx --method classic --period 40 --depth 15 -q) ||
  fail "/usr/bin/alz make sphere.pcx -o alz.pcx --method classic --period 40 --depth 15 failed"
cmp "$work/run/alz.pcx" "$repo/tests/golden/sphere-40-0.pcx" ||
  fail "the installed alz's stereogram differs from tests/golden/sphere-40-0.pcx"
say "installed /usr/bin/alz made the golden stereogram sphere-40-0.pcx"
page=$(man -w alz) || fail "man -w alz finds no page"
[[ $page == /usr/share/man/man1/alz.1.gz ]] || fail "man -w alz finds $page"
say "man -w alz: $page"

dpkg -r alzura >/dev/null
installed=0
[[ ! -e /usr/bin/alzura && ! -e /usr/share/man/man1/alzura.1.gz && ! -e /usr/bin/alz && ! -e /usr/share/man/man1/alz.1.gz ]] || fail "dpkg -r left files behind"
dpkg-query -W -f='${Status}' alzura 2>/dev/null | grep -q 'install ok installed' && fail "alzura is still installed"
say "removed; the package check passed"
