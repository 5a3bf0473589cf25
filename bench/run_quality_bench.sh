#!/usr/bin/env bash
# Picture quality side by side: stereograms of the same depth maps made by alz make's
# two methods and by netpbm's pamstereogram, each revealed with alz reveal and
# compared with its depth map; and the CPU time each took to make.
#
#   bench/run_quality_bench.sh [BUILD_DIR]
#
# Environment: RUNS (timed runs per stereogram, default 5; medians are reported),
# MAPS (depth maps, default the shipped samples), DOCS (1: write docs/quality.md;
# otherwise the document goes to BUILD_DIR/bench-docs/quality.md), DOCS_NOTE (a
# sentence for its header).
#
# Every stereogram has 16 greys and the same viewing geometry: 100 dpi, eyes 2.5 in
# apart, depth of field 1/3, which gives separations from 125 pixels (far) to 100
# (near).
#   classic       alz make --method classic --period 125 --depth 25 --grey
#   linked, N=1   alz make --method linked --grey
#   linked, N=4   alz make --method linked --oversample 4 --grey
#   pamstereogram pamstereogram -grayscale -maxval 15 -dpi 100 -eyesep 2.5 -depth 0.3333
# alz reveal reads the method and geometry back from alz make's pictures;
# pamstereogram's are revealed with the same geometry given on the command line. The
# classic pictures are also revealed as pairs centred on their point in that
# geometry ("as the eyes pair them"): that is how a viewer's eyes fuse them, and it
# shows the classic method's one-sided depth and its echoes, which the classic reading
# (which knows how the classic maker works) does not count against it.
#
# Columns, each over the whole picture or over the pixels away from depth edges
# (farther than one far separation from a change of depth along the line): "exact"
# the share of pixels whose revealed depth is the true one to the step (a step is one
# pixel of separation), "within one" the share off by at most one step; "echo pixels"
# the pixels away from edges whose revealed depth is wrong by more than a step but
# within one step of a depth that the map has within two separations along the same
# line (the ghost of a surface that is not there); "ghost repeats" the share of all
# pixels where the picture itself repeats, for eight pixels in a row, at the shift of
# another surface within two separations along the line (for the classic reading at
# the pair's right-hand pixel, for the others at its middle). CPU ms is the user + system time of
# one run that makes the stereogram, PGM in and out for every program (perf stat's
# task-clock where perf can count, else GNU time over a loop of 10 runs), median of RUNS rounds in which
# the four makers run in turn; "CPU / pamstereogram" is the median of the rounds'
# ratios of that time to pamstereogram's in the same round.
# Needs: netpbm, GNU time (Debian package time); perf if there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-5}
build=${1:-$root/build-bench}
source "$here/doc.sh"
doc_start
alz=$build/bin/alz
if [[ ! -x $alz ]]; then
  echo "no program at $alz; build it first (make bench)" >&2
  exit 2
fi
alz=$(cd "$(dirname "$alz")" && pwd)/$(basename "$alz")
measures=$(dirname "$alz")/quality_measures
if [[ ! -x $measures ]]; then
  # The helper is a target of the benchmarks' build beside alz.
  cmake --build "$build" --target quality_measures >/dev/null || {
    echo "no quality_measures in $build; configure it with -DALZURA_BENCHMARKS=ON" >&2
    exit 2
  }
fi
for tool in pamstereogram pamtopnm; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (apt-get install -y netpbm)" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "/usr/bin/time is missing (apt-get install -y time)" >&2
  exit 2
fi
doc=$(doc_path "$build" quality.md)
maps=${MAPS:-"$root/samples/sphere.pcx $root/samples/pyramid.pcx $root/samples/torus.png $root/samples/cliff.png $root/samples/text.png"}

