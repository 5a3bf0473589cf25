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

# figures REPORT: "exact within-one within-one-away echo ghosts" from alz reveal's
# comparison.
figures() {
  awk '
    /compared with/ { for (i = 1; i <= NF; ++i) { if ($i == "exact") exact = $(i + 1); if ($i == "step") within = $(i + 1) } }
    /away from depth edges:/ { for (i = 1; i <= NF; ++i) if ($i == "step") away = $(i + 1) }
    /echo pixels:/ { for (i = 1; i <= NF; ++i) if ($i == "pixels:") echo = $(i + 1) }
    /ghost repeats:/ { ghosts = $(NF - 1); sub(/\(/, "", ghosts) }
    END { printf "%s %s %s %s %s", exact, within, away, echo, ghosts }' "$1"
}

geometry=(--method linked --dpi 100 --eye-sep 2.5 --depth-of-field 0.3333)
{
  printf '| depth map | made by | exact | within one | within one, away from edges | echo pixels | ghost repeats | CPU ms | CPU / pamstereogram |\n'
  printf '|---|---|---|---|---|---|---|---|---|\n'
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
      linked1) picture=$stem-linked1.png; extra=(); label="alz make, linked"; cpu=$cpu_linked1; vs=$vs_linked1 ;;
      linked4) picture=$stem-linked4.png; extra=(); label="alz make, linked, oversample 4"; cpu=$cpu_linked4
        vs=$vs_linked4 ;;
      pam) picture=$stem-pam.pgm; extra=("${geometry[@]}"); label="pamstereogram"; cpu=$cpu_pam; vs=1 ;;
    esac
    if ! "$alz" reveal "$picture" -o "$stem-$row-revealed.png" -q --compare "$map" "${extra[@]}" 2> report.txt; then
      echo "alz reveal failed on $picture:" >&2
      cat report.txt >&2
      exit 1
    fi
    read -r exact within away echo ghosts <<< "$(figures report.txt)"
    printf '| %s | %s | %s %% | %s %% | %s %% | %s | %s %% | %s | %s |\n' "$name" "$label" "$exact" "$within" "$away" \
      "$echo" "$ghosts" "$cpu" "$vs" >> table.md
  done
done
echo
cat table.md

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
} > doc.md
doc_write "$doc" doc.md
