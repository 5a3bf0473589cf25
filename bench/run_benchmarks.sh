#!/usr/bin/env bash
# Every speed measurement, written as one document: whole runs of alzura against
# netpbm's pamstereogram (run_cli_bench.sh), whole runs of alz make against the netpbm
# pipeline (run_alz_bench.sh), the linked method's speed and memory goals against
# pamstereogram (run_speed_goals.sh), and the Google Benchmark cases of the parts in
# process.
#
#   bench/run_benchmarks.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) holds a build with -DALZURA_BENCHMARKS=ON and the
# targets alzura alz alzura_bench linked_bench parallel_bench reveal_bench (make bench
# builds them). The document goes to BUILD_DIR/bench-docs/performance.md, or with
# DOCS=1 to docs/performance.md; each part's report is also printed as it is done.
#
# Environment: REPS (Google Benchmark repetitions, default 5; medians are reported),
# DOCS, DOCS_NOTE (a sentence for the header, see bench/doc.sh); RUNS, REP, OUTPUT and
# THREADS go on to the three scripts (see their heads).
# Needs: python3 and what the three scripts need.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}
reps=${REPS:-5}
source "$here/doc.sh"
doc_start
doc=$(doc_path "$build" performance.md)
build=$(cd "$build" && pwd)
for target in alzura alz alzura_bench linked_bench parallel_bench reveal_bench; do
  if [[ ! -x $build/bin/$target ]]; then
    echo "no $target in $build/bin; build it first (make bench)" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/alzura-benchmarks.XXXXXX")
trap 'rm -rf "$work"' EXIT

# section FILE COMMAND...: runs COMMAND, its report into FILE and onto the terminal.
section() {
  local file=$1
  shift
  "$@" | tee "$work/$file"
}

# gbench NAME: the Google Benchmark binary NAME as a Markdown table of medians.
gbench() {
  local name=$1
  "$build/bin/$name" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/$name.json" --benchmark_out_format=json >&2
  python3 "$here/gbench_table.py" "$work/$name.json" | tee "$work/$name.md"
}

section cli.md "$here/run_cli_bench.sh" "$build/bin/alzura"
section alz.md "$here/run_alz_bench.sh" "$build"
section goals.md "$here/run_speed_goals.sh" "$build"
for name in alzura_bench parallel_bench linked_bench reveal_bench; do gbench "$name"; done

{
  doc_header "Performance" bench/run_benchmarks.sh "bench/run_benchmarks.sh BUILD_DIR"
  cat <<EOF

The build is RelWithDebInfo (\`make bench\`). Whole programs are set against netpbm's
\`pamstereogram\` ($(pamstereogram -version 2>&1 | awk '/Version/ { print $NF; exit }')) run side by side on the same depth map; the
parts in process have no peer and are given in time, which moves with the machine's
load more than the ratios do.

## alzura against pamstereogram

\`bench/run_cli_bench.sh\`: whole runs of the classic program on \`samples/sphere.pcx\`
(random dots, and with \`samples/pattern.pcx\` as the pattern), each against the
\`pamstereogram\` run of the same kind with the same 16 periods.

EOF
  cat "$work/cli.md"
  cat <<EOF

## alz make on a 3840×2160 picture

\`bench/run_alz_bench.sh\`: whole runs of \`alz make\` on 1 to 8 threads against the
netpbm pipeline a user would run on the same PNG, and PGM to PGM against
\`pamstereogram\` alone.

EOF
  cat "$work/alz.md"
  cat <<EOF

## The linked method's goals, against pamstereogram

\`bench/run_speed_goals.sh\`: \`alz make --method linked\` against \`pamstereogram -color\` of the
same geometry, in the same rounds: one core on a 1920×1080 PGM; a 3840×2160 PNG on 1
to 8 threads against the netpbm pipeline; the peak memory of both, in bytes a
pixel above the program's own; \`alz reveal\` of the 1920×1080 stereogram on 1 and 8
threads; and the floors of the first goal, starting the program and its file work.

EOF
  cat "$work/goals.md"
  cat <<EOF

## The parts, in process

Google Benchmark, medians of $reps repetitions; the spread is the coefficient of
variation of the repetitions' real times.

### The classic program, 640×480 (\`alzura_bench\`, \`bench/pantalla_bench.cpp\`)

The picture pass (\`BM_Pantalla\`; \`random_levels:1\` draws a level at every pixel),
the engine's line generator over arrays, one pixel read and write per pixel through
the display model, saving (\`BM_Grabapcx\`) and loading (\`BM_Cargapcx\`) the screen
through memory (\`depth_picture:0\` a finished stereogram, \`:1\` the sphere depth
picture), the engine's PCX encoder and decoder alone, the pattern store's fills, the
samples' loads and decodes (\`sphere:0\` is \`samples/pattern.pcx\`), and a whole run in
process (\`BM_WholeRun\`, \`pattern:1\` the pattern run) with a console that neither
beeps nor waits.

EOF
  cat "$work/alzura_bench.md"
  cat <<EOF

### The threaded pass, 3840×2160 (\`parallel_bench\`)

The picture pass over 26 levels (REPETICION 125) on 1, 2, 4 and 8 threads, wall time
per picture: three domes, and a level drawn at random for every pixel. The bytes are
the same for every thread count.

EOF
  cat "$work/parallel_bench.md"
  cat <<EOF

### The linked method, 1920×1080 (\`linked_bench\`)

A sphere (depth 0), a pyramid of flat steps (1) and random depth at every pixel (2),
at 1, 4 and 8 samples a pixel, hidden surfaces removed; \`SeenThrough\` without the
ray test; \`Pattern\` with a pattern instead of random colours.

EOF
  cat "$work/linked_bench.md"
  cat <<EOF

### Revealing the depth (\`reveal_bench\`)

The classic decoder on a dome over flat ground with a raised bar in 16 random colours
(\`picture:0\` 1920×1080 at period 140, \`:1\` 640×480 at period 70; depth 15),
with period and depth given and estimated; the decoder of centred pairs on the same shape made by the linked method,
1920×1080, oversampled 1 and 4 times.

EOF
  cat "$work/reveal_bench.md"
} > "$work/doc.md"
doc_write "$doc" "$work/doc.md"
