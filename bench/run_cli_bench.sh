#!/usr/bin/env bash
# Whole runs of alzura against netpbm's pamstereogram on the same depth map, with two
# floors built here from bench/: a static hello-world (starting and ending a
# process) and a static program that only reads the two inputs and writes a file of
# alzura's output size with a rename (the file work of a run).
#
#   bench/run_cli_bench.sh [ALZURA_BINARY_OR_BUILD_DIR]
#
# It prints its report in Markdown on standard output (bench/run_benchmarks.sh puts
# it into docs/performance.md).
#
# Environment:
#   RUNS    rounds (default 31); each round runs every command once, in an order that
#           turns by one command a round, so that a change of load hits all alike
#   REP     pattern width, 40 to 100 (default 100)
#   OUTPUT  new: the output file is removed before each run (outside the timing), so
#           every save creates a new name (default); existing: every save replaces
#           the file of the run before, which the files library makes durable with
#           an fsync before the rename
#   BEFORE  another alzura binary (an older build) measured in the same rounds
#   CXX     the compiler of the floors (default g++)
#
# CPU time is user + system of one run. With perf (Debian package linux-perf) it is
# perf stat's task-clock of each run, with user-space instructions where the machine
# has counters; without perf it is GNU time's user + system over a loop of 10 runs
# (its unit is 10 ms). Figures are medians over the rounds; a ratio is the median of
# the rounds' ratios, each taken within one round. Wall time is hyperfine's median
# after the rounds; alzura's includes its 200 ms beep, a wait that a user sits
# through but that uses no CPU. Peak memory is the largest max RSS of 5 runs.
#
# Inputs: samples/sphere.pcx and samples/pattern.pcx when they are there; otherwise a
# sphere depth map and a pattern are made here with netpbm.
# Needs: hyperfine, GNU time (Debian package time), netpbm and a C++ compiler.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-31}
rep=${REP:-100}
output_mode=${OUTPUT:-new}
cxx=${CXX:-g++}

resolve() {
  local target=$1 binary
  if [[ -d $target ]]; then binary=$target/bin/alzura; else binary=$target; fi
  if [[ ! -x $binary ]]; then
    echo "no alzura binary at $binary; build it first or pass its path or build directory" >&2
    exit 2
  fi
  echo "$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
}
alzura=$(resolve "${1:-$root/build}")
before=""
if [[ -n ${BEFORE:-} ]]; then before=$(resolve "$BEFORE"); fi

for tool in hyperfine pamstereogram pcxtoppm ppmtopgm ppmtopcx pamcut "$cxx"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (apt-get install -y hyperfine netpbm g++)" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "/usr/bin/time is missing (apt-get install -y time)" >&2
  exit 2
fi
if (( rep < 40 || rep > 100 )); then
  echo "REP must lie between 40 and 100" >&2
  exit 2
fi
if [[ $output_mode != new && $output_mode != existing ]]; then
  echo "OUTPUT must be new or existing" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/alzura-cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 640x480 picture as a plain PPM, from awk statements of x and y that set i, an
# index into a table of 16 colours ("r g b" each, 0 to 255).
make_ppm() {
  local colours=$1 statements=$2
  awk -v colours="$colours" "BEGIN {
    n = split(colours, c, \",\")
    print \"P3\"; print \"640 480\"; print \"255\"
    for (y = 0; y < 480; y++) {
      line = \"\"
      for (x = 0; x < 640; x++) { $statements; line = line c[i + 1] \" \" }
      print line
    }
  }"
}

greys="0 0 0,17 17 17,34 34 34,51 51 51,68 68 68,85 85 85,102 102 102,119 119 119,136 136 136,153 153 153,170 170 170,187 187 187,204 204 204,221 221 221,238 238 238,255 255 255"
if [[ -f $root/samples/sphere.pcx && -f $root/samples/pattern.pcx ]]; then
  cp "$root/samples/sphere.pcx" depth.pcx
  cp "$root/samples/pattern.pcx" pattern.pcx
  inputs="samples/sphere.pcx, samples/pattern.pcx"
else
  # The 16 greys in level order as the palette, so that colour index i is level i.
  awk -v colours="$greys" 'BEGIN { n = split(colours, c, ","); print "P3"; print "16 1"; print "255";
    for (i = 1; i <= n; i++) print c[i] }' > greys.ppm
  make_ppm "$greys" \
    'd = 40000 - (x - 320) ^ 2 - (y - 240) ^ 2; i = d > 0 ? int(15 * sqrt(d) / 200 + 0.5) : 0' > depth.ppm
  ppmtopcx -quiet -planes=4 -palette=greys.ppm depth.ppm > depth.pcx
  make_ppm "255 0 0,0 255 0,0 0 255,255 255 0,255 0 255,0 255 255,136 136 136,255 136 0,136 0 255,0 136 136,255 255 255,68 204 34,204 68 153,34 34 170,170 34 34,102 238 187" \
    'i = (x * 7 + y * 13 + (x * y) % 5) % 16' > pattern-source.ppm
  ppmtopcx -quiet -planes=4 pattern-source.ppm > pattern.pcx
  inputs="a sphere depth map and a pattern made here with netpbm"
