#!/usr/bin/env bash
# The one list of the Debian packages that the project needs, in groups, and their
# installation.
#
#   tools/install-deps.sh [GROUP...]     installs the packages of each GROUP
#   tools/install-deps.sh --list GROUP   prints the packages of GROUP, one a line
#
# Groups (each includes the ones it names):
#   build    compiling the program: what `make demo` needs
#   test     build, plus what the tests use: what `make test` needs
#   bench    build, plus the benchmarks and the tools that the run benchmark times
#   package  build, plus what making and checking the Debian package needs
#   fuzz     build, plus clang and its fuzzing run-time (make fuzz)
#   web      the browser page (make web) and its browser tests
#   ci       test, bench, package, fuzz and web
# Without a GROUP, `test` is installed. Does nothing when every package is present;
# uses sudo when not run as root.
set -euo pipefail

# Prints the packages of group $1.
packages_of() {
  case "$1" in
    # libpng-dev, libgif-dev: the image library (PNG through libpng, animated GIF
    # through giflib); libjpeg62-turbo-dev, libwebp-dev, libtiff-dev and pkg-config:
    # its JPEG, WebP and TIFF readers; libavformat-dev, libavcodec-dev, libavutil-dev,
    # libswscale-dev: the video library (H.264, VP9 and FFV1 through FFmpeg's
    # libraries); libfreetype-dev, libfontconfig-dev and fonts-dejavu-core: the depth
    # maps of text (glyphs, the font lookup, the default font); libassimp-dev: the 3-D
    # models of depth maps; libcli11-dev: the command line of alz.
    build) echo g++ cmake make pkg-config libpng-dev libgif-dev libjpeg62-turbo-dev libwebp-dev libtiff-dev \
                libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libfreetype-dev libfontconfig-dev \
                fonts-dejavu-core libassimp-dev libcli11-dev ;;
    # netpbm: the interoperability tests; pngcheck and python3-pil: checks of the PNG
    # files we write; python3: the reference model and the
    # sample and manual-page checks; groff-base: the manual-page check;
    # python3-pybind11 (with pybind11-dev) and python3-dev: the Python module alzura;
    # python3-numpy and python3-pytest: its tests; python3-distributed: the Dask
    # batch example and its test; pkgconf: the installed library's pkg-config test.
    test) packages_of build; echo libgtest-dev netpbm python3 groff-base pngcheck python3-pil bsdutils \
      python3-pybind11 pybind11-dev python3-dev python3-numpy python3-pytest python3-distributed pkgconf ;;
    # hyperfine, time and netpbm's pamstereogram: bench/run_cli_bench.sh; time,
    # netpbm and python3 (which makes the depth map): bench/run_alz_bench.sh.
    bench) packages_of build; echo libbenchmark-dev hyperfine time netpbm python3 ;;
    # dpkg-dev and file: cpack's search for the shared libraries the program needs;
    # man-db: `man -w` on the installed package.
    package) packages_of build; echo dpkg-dev file man-db ;;
    # clang and its run-time libraries: the fuzzing harnesses (make fuzz).
    fuzz) packages_of build; echo clang libclang-rt-14-dev ;;
    # emscripten: the engine in WebAssembly; chromium, nodejs and npm: the browser
    # tests (playwright-core from npm drives Debian's chromium); python3: make
    # web-serve; netpbm and pngcheck: the pictures the tests compare.
    web) echo emscripten chromium nodejs npm python3 netpbm pngcheck ;;
    # clang: the second compiler's build.
    ci) packages_of test; packages_of bench; packages_of package; packages_of fuzz; packages_of web ;;
    *) echo "install-deps.sh: no group named '$1' (build, test, bench, package, fuzz, web, ci)" >&2; return 1 ;;
  esac
}

# The packages of the groups given, each once, in the order first met.
list_groups() {
  local group
  for group in "$@"; do packages_of "$group" || return 1; done | tr ' ' '\n' | awk 'NF && !seen[$0]++'
}

if [[ ${1:-} == --list ]]; then
  shift
  [[ $# -gt 0 ]] || { echo "usage: install-deps.sh --list GROUP..." >&2; exit 2; }
  list_groups "$@"
  exit
fi

[[ $# -gt 0 ]] || set -- test
wanted=$(list_groups "$@")

# Whether package $1 is installed. A nodejs build that carries its own npm
# conflicts with Debian's npm package, so npm counts as present when the command is.
present() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' && return 0
  [[ $1 == npm ]] && command -v npm > /dev/null
}

missing=()
for p in $wanted; do
  present "$p" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
