#!/usr/bin/env bash
# The linked method's speed and memory goals, measured side by side with netpbm's
# pamstereogram in one run:
#
#   1. one core, a 1920x1080 16-bit PGM in and a PPM out: alz make's CPU time at most
#      0.3 of `pamstereogram -color`'s on the same map;
#   2. a 3840x2160 16-bit PNG in and a PNG out: alz make's CPU time at most 0.15 of
#      the `pngtopnm | pamstereogram -color | pnmtopng` pipeline's, and the wall time
#      falling as threads are added (-j 1, 2, 4 and 8);
#   3. peak memory (maximum resident set size) at most about 3 bytes a pixel plus the
#      input file, counted above what the same command takes for a picture of 256x16
#      pixels (the program's code and libraries);
#   4. alz reveal of the 1920x1080 stereogram alz make made (a PNG): under 0.1 s wall
#      time on 8 threads, peak memory at most about 8 bytes a pixel (counted likewise),
#      and the same depth map from -j 1, 2, 4 and 8.
#
# Beside them, in the same rounds, the floors of the first goal: `alz --version`
# (starting and ending the program) and a static program doing only the 1920x1080
# run's file work (bench/floor_read_write.cpp: reading the PGM whole, writing a file
# of the PPM's size under a temporary name and renaming it), each as a share of
# pamstereogram's CPU time.
#
#   bench/run_speed_goals.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) holds bin/alz. The report is Markdown on standard
# output (bench/run_benchmarks.sh puts it into docs/performance.md).
#
# Environment: RUNS (rounds, default 7; RUNS=1 is the smoke run CI makes). Each round
# runs every command once, in an order that turns by one command a round, so that a
# change of load hits all alike; a CPU figure is the median over the rounds, a ratio
# the median of the rounds' ratios, each taken within one round.
#
# Both makers have the same geometry: 100 dpi and eyes 2.5 in apart (250 pixels),
# depth of field 0.3333 (pamstereogram -dpi 100 -eyesep 2.5 -depth 0.3333; alz make
# --method linked --dpi 100 --eye-sep 2.5 --depth-of-field 0.3333), colour random
# dots, no oversampling. The depth maps are made here: a sphere standing on a plane
# that slopes up from left to right, 16 bits a sample.
#
# A run's CPU time is the user + system time of the process and of every process it
# waited for (wait4's resource usage, to the microsecond; GNU time, which starts it,
# adds well under a millisecond), its peak memory the maximum resident set size of
# its largest process by GNU time (for the pipeline, the largest of the three), its
# wall time from start to exit. Outputs go to files in a temporary
# directory, each run replacing the file of the run before, as a user's would.
# Needs: python3, netpbm (pamstereogram, pngtopnm, pnmtopng), GNU time (Debian
# package time), a C++ compiler for the floor (CXX, default g++).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-7}
build=${1:-$root/build-bench}
alz=$build/bin/alz
if [[ ! -x $alz ]]; then
  echo "no program at $alz; build it first (make bench)" >&2
  exit 2
fi
alz=$(cd "$(dirname "$alz")" && pwd)/$(basename "$alz")
cxx=${CXX:-g++}
for tool in python3 pamstereogram pngtopnm pnmtopng "$cxx"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (apt-get install -y python3 netpbm)" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "/usr/bin/time is missing (apt-get install -y time)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/alz-speed-goals.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The depth maps: NAME.pgm of WIDTH x HEIGHT, 16 bits; a sphere of radius 0.4 of the
# shorter side in the middle, on a plane rising from 0 at the left to 0.3 at the right.
python3 - <<'PY'
import array, math
def depth_map(width, height, name):
    r = 0.4 * min(width, height)
    cx, cy = width / 2, height / 2
    plane = array.array("H", (int(0.3 * x / width * 65535 + 0.5) for x in range(width)))
    with open(name, "wb") as f:
        f.write(b"P5\n%d %d\n65535\n" % (width, height))
        for y in range(height):
            row = array.array("H", plane)
            dy2 = (y - cy) ** 2
            if dy2 < r * r:
                half = math.sqrt(r * r - dy2)
                for x in range(max(0, int(cx - half)), min(width, int(cx + half) + 1)):
                    inside = r * r - (x - cx) ** 2 - dy2
                    if inside > 0:
                        row[x] = max(row[x], int(math.sqrt(inside) / r * 65535 + 0.5))
            if array.array("H", [1]).tobytes()[0] == 1:
                row.byteswap()  # PGM samples are most significant byte first
            f.write(row.tobytes())
