#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each of them for a
# while, several at once; fails when any of them finds a crash, a leak, a timeout
# or runs out of memory.
#
#   tools/fuzz.sh [HARNESS...]      every harness (fuzz/*_fuzz.cpp) when none is named
#
# Settings from the environment:
#   FUZZ_SECONDS  time for each harness (default 600)
#   FUZZ_TIMEOUT  seconds one input may take before it counts as a hang (default 10)
#   FUZZ_RSS_MB   memory a harness may use, in MB (default 2048)
#   FUZZ_BUILD    the build directory (default build-fuzz)
#   JOBS          parallel build jobs (default: the number of processors, at most 6)
#   FUZZ_PARALLEL harnesses run at once (default: half the processors, at least 1);
#                 each still runs for FUZZ_SECONDS
#
# Each harness reads its seeds from fuzz/corpus/NAME (NAME is the harness without
# "_fuzz"), which is never written to, and keeps what it finds in
# $FUZZ_BUILD/corpus/NAME, so that a later run starts from there. Inputs that fail
# are saved as $FUZZ_BUILD/artifacts/NAME-crash-... (or leak-, timeout-, oom-);
# the output of each run is in $FUZZ_BUILD/logs/NAME.log. A failing input is
# replayed with `$FUZZ_BUILD/bin/HARNESS FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-600}
timeout=${FUZZ_TIMEOUT:-10}
rss_mb=${FUZZ_RSS_MB:-2048}
build=${FUZZ_BUILD:-build-fuzz}
cores=$(nproc)
jobs=${JOBS:-$(( cores < 6 ? cores : 6 ))}
half=$(( cores / 2 ))
parallel=${FUZZ_PARALLEL:-$(( half > 0 ? half : 1 ))}

if [[ $# -gt 0 ]]; then
  harnesses=("$@")
else
  harnesses=()
  for source in fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$source" .cpp)"); done
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DALZURA_FUZZ=ON \
  -DBUILD_TESTING=OFF -DALZURA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${harnesses[@]}"

mkdir -p "$build/artifacts" "$build/logs"

# Runs one harness; leaves its exit status in logs/NAME.status.
run_harness() {
  local harness=$1 name=${1%_fuzz}
  local seeds=fuzz/corpus/$name corpus=$build/corpus/$name log=$build/logs/$name.log
  mkdir -p "$corpus"
  local options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_mb" -print_final_stats=1
                 -artifact_prefix="$build/artifacts/$name-")
  [[ -f fuzz/$name.dict ]] && options+=(-dict="fuzz/$name.dict")
  touch "$build/logs/$name.started"
  local status=0
  "$build/bin/$harness" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$name.status"
}

printf '\n=== %d harnesses, %d at once, %d s each\n' "${#harnesses[@]}" "$parallel" "$seconds"
for harness in "${harnesses[@]}"; do
  while (( $(jobs -rp | wc -l) >= parallel )); do wait -n || true; done
  rm -f "$build/logs/${harness%_fuzz}.status"
  echo "started $harness"
  run_harness "$harness" &
done
wait

summary=()
failed=0
for harness in "${harnesses[@]}"; do
  name=${harness%_fuzz}
  log=$build/logs/$name.log
  status=$(cat "$build/logs/$name.status" 2>/dev/null || echo 1)
  # The last status line (#N DONE cov: C ft: F corp: ...) and the final statistics.
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$last")
  line=$(printf '%-18s %10s runs  cov %-6s ft %-7s corpus %s' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}")
  if [[ $status -ne 0 ]]; then
    failed=1
    line+="  FAILED (exit $status)"
    printf '\n=== %s failed: the end of %s\n' "$harness" "$log"
    tail -n 60 "$log"
    find "$build/artifacts" -name "$name-*" -newer "$build/logs/$name.started" | sed 's/^/failing input: /'
  fi
  summary+=("$line")
done

printf '\n=== fuzzing summary (%d s each)\n' "$seconds"
printf '%s\n' "${summary[@]}"
exit "$failed"
