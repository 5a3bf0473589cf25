#!/usr/bin/env bash
# Builds the browser page into web/dist (or the directory given): the engine and the
# page's maker compiled to WebAssembly with em++, embedded in one script so that the
# page also works opened from a file, plus the page, its script and the samples.
#
#   tools/build-web.sh [OUTDIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/web/dist}
# Debian's emscripten runs its JavaScript tools with the system's node, whose
# modules live here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
EMXX=${EMXX:-em++}
command -v "$EMXX" > /dev/null || { echo "build-web.sh: $EMXX not found (tools/install-deps.sh web)" >&2; exit 1; }

mkdir -p "$out"
# Text depth maps: the browser draws the text, so of the text library only the
# shaping (text_depth.cpp's functions that need no font; the linker keeps only what
# the page calls, so FreeType is never needed) and the distance transform. The reveal
# runs on one thread: it starts no std::thread then, and without pthreads the page
# has none to start.
reveal=()
for f in reveal lines ghosts line edges period grey compare centred bounds; do reveal+=("$root/src/reveal/$f.cpp"); done
exports=_malloc,_free,_alz_make,_alz_message,_alz_width,_alz_height,_alz_band,_alz_colours,_alz_rgba,_alz_before_rgba,_alz_encode_pcx,_alz_pcx,_alz_line_order,_alz_parameters,_alz_setting,\
_alz_text_depth,_alz_text_rgba,_alz_view,_alz_view_width,_alz_view_height,_alz_view_rgba
"$EMXX" -std=c++20 -O3 -mbulk-memory -msimd128 -Wall -Wextra -Werror -I"$root/src" -I"$root" \
  "$root/web/bindings.cpp" "$root/web/maker.cpp" "$root/src/make/settings.cpp" "$root/src/make/parameters.cpp" "$root/src/make/picture.cpp" \
  "$root/src/make/pcx.cpp" "$root/src/make/pattern.cpp" "$root/src/make/make.cpp" "$root/src/make/pass_one_thread.cpp" \
  "$root/src/make/linked.cpp" "$root/src/make/noise.cpp" "$root/web/linked_text.cpp" "$root/web/page_parameters.cpp" \
  "$root/src/linked/links.cpp" "$root/src/linked/colours.cpp" \
  "$root/src/engine/surface/surface.cpp" "$root/src/engine/pcx/codec.cpp" \
  "$root/src/engine/stereo/random.cpp" "$root/src/engine/stereo/pattern.cpp" "$root/src/engine/stereo/line.cpp" \
  "$root/web/aids.cpp" "$root/src/text/text_depth.cpp" "$root/src/text/distance.cpp" "$root/src/text/utf8.cpp" \
  "${reveal[@]}" "$root/src/view/views.cpp" "$root/src/linked/settings.cpp" \
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=createAlzEngine -sENVIRONMENT=web \
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1GB -sFILESYSTEM=0 -sMALLOC=emmalloc \
  -sEXPORTED_FUNCTIONS="$exports" -sEXPORTED_RUNTIME_METHODS=UTF8ToString,HEAPU8,HEAP32 \
  -o "$out/engine.js"

cp "$root/web/index.html" "$root/web/page.js" "$root/web/page.css" "$out/"
mkdir -p "$out/samples"
cp "$root"/samples/*.pcx "$out/samples/"
# The samples again as a script, for a page opened from a file, which cannot fetch.
{
  echo "// The shipped sample pictures, base64 encoded."
  echo "window.ALZ_SAMPLES = {"
  for f in "$root"/samples/*.pcx; do
    printf '  "%s": "%s",\n' "$(basename "$f")" "$(base64 -w0 "$f")"
  done
  echo "};"
} > "$out/samples.js"
echo "build-web.sh: page written to $out"