depth_map(1920, 1080, "hd.pgm")
depth_map(3840, 2160, "uhd.pgm")
depth_map(256, 16, "small.pgm")
PY
pnmtopng uhd.pgm > uhd.png
pnmtopng small.pgm > small.png
rm uhd.pgm

# The timer: runs a command (a word list, or "sh" and a shell line), its standard
# output into OUT, and prints "wall_s cpu_s peak_kib". The peak comes from GNU time,
# which starts the command: a process started straight from Python would count
# Python's own pages, which it holds until it execs, in its peak.
cat > timed.py <<'PY'
import os, sys, time
out, argv = sys.argv[1], sys.argv[2:]
argv = ["/usr/bin/time", "-f", "%M", "-o", "peak.txt", "--"] + argv
with open(out, "wb") as f:
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, dict(os.environ), file_actions=[(os.POSIX_SPAWN_DUP2, f.fileno(), 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("failed: " + " ".join(argv))
with open("peak.txt") as f:
    peak = int(f.read().split()[-1])
print("%.6f %.6f %d" % (wall, usage.ru_utime + usage.ru_stime, peak))
PY

stereo=(pamstereogram -color -dpi 100 -eyesep 2.5 -depth 0.3333)
ours=("$alz" make --method linked --dpi 100 --eye-sep 2.5 --depth-of-field 0.3333 -q)
reveal=("$alz" reveal -q)
pipeline="pngtopnm uhd.png | ${stereo[*]} | pnmtopng"

# The floor of the file work, static, and the size of the PPM it writes.
"$cxx" -std=c++20 -O2 -static -o floor-read-write "$here/floor_read_write.cpp"
"${ours[@]}" -j 1 hd.pgm -o out.ppm
ppm_size=$(stat -c %s out.ppm)

# The stereograms revealed: the 1920x1080 map's and the small map's, as PNG.
"${ours[@]}" hd.pgm -o hd-stereo.png
"${ours[@]}" small.pgm -o small-stereo.png

# The commands of a round: label, then the command.
labels=(hd_alz hd_pam hd_start hd_files uhd_j1 uhd_j2 uhd_j4 uhd_j8 uhd_pipe rv_j1 rv_j8)
run_one() {
  case $1 in
    hd_alz) python3 timed.py /dev/null "${ours[@]}" -j 1 hd.pgm -o out.ppm ;;
    hd_pam) python3 timed.py out.pam "${stereo[@]}" hd.pgm ;;
    hd_start) python3 timed.py /dev/null "$alz" --version ;;
    hd_files) python3 timed.py /dev/null ./floor-read-write out-floor.ppm "$ppm_size" hd.pgm ;;
    uhd_j*) python3 timed.py /dev/null "${ours[@]}" -j "${1#uhd_j}" uhd.png -o out.png ;;
    uhd_pipe) python3 timed.py out-pipeline.png sh -c "$pipeline" ;;
    rv_j*) python3 timed.py /dev/null "${reveal[@]}" -j "${1#rv_j}" hd-stereo.png -o "revealed-${1#rv_j}.pgm" ;;
  esac
}

