#!/usr/bin/env bash
# The page's engine against the same code compiled natively, on one 1920 x 1080
# stereogram, and the page's download size.
#
#   tools/measure-web.sh        (after make web; needs g++, node and chromium)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dist=$root/web/dist
out=$root/build/web-measure
mkdir -p "$out"
[[ -f $dist/engine.js ]] || "$root/tools/build-web.sh" "$dist"

g++ -std=c++20 -O3 -I"$root/src" -I"$root" -o "$out/web_make_native" \
  "$root/bench/web_make_native.cpp" "$root/web/bindings.cpp" "$root/web/maker.cpp" "$root/src/make/settings.cpp" "$root/src/make/parameters.cpp" "$root/src/make/picture.cpp" \
  "$root/src/make/pcx.cpp" "$root/src/make/pattern.cpp" "$root/src/make/make.cpp" "$root/src/make/pass_one_thread.cpp" \
  "$root/src/make/linked.cpp" "$root/src/make/noise.cpp" "$root/web/linked_text.cpp" "$root/web/page_parameters.cpp" \
  "$root/src/linked/links.cpp" "$root/src/linked/colours.cpp" \
  "$root/src/engine/surface/surface.cpp" "$root/src/engine/pcx/codec.cpp" \
  "$root/src/engine/stereo/random.cpp" "$root/src/engine/stereo/pattern.cpp" "$root/src/engine/stereo/line.cpp" \
  "$root/web/aids.cpp" "$root/src/text/text_depth.cpp" "$root/src/text/distance.cpp" "$root/src/text/utf8.cpp" \
  "$root"/src/reveal/{reveal,lines,ghosts,line,edges,period,grey,compare,centred,bounds}.cpp \
  "$root/src/view/views.cpp" "$root/src/linked/settings.cpp" -Wl,--gc-sections -ffunction-sections -pthread
"$out/web_make_native"
(cd "$root/tests/web" && node measure.mjs "$dist")

echo "download size without the samples (bytes):"
(cd "$dist" && wc -c index.html page.css page.js engine.js | tail -1)
echo "compressed with gzip -9 (as a server may send it):"
(cd "$dist" && cat index.html page.css page.js engine.js | gzip -9 | wc -c)