# The maps by absolute name: the work below happens in a directory of its own.
absolute=()
for map in $maps; do
  if [[ ! -r $map ]]; then
    echo "cannot read the depth map $map" >&2
    exit 2
  fi
  absolute+=("$(cd "$(dirname "$map")" && pwd)/$(basename "$map")")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/alz-quality.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

if command -v perf >/dev/null && perf stat -x, -e task-clock -o probe.txt true >/dev/null 2>&1 &&
   awk -F, '$3 == "task-clock" && $1 ~ /^[0-9.]+$/ { found = 1 } END { exit !found }' probe.txt; then
  clock=perf
  clock_text="perf stat's task-clock of each run"
else
  clock=time
  clock_text="GNU time (user + system) over loops of 10 runs; perf is missing or may not count here"
fi
echo "CPU time: $clock_text"

# cpu_once COMMAND...: the CPU milliseconds of one run of COMMAND, whose standard
# output goes to the file named by $out.
cpu_once() {
  if [[ $clock == perf ]]; then
    perf stat -x, -e task-clock -o perf.txt "$@" > "$out"
    awk -F, '$3 == "task-clock" { print $1 }' perf.txt
  else
    # GNU time counts in 10 ms: ten runs under one count, and a tenth of it.
    /usr/bin/time -o time.txt -f '%U %S' bash -c 'for i in 1 2 3 4 5 6 7 8 9 10; do "$@" > "$0"; done' "$out" "$@"
    awk '{ printf "%.3f\n", ($1 + $2) * 100 }' time.txt
  fi
}

