#!/usr/bin/env bash
# Rebuilds the sample pictures in samples/ with the alzura-samples tool.
#   tools/update-samples.sh [BUILD_DIR]     (BUILD_DIR defaults to build/)
# The golden stereograms depend on these pictures: run tools/update-golden.sh after.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then cmake -S "$repo" -B "$build" >/dev/null; fi
cmake --build "$build" --target alzura-samples
mkdir -p "$repo/samples"
"$build/bin/alzura-samples" "$repo/samples"
ls -l "$repo/samples"
