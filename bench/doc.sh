# Sourced by the benchmark scripts: where their document goes and the line that says
# who wrote it, when and on what machine.
#
# DOCS_NOTE, when set, is a sentence for the header (what else ran on the machine).
#
# A script's document (docs/performance.md, docs/quality.md) is written into the
# repository's docs/ only with DOCS=1; otherwise it goes to BUILD_DIR/bench-docs/, so
# that a run (CI's among them) leaves the working tree as it was. The document is
# written to a temporary name and renamed when complete: a run that fails half way
# leaves the last document in place.

# doc_path BUILD_DIR NAME: the file the document NAME (performance.md, ...) goes to.
doc_path() {
  local build=$1 name=$2
  if [[ ${DOCS:-0} == 1 ]]; then
    echo "$root/docs/$name"
  else
    mkdir -p "$build/bench-docs"
    echo "$(cd "$build/bench-docs" && pwd)/$name"
  fi
}

# doc_start: notes the start time and load, for doc_header.
doc_start() {
  doc_started=$(date -u '+%Y-%m-%d %H:%M UTC')
  doc_load_before=$(cut -d' ' -f1-3 /proc/loadavg)
}

# doc_header TITLE SCRIPT COMMAND: the generated-file notice, the title and the lines
# naming the script, the time, the commit, the machine and its load at the start and
# the end. COMMAND is how to run the script again.
doc_header() {
  local title=$1 script=$2 how=$3 cpu commit
  cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  commit=$(git -C "$root" describe --always --dirty 2>/dev/null || echo "no git checkout")
  echo "<!-- Written by $script, not by hand; regenerate it with: DOCS=1 $how -->"
  echo "# $title"
  echo
  printf 'Written by `%s` on %s (commit %s) on a machine of %s cores (%s);\n' \
    "$script" "$doc_started" "$commit" "$(nproc)" "${cpu:-CPU model unknown}"
  printf 'load average (1, 5, 15 minutes) %s at the start and %s at the end.\n' \
    "$doc_load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
  if [[ -n ${DOCS_NOTE:-} ]]; then echo "$DOCS_NOTE"; fi
  echo "The machine may run other work meanwhile; figures taken side by side in one round"
  echo "(the ratios) are the ones to compare, absolute times move with the load."
}

# doc_write PATH FILE: FILE becomes the document at PATH, whole.
doc_write() {
  local path=$1 file=$2
  cp "$file" "$path.tmp.$$"
  mv "$path.tmp.$$" "$path"
  echo "wrote $path" >&2
}