median() {
  sort -g "$1" | awk -v format="${2:-%.1f}" '{ v[NR] = $1 } END { printf format, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: the median of the rounds' ratios of the times in A to those in B.
ratio() {
  paste "$1" "$2" | awk '$2 > 0 { print $1 / $2 }' > ratio.txt
  median ratio.txt %.2f
}

# figures REPORT: "exact within-one within-one-away echo ghosts psnr ssim" from alz
# reveal's comparison.
figures() {
  awk '
    /compared with/ { for (i = 1; i <= NF; ++i) { if ($i == "exact") exact = $(i + 1); if ($i == "step") within = $(i + 1) } }
    /PSNR/ { for (i = 1; i <= NF; ++i) { if ($i == "PSNR") psnr = $(i + 1); if (psnr == "infinite") psnr = "inf"; if ($i == "SSIM") { ssim = $(i + 1); sub(/,$/, "", ssim) } } }
    /away from depth edges:/ { for (i = 1; i <= NF; ++i) if ($i == "step") away = $(i + 1) }
    /echo pixels:/ { for (i = 1; i <= NF; ++i) if ($i == "pixels:") echo = $(i + 1) }
    /ghost repeats:/ { ghosts = $(NF - 1); sub(/\(/, "", ghosts) }
    END { printf "%s %s %s %s %s %s %s", exact, within, away, echo, ghosts, psnr, ssim }' "$1"
}

# reveal PICTURE MAP STEM [OPTION...]: alz reveal --compare of PICTURE against MAP,
# its report in report.txt; stops the script when alz reveal fails.
reveal() {
  local picture=$1 map=$2 stem=$3
  shift 3
  if ! "$alz" reveal "$picture" -o "$stem-revealed.png" -q --compare "$map" "$@" 2> report.txt; then
    echo "alz reveal failed on $picture:" >&2
    cat report.txt >&2
    exit 1
  fi
}

# giveaway PICTURE MAP_PGM: "vertical horizontal vertical-error horizontal-error",
# the give-away and its standard error in points.
giveaway() {
  "$measures" giveaway "$1" "$2"
}

# chance VALUE ERROR: the give-away as the tables show it, with twice its standard
# error (chance alone stays within that 19 times in 20).
chance() {
  awk -v v="$1" -v e="$2" 'BEGIN { printf "%s ± %.2f", v, 2 * e }'
}

geometry=(--method linked --dpi 100 --eye-sep 2.5 --depth-of-field 0.3333)
{
  printf '| depth map | made by | exact | within one | within one, away from edges | PSNR | SSIM | echo pixels | ghost repeats | give-away, down | give-away, across | CPU ms | CPU / pamstereogram |\n'
  printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|\n'
} > table.md
for map in "${absolute[@]}"; do
  name=$(basename "$map")
  stem=${name%.*}
  "$alz" convert "$map" "$stem.pgm"
  classic=(--grey --method classic --period 125 --depth 25)
  linked1=(--grey --method linked)
  linked4=(--grey --method linked --oversample 4)
  for method in classic linked1 linked4; do
    declare -n options=$method
    "$alz" make "$map" -o "$stem-$method.png" -q -j 1 "${options[@]}"
  done
  # The four makers run in turn, RUNS rounds, so that a change of load hits all alike.
  rm -f cpu-*.txt
  for ((round = 0; round < runs; ++round)); do
    out=/dev/null
    for method in classic linked1 linked4; do
      declare -n options=$method
      cpu_once "$alz" make "$stem.pgm" -o "$stem-timed.pgm" -q -j 1 "${options[@]}" >> "cpu-$method.txt"
    done
    out=$stem-pam.pam
    cpu_once pamstereogram -grayscale -maxval 15 -dpi 100 -eyesep 2.5 -depth 0.3333 "$stem.pgm" >> cpu-pam.txt
  done
  cpu_classic=$(median cpu-classic.txt)
  cpu_linked1=$(median cpu-linked1.txt)
  cpu_linked4=$(median cpu-linked4.txt)
  cpu_pam=$(median cpu-pam.txt)
  vs_classic=$(ratio cpu-classic.txt cpu-pam.txt)
  vs_linked1=$(ratio cpu-linked1.txt cpu-pam.txt)
  vs_linked4=$(ratio cpu-linked4.txt cpu-pam.txt)
  pamtopnm "$stem-pam.pam" > "$stem-pam.pgm"
  for row in classic paired linked1 linked4 pam; do
    case $row in
      classic) picture=$stem-classic.png; extra=(); label="alz make, classic"; cpu=$cpu_classic; vs=$vs_classic ;;
      paired) picture=$stem-classic.png; extra=("${geometry[@]}"); label="alz make, classic, as the eyes pair them"
        cpu=$cpu_classic; vs=$vs_classic ;;
      linked1) picture=$stem-linked1.png; extra=(); label="alz make, linked (the default method)"; cpu=$cpu_linked1; vs=$vs_linked1 ;;
      linked4) picture=$stem-linked4.png; extra=(); label="alz make, linked, oversample 4"; cpu=$cpu_linked4
        vs=$vs_linked4 ;;
      pam) picture=$stem-pam.pgm; extra=("${geometry[@]}"); label="pamstereogram"; cpu=$cpu_pam; vs=1 ;;
    esac
    reveal "$picture" "$map" "$stem-$row" "${extra[@]}"
    read -r exact within away echo ghosts psnr ssim <<< "$(figures report.txt)"
    read -r down across down_error across_error <<< "$(giveaway "$picture" "$stem.pgm")"
    printf '| %s | %s | %s %% | %s %% | %s %% | %.1f dB | %.3f | %s | %s %% | %s | %s | %s | %s |\n' "$name" "$label" "$exact" "$within" "$away" \
      "$psnr" "$ssim" "$echo" "$ghosts" "$(chance "$down" "$down_error")" "$(chance "$across" "$across_error")" "$cpu" "$vs" >> table.md
  done
done
echo
cat table.md

