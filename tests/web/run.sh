#!/usr/bin/env bash
# Builds the page and runs its browser tests against the alzura program given.
#
#   tests/web/run.sh ALZURA ALZ BUILD_DIR
#
# Needs em++, node, npm, Debian's chromium and netpbm (tools/install-deps.sh web).
# Without them the test reports itself skipped (77), except under CI, where it
# fails: CI installs everything, so a missing tool there is a fault.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
alzura=$1
alz=$2
build=$3

missing=()
for tool in em++ node npm pcxtoppm pngtopnm pngcheck; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
[[ -x /usr/bin/chromium ]] || missing+=(/usr/bin/chromium)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "web tests: missing ${missing[*]} (tools/install-deps.sh web)"
  if [[ -n ${CI:-} ]]; then exit 1; fi
  exit 77
fi

tools_dir="$build/web-page"
mkdir -p "$tools_dir"
"$root/tools/build-web.sh" "$tools_dir/dist"

# playwright-core from the committed lock file; it never downloads a browser.
if [[ ! -d $here/node_modules/playwright-core ]]; then
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

node "$here/page_test.mjs" --dist "$tools_dir/dist" --alzura "$alzura" --samples "$root/samples" \
  --work "$tools_dir/work" --alz "$alz"
# The screenshot the run made, kept beside the build.
cp "$tools_dir/work/web-screenshot.png" "$build/web-screenshot.png"