fi

# pamstereogram's inputs, outside the timing: the depth map as grey levels, and the
# pattern cut to one period, the part of it that alzura uses.
pcxtoppm -quiet depth.pcx | ppmtopgm > depth.pgm
pcxtoppm -quiet pattern.pcx | pamcut -quiet -left=0 -width="$rep" > pattern.ppm
near=$(( rep - 15 ))   # 16 depth levels from rep - 15 to rep pixels, as alzura's 0 to 15

# The floors, static as alzura is.
"$cxx" -std=c++20 -O2 -static -o floor-hello "$here/floor_hello.cpp"
"$cxx" -std=c++20 -O2 -static -o floor-read-write "$here/floor_read_write.cpp"
"$alzura" depth.pcx size-probe.pcx "$rep" 0 > /dev/null
out_size=$(stat -c %s size-probe.pcx)

names=() commands=() outputs=()
add() { names+=("$1"); commands+=("$2"); outputs+=("$3"); }
add "alzura random dots" "$alzura depth.pcx out-dots.pcx $rep 0" out-dots.pcx
add "alzura pattern" "$alzura pattern.pcx depth.pcx out-pattern.pcx $rep 0" out-pattern.pcx
if [[ -n $before ]]; then
  add "before: random dots" "$before depth.pcx before-dots.pcx $rep 0" before-dots.pcx
  add "before: pattern" "$before pattern.pcx depth.pcx before-pattern.pcx $rep 0" before-pattern.pcx
