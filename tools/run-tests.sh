#!/usr/bin/env bash
# Runs every test of a build directory and prints only what needs reading: each
# failing test with its output, and CTest's closing summary. The whole run's output
# is kept in BUILD/Testing/ctest-output.log.
#
#   tools/run-tests.sh BUILD [JOBS] [CTEST ARGUMENTS...]
set -euo pipefail

build=${1:?usage: run-tests.sh BUILD [JOBS] [CTEST ARGUMENTS...]}
jobs=${2:-$(nproc)}
shift $(( $# < 2 ? $# : 2 ))

log=$build/Testing/ctest-output.log
mkdir -p "$build/Testing"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" > "$log" 2>&1 || status=$?

# Passing tests and the start lines take one line each in the log; everything else
# (failures with their output, the summary, the list of failed tests) is shown.
awk '
  /^ *Start +[0-9]+: / { next }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$/ { next }
  /^Test project / { next }
  /^Internal ctest changing into directory/ { next }
  { print }
' "$log"
echo "(the whole output: $log)"
exit "$status"