# Pattern pictures: every maker fills its free pixels from a pattern picture instead
# of random dots. grain: 16 greys in vertical streaks (smooth structure down the
# picture), 160 x 100 pixels, shorter than the maps; pink, pink-grey: 1/f noise in 64
# colours and in 16 greys, 256 x 256; white: 16 random greys, 128 x 128 (white noise,
# as random dots but repeating its tile).
patterns=(grain pink pink-grey white)
declare -A pattern_size=([grain]="160 100" [pink]="256 256" [pink-grey]="256 256" [white]="128 128")
for pattern in "${patterns[@]}"; do
  read -r width height <<< "${pattern_size[$pattern]}"
  "$measures" pattern "$pattern" "$width" "$height" 1 "$pattern.png"
  "$measures" pattern "$pattern" "$width" "$height" 1 "$pattern.ppm"
done
{
  printf '| depth map | pattern | made by | exact | within one | within one, away from edges | give-away, down | give-away, across |\n'
  printf '|---|---|---|---|---|---|---|---|\n'
} > patterns.md
: > patterns.txt
for map in "${absolute[@]}"; do
  name=$(basename "$map")
  stem=${name%.*}
  for pattern in "${patterns[@]}"; do
    for maker in classic linked pam; do
      picture=$stem-$pattern-$maker.png
      extra=()
      case $maker in
        classic) "$alz" make "$map" -o "$picture" -q -j 1 --method classic --period 125 --depth 25 --pattern "$pattern.png"
          label="alz make, classic" ;;
        linked) "$alz" make "$map" -o "$picture" -q -j 1 --method linked --pattern "$pattern.png"
          label="alz make, linked" ;;
        pam) picture=$stem-$pattern-$maker.ppm
          pamstereogram -patfile "$pattern.ppm" -dpi 100 -eyesep 2.5 -depth 0.3333 "$stem.pgm" | pamtopnm > "$picture"
          extra=("${geometry[@]}"); label="pamstereogram" ;;
      esac
      reveal "$picture" "$map" "$stem-$pattern-$maker" "${extra[@]}"
      read -r exact within away echo ghosts <<< "$(figures report.txt)"
      read -r down across down_error across_error <<< "$(giveaway "$picture" "$stem.pgm")"
      printf '| %s | %s | %s | %s %% | %s %% | %s %% | %s | %s |\n' "$name" "$pattern" "$label" "$exact" "$within" "$away" \
        "$(chance "$down" "$down_error")" "$(chance "$across" "$across_error")" >> patterns.md
      printf '%s %s %s %s %s %s %s %s\n' "$pattern" "$maker" "$exact" "$within" "$down" "$across" "$down_error" "$name" >> patterns.txt
    done
  done
done
# The summary: over the maps, the mean accuracy and the largest give-away (by size)
# of each pattern and maker.
{
  printf '| pattern | made by | exact, mean | within one, mean | give-away down, largest | give-away across, largest |\n'
  printf '|---|---|---|---|---|---|\n'
  awk '
    function abs(v) { return v < 0 ? -v : v }
    { key = $1 " " $2; if (!(key in n)) order[++keys] = key; n[key]++; exact[key] += $3; within[key] += $4
      if (abs($5) >= abs(down[key])) down[key] = $5; if (abs($6) >= abs(across[key])) across[key] = $6 }
    END {
      label["classic"] = "alz make, classic"; label["linked"] = "alz make, linked"; label["pam"] = "pamstereogram"
      for (k = 1; k <= keys; ++k) { split(order[k], part, " "); key = order[k]
        printf "| %s | %s | %.2f %% | %.2f %% | %s | %s |\n", part[1], label[part[2]], exact[key] / n[key], within[key] / n[key], down[key], across[key] } }
  ' patterns.txt | sort -t'|' -k2,2 -s
} > pattern-summary.md
# The goal: on every map and pattern, the linked method's give-away down no larger
# than pamstereogram's, or within chance of 0 (twice its standard error).
{
  printf '| depth map | pattern | alz make, linked | pamstereogram | linked no larger |\n'
  printf '|---|---|---|---|---|\n'
  awk '
    function abs(v) { return v < 0 ? -v : v }
    { key = $8 " " $1; if (!(key in seen)) { seen[key] = 1; order[++keys] = key }; down[key, $2] = $5; error[key, $2] = $7 }
    END {
      for (k = 1; k <= keys; ++k) { key = order[k]; split(key, part, " ")
        l = down[key, "linked"]; p = down[key, "pam"]
        verdict = abs(l) <= abs(p) ? "yes" : abs(l) <= 2 * error[key, "linked"] ? "within chance" : "no"
        printf "| %s | %s | %s ± %.2f | %s ± %.2f | %s |\n", part[1], part[2], l, 2 * error[key, "linked"], p, 2 * error[key, "pam"], verdict } }
  ' patterns.txt
} > pattern-goal.md
echo
cat patterns.md
echo
cat pattern-summary.md
echo
cat pattern-goal.md