fi
add "pamstereogram -color" "pamstereogram -quiet -color -randomseed=1 -planes=$near,$rep depth.pgm" ""
add "pamstereogram -patfile" "pamstereogram -quiet -patfile=pattern.ppm -planes=$near,$rep depth.pgm" ""
add "pamstereogram (b/w)" "pamstereogram -quiet -randomseed=1 -planes=$near,$rep depth.pgm" ""
add "floor: static hello" "./floor-hello" ""
add "floor: read and write" "./floor-read-write out-floor.pcx $out_size depth.pcx pattern.pcx" out-floor.pcx
count=${#names[@]}
index_of() { local i; for i in "${!names[@]}"; do if [[ ${names[$i]} == "$1" ]]; then echo "$i"; fi; done; }

# The way CPU time is measured.
events=""
if command -v perf >/dev/null && perf stat -x, -e task-clock -o perf-probe.txt true >/dev/null 2>&1 &&
   awk -F, '$3 == "task-clock" && $1 ~ /^[0-9.]+$/ { found = 1 } END { exit !found }' perf-probe.txt; then
  events=task-clock
  if perf stat -x, -e instructions:u -o perf-probe.txt true >/dev/null 2>&1 &&
     awk -F, '$3 ~ /^instructions/ && $1 ~ /^[0-9]+$/ { found = 1 } END { exit !found }' perf-probe.txt; then
    events=task-clock,instructions:u
  fi
fi
if [[ -z $events ]]; then
  method="GNU time (user + system) over loops of 10 runs; perf is missing or may not count here"
elif [[ $events == task-clock ]]; then
  method="perf stat task-clock of each run (no hardware counters here: no instruction counts)"
else
  method="perf stat task-clock and instructions:u of each run"
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for (( r = 0; r < runs; r++ )); do
  for (( k = 0; k < count; k++ )); do
    i=$(( (k + r) % count ))
    out=${outputs[$i]}
    if [[ -n $out && $output_mode == new ]]; then rm -f "$out"; fi
    if [[ -n $events ]]; then
      perf stat -x, -e "$events" -o "perf-$i.txt" ${commands[$i]} > /dev/null
      awk -F, '$3 == "task-clock" { print $1 }' "perf-$i.txt" >> "cpu-$i.txt"
      awk -F, '$3 ~ /^instructions/ { print $1 }' "perf-$i.txt" >> "instructions-$i.txt"
    else
      loop="for n in 1 2 3 4 5 6 7 8 9 10; do"
      if [[ -n $out && $output_mode == new ]]; then loop="$loop rm -f $out;"; fi
      /usr/bin/time -o "time-$i.txt" -f '%U %S' sh -c "$loop ${commands[$i]} > /dev/null; done"
      awk '{ printf "%.3f\n", ($1 + $2) * 100 }' "time-$i.txt" >> "cpu-$i.txt"
    fi
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# Peak memory: the largest max RSS of 5 runs.
for i in "${!names[@]}"; do
  for n in 1 2 3 4 5; do
    /usr/bin/time -a -o "rss-$i.txt" -f '%M' ${commands[$i]} > /dev/null
  done
done

# Wall time: hyperfine, after the rounds.
hyperfine_args=(-N --warmup 2 --runs 10 --output null --export-csv hyperfine.csv --style none)
for i in "${!names[@]}"; do hyperfine_args+=(--command-name "${names[$i]}" "${commands[$i]}"); done
hyperfine "${hyperfine_args[@]}" > /dev/null 2>&1

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The median over the rounds of command a's figure over command b's, in file kind.
ratio() {
  local kind=$1 a=$2 b=$3
  paste "$kind-$a.txt" "$kind-$b.txt" | awk '$2 > 0 { print $1 / $2 }' > ratio.txt
  if [[ -s ratio.txt ]]; then median ratio.txt | awk '{ printf "%.2f", $1 }'; else printf -- "-"; fi
}

colour=$(index_of "pamstereogram -color")
patfile=$(index_of "pamstereogram -patfile")
bw=$(index_of "pamstereogram (b/w)")
# The report, as Markdown: what ran, the table, what its columns mean.
echo "Inputs: $inputs; pattern width (REPETICION) $rep; $runs rounds, each running every"
echo "command once in an order that turns by one command a round; every save to a"
echo "$output_mode file name. CPU time: $method. $(nproc) cores, load average $load_before"
echo "at the start and $load_after at the end."
echo
# Instruction counts only where the machine has the counters.
counted=no
if [[ $events == *instructions* ]]; then counted=yes; fi
if [[ $counted == yes ]]; then
  echo "| command | CPU ms | vs pamstereogram of the same kind | vs pamstereogram black and white | instructions (M) | instructions vs pamstereogram | wall ms | peak memory KiB |"
  echo "|---|---|---|---|---|---|---|---|"
else
  echo "| command | CPU ms | vs pamstereogram of the same kind | vs pamstereogram black and white | wall ms | peak memory KiB |"
  echo "|---|---|---|---|---|---|"
fi
for i in "${!names[@]}"; do
  cpu=$(median "cpu-$i.txt" | awk '{ printf "%.2f", $1 }')
  instructions="-"
  if [[ -s instructions-$i.txt ]]; then instructions=$(median "instructions-$i.txt" | awk '{ printf "%.1f", $1 / 1e6 }'); fi
  wall=$(awk -F, -v name="${names[$i]}" 'NR > 1 && $1 == name { printf "%.1f", $4 * 1000 }' hyperfine.csv)
  rss=$(sort -n "rss-$i.txt" | tail -1)
  # Each alzura run against the pamstereogram run of its kind, and against the
  # black-and-white one; the floors against the colour random-dot run.
  case ${names[$i]} in
    *pattern) same=$patfile ;;
    pamstereogram*) same="" ;;
    *) same=$colour ;;
  esac
  vs_same="-" vs_bw="-" vs_instructions="-"
  if [[ -n $same ]]; then
    vs_same=$(ratio cpu "$i" "$same")
    vs_bw=$(ratio cpu "$i" "$bw")
    if [[ -s instructions-$i.txt ]]; then vs_instructions=$(ratio instructions "$i" "$same"); fi
  elif [[ $i == "$bw" ]]; then
    vs_bw=1
  else
    vs_same=1
  fi
  if [[ $counted == yes ]]; then
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" "$cpu" "$vs_same" "$vs_bw" "$instructions" \
      "$vs_instructions" "$wall" "$rss"
  else
    printf '| %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" "$cpu" "$vs_same" "$vs_bw" "$wall" "$rss"
  fi
done
echo
echo "CPU ms is the median user + system CPU time of one run. A ratio is the median of the"
echo "rounds' ratios, each taken within one round: against \`pamstereogram -patfile\` for a"
echo "pattern run, \`-color\` for random dots and the floors, and against \`pamstereogram\`'s"
echo "black-and-white default. The floors are a static hello-world (starting and ending a"
echo "process) and a static program that reads both inputs and writes a file of the"
echo "output's size with a rename (the file work of a run). Wall time is hyperfine's median"
echo "of 10 runs after the rounds; alzura's includes the 200 ms wait after its beep, which"
echo "uses no CPU. Peak memory is the largest maximum resident set of 5 runs."