# The floors of memory: the same commands on a 256x16 map, the narrowest that holds two far periods.
small_pgm=$(python3 timed.py /dev/null "${ours[@]}" -j 1 small.pgm -o small.ppm | cut -d' ' -f3)
small_png=$(python3 timed.py /dev/null "${ours[@]}" -j 8 small.png -o small-out.png | cut -d' ' -f3)
small_reveal=$(python3 timed.py /dev/null "${reveal[@]}" -j 8 small-stereo.png -o small-revealed.pgm | cut -d' ' -f3)

# The reveal's depth map from every thread count, compared with -j 1's.
same_reveal=yes
"${reveal[@]}" -j 1 hd-stereo.png -o reveal-1.pgm
for j in 2 4 8; do
  "${reveal[@]}" -j "$j" hd-stereo.png -o "reveal-$j.pgm"
  cmp -s reveal-1.pgm "reveal-$j.pgm" || same_reveal=no
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
: > rows
count=${#labels[@]}
for ((round = 0; round < runs; ++round)); do
  for ((k = 0; k < count; ++k)); do
    label=${labels[(k + round) % count]}
    echo "$round $label $(run_one "$label")" >> rows
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

hd_input=$(stat -c %s hd.pgm)
uhd_input=$(stat -c %s uhd.png)
reveal_input=$(stat -c %s hd-stereo.png)

# figure LABEL FIELD: the median over the rounds of field 3 (wall), 4 (CPU) or 5 (peak).
figure() {
  awk -v label="$1" -v field="$2" '$2 == label { print $field }' rows | sort -g |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# ratio LABEL PEER: the median over the rounds of LABEL's CPU over PEER's in that round.
ratio() {
  awk -v label="$1" -v peer="$2" '
    $2 == label { mine[$1] = $4 } $2 == peer { theirs[$1] = $4 }
    END { for (r in mine) if (theirs[r] > 0) print mine[r] / theirs[r] }' rows | sort -g |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# per_pixel PEAK_KIB FLOOR_KIB INPUT_BYTES PIXELS: bytes a pixel above the floor and
# the input.
per_pixel() { awk -v p="$1" -v f="$2" -v i="$3" -v n="$4" 'BEGIN { printf "%.2f", ((p - f) * 1024 - i) / n }'; }
yes_no() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal ? "yes" : "no") }'; }

hd_pixels=$((1920 * 1080))
uhd_pixels=$((3840 * 2160))
hd_ratio=$(ratio hd_alz hd_pam)
uhd_ratio=$(ratio uhd_j1 uhd_pipe)
hd_bpp=$(per_pixel "$(figure hd_alz 5)" "$small_pgm" "$hd_input" "$hd_pixels")

echo "Depth maps made by the script: a sphere on a sloping plane, 16 bits a sample, 1920x1080"
echo "as a PGM of $hd_input bytes and 3840x2160 as a PNG of $uhd_input bytes. $runs rounds, each"
echo "running every command once in an order that turns by one command a round; medians."
echo "CPU time is user + system of the run's processes (wait4), peak memory the largest"
echo "process's maximum resident set size."
echo "Commands: \`alz make --method linked --dpi 100 --eye-sep 2.5 --depth-of-field 0.3333 -q -j N\`"
echo "against \`${stereo[*]}\`; \`alz reveal -q -j N\` on the stereogram alz make made of the 1920x1080 map, as a PNG."
echo "$(nproc) cores, load average $load_before at the start and $load_after at the end."
echo
echo "| goal | measured | met |"
echo "|---|---|---|"
printf '| 1920x1080 PGM to PPM, `-j 1`: CPU at most 0.3 of `pamstereogram -color` | %.2f | %s |\n' \
  "$hd_ratio" "$(yes_no "$hd_ratio" 0.3)"
printf '| 3840x2160 PNG to PNG, `-j 1`: CPU at most 0.15 of the netpbm pipeline | %.2f | %s |\n' \
  "$uhd_ratio" "$(yes_no "$uhd_ratio" 0.15)"
falling=$(awk -v a="$(figure uhd_j1 3)" -v b="$(figure uhd_j2 3)" -v c="$(figure uhd_j4 3)" -v d="$(figure uhd_j8 3)" \
  'BEGIN { print (b < a && c < b && d <= c ? "yes" : "no") }')
printf '| 3840x2160: wall time falling from `-j 1` to 2, 4 and 8 | %.3f, %.3f, %.3f, %.3f s | %s |\n' \
  "$(figure uhd_j1 3)" "$(figure uhd_j2 3)" "$(figure uhd_j4 3)" "$(figure uhd_j8 3)" "$falling"
printf '| 1920x1080 PGM to PPM: peak memory at most about 3 bytes a pixel plus the input | %s bytes a pixel | %s |\n' \
  "$hd_bpp" "$(yes_no "$hd_bpp" 3.3)"
for j in 1 8; do
  bpp=$(per_pixel "$(figure "uhd_j$j" 5)" "$small_png" "$uhd_input" "$uhd_pixels")
  printf '| 3840x2160 PNG to PNG, `-j %s`: peak memory at most about 3 bytes a pixel plus the input | %s bytes a pixel | %s |\n' \
    "$j" "$bpp" "$(yes_no "$bpp" 3.3)"
done
printf '| `alz reveal`, 1920x1080, `-j 8`: wall time under 0.1 s | %.3f s | %s |\n' \
  "$(figure rv_j8 3)" "$(awk -v v="$(figure rv_j8 3)" 'BEGIN { print (v < 0.1 ? "yes" : "no") }')"
rv_bpp=$(per_pixel "$(figure rv_j8 5)" "$small_reveal" "$reveal_input" "$hd_pixels")
printf '| `alz reveal`, 1920x1080, `-j 8`: peak memory at most about 8 bytes a pixel plus the input | %s bytes a pixel | %s |\n' \
  "$rv_bpp" "$(yes_no "$rv_bpp" 8.8)"
printf '| `alz reveal`: the same depth map from `-j 1`, 2, 4 and 8 | %s | %s |\n' "$same_reveal" "$same_reveal"
echo
echo "| run | wall s | CPU s | CPU vs netpbm | peak KiB |"
echo "|---|---|---|---|---|"
for label in "${labels[@]}"; do
  case $label in
    hd_alz) name='`alz make`, 1920x1080 PGM to PPM, `-j 1`'; vs=$(printf '%.2f' "$hd_ratio") ;;
    hd_pam) name='`pamstereogram -color`, 1920x1080 PGM to PAM'; vs=1 ;;
    hd_start) name='floor: `alz --version`'; vs=$(printf '%.2f' "$(ratio hd_start hd_pam)") ;;
    hd_files) name='floor: the file work of the 1920x1080 run, static'; vs=$(printf '%.2f' "$(ratio hd_files hd_pam)") ;;
    uhd_j*) name="\`alz make\`, 3840x2160 PNG to PNG, \`-j ${label#uhd_j}\`"
      vs=$(printf '%.2f' "$(ratio "$label" uhd_pipe)") ;;
    uhd_pipe) name='`pngtopnm | pamstereogram -color | pnmtopng`, 3840x2160'; vs=1 ;;
    rv_j*) name="\`alz reveal\`, 1920x1080 PNG to PGM, \`-j ${label#rv_j}\`"; vs=- ;;
  esac
  printf '| %s | %.3f | %.3f | %s | %d |\n' "$name" "$(figure "$label" 3)" "$(figure "$label" 4)" "$vs" \
    "$(figure "$label" 5)"
done
echo
echo "Memory floors (the same command on a 256x16 map): $small_pgm KiB for PGM to PPM, $small_png KiB"
echo "for PNG to PNG, $small_reveal KiB for the reveal. Bytes a pixel = (peak - floor - input file) / pixels."
echo "The floors' CPU is set against \`pamstereogram -color\` on the 1920x1080 map."