# Oversampling: the linked method with 1 to 4 samples a pixel. Depth steps are the
# distinct separations in samples a picture can hold: far separation x N minus near
# separation x N, plus one (in this geometry 125 N - 100 N + 1).
{
  printf '| samples a pixel | depth steps | depth map | exact | within one | within one, away from edges | depth error on the shapes, mean | depth error of 9 x 9 means | depth within 1 %% on the shapes | ghost repeats | CPU ms | CPU / N=1 |\n'
  printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
} > oversample.md
: > oversample.txt
oversamples=(1 2 3 4)
for map in "${absolute[@]}"; do
  name=$(basename "$map")
  stem=${name%.*}
  rm -f cpu-n*.txt
  for ((round = 0; round < runs; ++round)); do
    out=/dev/null
    for n in "${oversamples[@]}"; do
      cpu_once "$alz" make "$stem.pgm" -o "$stem-timed.pgm" -q -j 1 --grey --method linked --oversample "$n" >> "cpu-n$n.txt"
    done
  done
  for n in "${oversamples[@]}"; do
    steps=$(awk -v n="$n" 'BEGIN { e = 250 * n; far = int(e / 2 + 0.5); near = int((2 / 3) * e / (5 / 3) + 0.5); print far - near + 1 }')
    "$alz" make "$map" -o "$stem-n$n.png" -q -j 1 --grey --method linked --oversample "$n"
    reveal "$stem-n$n.png" "$map" "$stem-n$n"
    read -r exact within away echo ghosts <<< "$(figures report.txt)"
    read -r error close local <<< "$("$measures" depth-error "$stem-n$n-revealed.png" "$stem.pgm")"
    printf '| %s | %s | %s | %s %% | %s %% | %s %% | %s %% | %s %% | %s %% | %s %% | %s | %s |\n' "$n" "$steps" "$name" "$exact" "$within" \
      "$away" "$error" "$local" "$close" "$ghosts" "$(median "cpu-n$n.txt")" "$(ratio "cpu-n$n.txt" cpu-n1.txt)" >> oversample.md
    printf '%s %s %s %s %s %s\n' "$n" "$name" "$exact" "$error" "$local" "$(ratio "cpu-n$n.txt" cpu-n1.txt)" >> oversample.txt
  done
