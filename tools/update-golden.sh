#!/usr/bin/env bash
# Regenerates the golden stereograms in tests/golden/ from the alzura binary and the
# pictures in samples/. Run by hand after a deliberate change of output, never from a
# test; then check them with: ctest -R ReferenceModelGolden
#   tools/update-golden.sh [BUILD_DIR]      (BUILD_DIR defaults to build/)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then cmake -S "$repo" -B "$build" >/dev/null; fi
cmake --build "$build" --target alzura
alzura="$(cd "$build/bin" && pwd)/alzura"
golden="$repo/tests/golden"
mkdir -p "$golden"

# Each case runs in a fresh directory holding only its input pictures.
run_case() {
  local name="$1"; shift
  local dir
  dir="$(mktemp -d)"
  local word
  for word in "$@"; do
    if [[ "$word" == *.pcx && "$word" != out.pcx ]]; then cp "$repo/samples/$word" "$dir/"; fi
  done
  if ! (cd "$dir" && "$alzura" "$@" >/dev/null); then
    echo "update-golden: alzura $* failed" >&2
    rm -rf "$dir"
    exit 1
  fi
  if [[ ! -f "$dir/out.pcx" ]]; then
    echo "update-golden: alzura $* wrote no out.pcx" >&2
    rm -rf "$dir"
    exit 1
  fi
  cp "$dir/out.pcx" "$golden/$name"
  rm -rf "$dir"
  echo "$name: $(stat -c %s "$golden/$name") bytes"
}

run_case sphere-40-0.pcx sphere.pcx out.pcx 40 0
run_case sphere-100-1.pcx sphere.pcx out.pcx 100 1
run_case pattern-pyramid-40-1.pcx pattern.pcx pyramid.pcx out.pcx 40 1
run_case pattern-pyramid-100-0.pcx pattern.pcx pyramid.pcx out.pcx 100 0
