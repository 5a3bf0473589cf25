#!/usr/bin/env bash
# Times a whole 3840x2160 stereogram: alz make against the netpbm pipeline a user
# would run on the same depth map, with the same range of periods.
#
#   bench/run_alz_bench.sh [BUILD_DIR]
#
# Environment: RUNS (runs per command, default 5; medians are reported), THREADS
# (thread counts to time, default "1 2 4 8"). The report is Markdown on standard
# output (bench/run_benchmarks.sh puts it into docs/performance.md); "CPU vs netpbm"
# is the ratio of a run's median CPU time to that of netpbm's run of the same kind
# (PNG to PNG, or PGM), measured in the same invocation of the script.
#
#   ours, PNG to PNG:  alz make depth.png -o out.png -j N ...
#   netpbm, PNG to PNG: pngtopnm depth.png | pamstereogram ... | pnmtopng > out.png
#   ours, PGM to PGM:  alz make depth.pgm -o out.pgm -j 1 ...
#   netpbm, PGM:        pamstereogram ... depth.pgm > out.pam
#
# pamstereogram runs with -grayscale -maxval 15 (16 greys, as ours) and -dpi 100
# -eyesep 2.5 -depth 0.3333 (its defaults, given outright): periods from 125 pixels
# (far) to 100 (near). Ours runs with --period 125 --depth 25 --grey: 16 greys, 26
# levels, periods 125 to 100.
#
# Wall time and peak memory (maximum resident set size; for a pipeline, that of its
# largest process) come from GNU time (/usr/bin/time -f), CPU time from perf stat's
# task-clock (Debian package linux-perf), or from GNU time's user + system where
# perf cannot count. The depth map is made here: three domes side by side.
# Needs: python3, netpbm, GNU time (Debian package time); perf if there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-5}
threads_list=${THREADS:-1 2 4 8}
build=${1:-$root/build-bench}

# The program that makes the stereogram; the output name's ending (.png or .pgm)
# picks the format.
program=$build/bin/alz
if [[ ! -x $program ]]; then
  echo "no program at $program; build it first (make bench)" >&2
  exit 2
fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
for tool in python3 pngtopnm pnmtopng pamstereogram; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (apt-get install -y python3 netpbm)" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "/usr/bin/time is missing (apt-get install -y time)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/alz-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The depth map: three domes of radius 700 on a far background, 8-bit grey.
python3 - <<'PY'
import math, sys
w, h = 3840, 2160
domes = [(960.0 + 960.0 * k, 1080.0, 700.0) for k in range(3)]
with open("depth.pgm", "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (w, h))
    for y in range(h):
        row = bytearray(w)
        for cx, cy, r in domes:
            dy2 = (y - cy) ** 2
            if dy2 >= r * r:
                continue
            half = math.sqrt(r * r - dy2)
            for x in range(max(0, int(cx - half)), min(w, int(cx + half) + 1)):
                inside = r * r - (x - cx) ** 2 - dy2
                if inside > 0:
                    v = int(round(255 * math.sqrt(inside) / r))
                    if v > row[x]:
                        row[x] = v
        f.write(row)
PY
pnmtopng depth.pgm > depth.png

stereo="pamstereogram -grayscale -maxval 15 -dpi 100 -eyesep 2.5 -depth 0.3333"
ours="$program make --method classic --period 125 --depth 25 --grey -q"

# measure LABEL COMMAND: RUNS runs of COMMAND (a shell line) under GNU time for the
# wall time and the peak memory, and RUNS more under perf stat for the CPU time
# (task-clock of every thread of every process, to the microsecond; GNU time rounds
# it to 10 ms), then the medians (wall s, CPU s, peak MB) as a line of the file rows.
# Without a working perf the CPU time is GNU time's user + system.
measure() {
  local label=$1 command=$2 i
  : > times
  : > cpu
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o times -a -f "%e %U %S %M" bash -c "$command"
  done
  if [[ $perf == yes ]]; then
    for ((i = 0; i < runs; i++)); do
      perf stat -x, -e task-clock -o stat -- bash -c "$command"
      awk -F, '$3 == "task-clock" { print $1 / 1000 }' stat >> cpu
    done
  else
    awk '{ print $2 + $3 }' times > cpu
  fi
  paste -d' ' times cpu | awk -v label="$label" '
    { wall[NR] = $1; cpu[NR] = $5; mem[NR] = $4 / 1024 }
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END { printf "%s\t%.2f\t%.3f\t%.1f\n", label, median(wall, NR), median(cpu, NR), median(mem, NR) }
  ' >> rows
}

perf=no
if command -v perf >/dev/null && perf stat -x, -e task-clock -o stat -- true 2>/dev/null &&
  grep -q task-clock stat && ! grep -q "not supported" stat; then
  perf=yes
fi

cpu_by=$([[ $perf == yes ]] && echo "perf stat's task-clock" || echo "GNU time's user + system")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > rows
for n in $threads_list; do
  measure "\`alz make\`, PNG to PNG, \`-j $n\`" "$ours -j $n depth.png -o ours.png"
done
measure "\`pngtopnm \\| pamstereogram \\| pnmtopng\`" "pngtopnm depth.png | $stereo | pnmtopng > theirs.png"
measure "\`alz make\`, PGM to PGM, \`-j 1\`" "$ours -j 1 depth.pgm -o ours.pgm"
measure "\`pamstereogram\`, PGM to PAM" "$stereo depth.pgm > theirs.pam"

echo "A 3840x2160 depth map of three domes (8-bit grey, made by the script), $runs runs of each"
echo "command, medians; CPU time by $cpu_by (every thread of every process of the run,"
echo "the starting shell included), wall time and peak memory by GNU time (for the"
echo "pipeline, the peak of its largest process). \`alz make --method classic --period 125 --depth 25 --grey\`"
echo "(16 greys, periods 125 down to 100 pixels, a 4-bit palette PNG) against"
echo "\`$stereo\`, whose periods run from 125 pixels (far) to 100 (near)."
echo "$(nproc) cores, load average $load_before at the start and $(cut -d' ' -f1-3 /proc/loadavg) at the end."
echo
echo "| run | wall s | CPU s | CPU vs netpbm | peak MB |"
echo "|---|---|---|---|---|"
awk -F'\t' '
  { label[NR] = $1; wall[NR] = $2; cpu[NR] = $3; mem[NR] = $4 }
  /pngtopnm/ { png = $3 }
  /PGM to PAM/ { pgm = $3 }
  END {
    for (i = 1; i <= NR; i++) {
      peer = label[i] ~ /PGM/ ? pgm : png
      printf "| %s | %.2f | %.3f | %s | %.1f |\n", label[i], wall[i], cpu[i], (peer > 0 ? sprintf("%.2f", cpu[i] / peer) : "-"), mem[i]
    }
  }' rows
