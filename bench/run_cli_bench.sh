#!/usr/bin/env bash
# Times whole runs of alzura against netpbm's pamstereogram on the same depth map:
# a random-dot run and a pattern run of each, side by side.
#
#   bench/run_cli_bench.sh [ALZURA_BINARY_OR_BUILD_DIR]
#
# Environment: RUNS (timed runs per command, default 20), REP (pattern width, 40 to
# 100, default 100).
#
# Reported per command: wall time (hyperfine), CPU time = user + system (hyperfine's
# rusage figures, and /usr/bin/time averaged over RUNS runs) and peak memory (the
# largest max RSS of the RUNS runs). A run of alzura ends with a 200 ms beep, which
# is a wait, not work: compare CPU time, not wall time.
#
# Inputs: samples/sphere.pcx and samples/pattern.pcx when they are there; otherwise a
# sphere depth map and a pattern are made here with netpbm.
# Needs: hyperfine, GNU time (/usr/bin/time, Debian package time) and netpbm.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-20}
rep=${REP:-100}

target=${1:-$root/build}
if [[ -d $target ]]; then alzura=$target/bin/alzura; else alzura=$target; fi
if [[ ! -x $alzura ]]; then
  echo "no alzura binary at $alzura; build it first or pass its path or build directory" >&2
  exit 2
fi
alzura=$(cd "$(dirname "$alzura")" && pwd)/$(basename "$alzura")

for tool in hyperfine pamstereogram pcxtoppm ppmtopgm ppmtopcx pamcut; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (apt-get install -y hyperfine netpbm)" >&2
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

names=("alzura random dots" "alzura pattern" "pamstereogram random dots" "pamstereogram pattern")
commands=(
  "$alzura depth.pcx out-dots.pcx $rep 0"
  "$alzura pattern.pcx depth.pcx out-pattern.pcx $rep 0"
  "pamstereogram -quiet -color -randomseed=1 -planes=$near,$rep depth.pgm"
  "pamstereogram -quiet -patfile=pattern.ppm -planes=$near,$rep depth.pgm"
)

echo "Inputs: $inputs; pattern width $rep; $runs runs per command"
echo

hyperfine_args=(--warmup 2 --runs "$runs" --output null --export-csv hyperfine.csv --style basic)
for i in "${!names[@]}"; do hyperfine_args+=(--command-name "${names[$i]}" "${commands[$i]}"); done
hyperfine "${hyperfine_args[@]}"

# CPU time and peak memory, measured by GNU time over a loop of RUNS runs in one
# shell: the user and system times of all runs (the shell's few forks included), and
# the largest max RSS among them.
for i in "${!names[@]}"; do
  /usr/bin/time -o "time-$i.txt" -f '%U %S %M' \
    sh -c "for r in \$(seq $runs); do ${commands[$i]} > /dev/null; done"
done

# hyperfine.csv: command,mean,stddev,median,user,system,min,max (seconds)
declare -a wall cpu averaged rss
for i in "${!names[@]}"; do
  read -r wall[i] cpu[i] < <(awk -F, -v name="${names[$i]}" \
    'NR > 1 && $1 == name { printf "%.2f %.2f\n", $2 * 1000, ($5 + $6) * 1000 }' hyperfine.csv)
  read -r averaged[i] rss[i] < <(awk -v runs="$runs" '{ printf "%.2f %d\n", ($1 + $2) * 1000 / runs, $3 }' "time-$i.txt")
done

echo
printf '%-27s %9s %16s %14s %12s %18s\n' "command" "wall ms" "CPU ms (rusage)" "CPU ms (time)" "max RSS KiB" "CPU vs pamstereo"
for i in "${!names[@]}"; do
  ratio="-"
  if (( i < 2 )); then
    ratio=$(awk -v a="${cpu[i]}" -v b="${cpu[i + 2]}" 'BEGIN { printf "%.2f", a / b }')
  fi
  printf '%-27s %9s %16s %14s %12s %18s\n' "${names[$i]}" "${wall[i]}" "${cpu[i]}" "${averaged[i]}" "${rss[i]}" "$ratio"
done
echo
echo "CPU ms: user + system per run; rusage from hyperfine, time from GNU time over the loop."
echo "CPU vs pamstereo: alzura's CPU time over pamstereogram's for the same kind of run."
echo "alzura's wall time includes its 200 ms beep, which uses no CPU."

# Where the machine lets perf count them, the program's own work as user-space cycles
# and instructions (perf stat over RUNS runs): steadier than times of a few ms, and
# free of the kernel's share of starting a process and writing its file.
if command -v perf >/dev/null && perf stat -x, -e instructions:u true >/dev/null 2>&1; then
  echo
  printf '%-27s %16s %20s %18s\n' "command" "user cycles" "user instructions" "cycles vs pamstereo"
  declare -a ucycles uinstr
  for i in "${!names[@]}"; do
    perf stat -x, -r "$runs" -e cycles:u,instructions:u -o "perf-$i.txt" ${commands[$i]} > /dev/null
    ucycles[i]=$(awk -F, '$3 ~ /^cycles/ { print $1 }' "perf-$i.txt")
    uinstr[i]=$(awk -F, '$3 ~ /^instructions/ { print $1 }' "perf-$i.txt")
  done
  for i in "${!names[@]}"; do
    ratio="-"
    if (( i < 2 )); then
      ratio=$(awk -v a="${ucycles[i]}" -v b="${ucycles[i + 2]}" 'BEGIN { printf "%.2f", a / b }')
    fi
    printf '%-27s %16s %20s %18s\n' "${names[$i]}" "${ucycles[i]}" "${uinstr[i]}" "$ratio"
  done
fi