done
# The figures behind the default of one sample a pixel: over the maps, the range of
# each measure for N = 1 and for the largest N, and whether N = 1 reads back closest
# to the map (pixel by pixel and over patches) on every map.
oversample_verdict=$(awk -v top="${oversamples[-1]}" '
  function span(key) { return sprintf("%.2f to %.2f", low[key], high[key]) }
  function note(key, v) { if (!(key in low) || v < low[key]) low[key] = v; if (!(key in high) || v > high[key]) high[key] = v }
  { note($1 " exact", $3); note($1 " error", $4); note($1 " local", $5); note($1 " cpu", $6)
    if (!($2 in best) || $4 < best[$2]) { best[$2] = $4; best_n[$2] = $1 }
    if (!($2 in best_local) || $5 < best_local[$2]) { best_local[$2] = $5; best_local_n[$2] = $1 } }
  END {
    one = 1; for (m in best_n) if (best_n[m] != 1 || best_local_n[m] != 1) one = 0
    printf "Over these maps, N = 1 reads back %.2f to %.2f %% exact with a mean depth error on the shapes of %s %% (%s %% over 9 x 9 means); N = %s %.2f to %.2f %% exact, %s %% (%s %%), for %s times the CPU. ", \
      low["1 exact"], high["1 exact"], span("1 error"), span("1 local"), top, low[top " exact"], high[top " exact"], span(top " error"), span(top " local"), span(top " cpu")
    if (one) printf "One sample a pixel reads back closest to the map on every map, pixel by pixel and over patches, at the least CPU: it stays the default (`--oversample 1`), and more samples are a choice for eyes that would rather see finer steps than exact pixels."
    else printf "More samples read back closer on some maps: the default of one sample a pixel is to be weighed again."
  }' oversample.txt)
echo
cat oversample.md
echo
echo "$oversample_verdict"

# The document: what was run, the table, what its columns mean.
{
  doc_header "Picture quality: the two methods of alz make and pamstereogram" \
    bench/run_quality_bench.sh "bench/run_quality_bench.sh BUILD_DIR"
  echo
  echo "Each depth map is made into a stereogram by \`alz make --method classic\` (period 125,"
  echo "depth 25), \`alz make --method linked\` with 1 and with 4 samples a pixel, and netpbm's"
  echo "\`pamstereogram\` ($(pamstereogram -version 2>&1 | awk '/Version/ { print $NF; exit }')), all in 16 greys and one"
  echo "geometry: 100 dpi, eyes 2.5 in apart, depth of field 1/3, so separations run from"
  echo "125 pixels (far) to 100 (near). Each stereogram is then revealed with"
  echo "\`alz reveal --compare\` against its depth map: \`alz make\`'s pictures by the method"
  echo "and geometry in their parameters chunk, \`pamstereogram\`'s with \`--method linked\`"
  echo "and its geometry. The classic pictures are read a second time as pairs centred on"
  echo "their point (\"as the eyes pair them\"): the classic decoder knows how the classic"
  echo "maker edits its period, a viewer's eyes do not."
  echo
  echo "Depth maps: $(for map in "${absolute[@]}"; do printf '%s ' "\`$(basename "$map")\`"; done| sed 's/ $//; s/ /, /g')."
  echo "CPU time: $clock_text, PGM in and PGM out for every maker,"
  echo "median of $runs rounds in which the four makers run in turn, on one thread (\`-j 1\`)."
  echo
  cat table.md
  echo
  echo "- *exact*, *within one*: the share of all pixels whose revealed depth is the true"
  echo "  one to the step, or off by one step at most (a step is one pixel of separation)."
  echo "- *within one, away from edges*: the same over the pixels farther than one far"
  echo "  separation from a change of depth along their line."
  echo "- *PSNR*, *SSIM*: the peak signal-to-noise ratio and the structural similarity"
  echo "  (11 x 11 Gaussian window) of the revealed depth against the true map, both at the"
  echo "  picture's levels, as \`alz reveal --compare\` prints them: the figures that learned"
  echo "  stereogram decoders publish."
  echo "- *echo pixels*: pixels away from edges whose revealed depth is wrong by more than a"
  echo "  step but within one step of a depth that the map has up to two separations along"
  echo "  the line: the ghost of a surface that is not there."
  echo "- *ghost repeats*: the share of all pixels where the picture itself repeats, eight"
  echo "  pixels in a row, at the shift of another surface up to two separations along the"
  echo "  line (at the pair's right-hand pixel for the classic reading, at its middle for the"
  echo "  others), whatever the decoder settles on; eyes can lock onto such a repeat."
  echo "- *CPU / pamstereogram*: the median over the rounds of the maker's CPU time over"
  echo "  \`pamstereogram\`'s in the same round. On pictures this small the start of a"
  echo "  process weighs: \`alz\` loads shared libraries and sets up its command line."
  echo "- *give-away, down* and *across*: how far the plain picture shows the hidden shape."
  echo "  The share of pixels with the colour of the pixel below them (across: to their"
  echo "  right) inside the shape, minus that share outside it, in percentage points;"
  echo "  inside are the pixels whose depth is not the map's most common one, and pairs"
  echo "  that straddle the outline count on neither side (\`src/reveal/giveaway.h\`)."
  echo "  Near 0 the picture looks alike on both sides; its sign says which side repeats"
  echo "  more. After ± twice its standard error, by the jackknife over the picture's"
  echo "  rows: chance alone stays within that 19 times in 20."
  echo
  echo "## Pattern pictures"
  echo
  echo "The same maps made with a pattern picture instead of random dots: by"
  echo "\`alz make --method classic --pattern\` (period 125, depth 25), by"
  echo "\`alz make --method linked --pattern\` and by \`pamstereogram -patfile\`, each with"
  echo "the same geometry. The patterns are made by \`bench/quality_measures\`: *grain*, 16"
  echo "greys in vertical streaks (a column keeps its grey from a row to the next nine times"
  echo "in ten), 160 x 100 pixels, shorter than every map; *pink*, the make core's 1/f noise"
  echo "in 64 colours, and *pink-grey*, in 16 greys, 256 x 256; *white*, 16 random greys, 128"
  echo "x 128. The linked method starts every line's reading of its pattern row at a shift"
  echo "that steps on from the line above by a draw of the line's own stream, at least a"
  echo "quarter of the pattern's width either way (\`make_core::pattern_shifts\`), so that"
  echo "neighbouring lines agree by chance alone on the shapes and around them alike;"
  echo "\`pamstereogram\` reads every row in place."
  echo
  cat patterns.md
  echo
  echo "Over the maps: the mean accuracy, and the give-away of largest size."
  echo
  cat pattern-summary.md
  echo
  echo "The give-away down of the linked method against \`pamstereogram\`'s, map by map:"
  echo "*linked no larger* is *yes* where its size is at most \`pamstereogram\`'s, *within"
  echo "chance* where it is not but lies within twice its standard error of 0 (where"
  echo "neither picture shows the shape beyond chance)."
  echo
  cat pattern-goal.md
  echo
  echo "## Samples a pixel"
  echo
  echo "\`alz make --method linked --grey --oversample N\` for N from 1 to 4. *Depth steps*"
  echo "are the distinct separations in samples that a picture can hold: the far separation"
  echo "times N minus the near one times N, plus one (the count \`alz make\` reports). \`alz"
  echo "reveal\` reads whole pixel shifts for every N, so *exact* and *within one* count"
  echo "steps of one pixel: a finer step shows in the picture as a mixture of its two"
  echo "neighbouring pixel shifts, which costs exact pixels. *Depth error on the shapes, mean* is the mean"
  echo "absolute difference between the revealed depth picture and the map, and *depth"
  echo "within 1 % on the shapes* the share of pixels whose revealed depth is within 1 %"
  echo "of the map's, both in per cent of the range from far to near, in one unit for every"
  echo "N, over the pixels whose depth is not the map's most common one (the background,"
  echo "exact for every N). One step of N = 1 is 4 % of the range, of N = 4 1 %."
  echo "Over a patch the mixture may still average to the finer depth, as a fusing eye"
  echo "sees it: *depth error of 9 x 9 means* is the mean error between the two pictures'"
  echo "means over 9 x 9 pixels, over the same pixels."
  echo "CPU as above, median of $runs rounds in which the four run in turn;"
  echo "*CPU / N=1* the median of the rounds' ratios."
  echo
  cat oversample.md
  echo
  echo "$oversample_verdict"
} > doc.md
doc_write "$doc" doc.md
