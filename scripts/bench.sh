#!/usr/bin/env bash
# The benchmark table as the README shows it: the current commit cloned into a
# temporary directory, built there as scripts/build.sh builds (Release with
# debug info, nothing reused from build/), and bench_table run under a virtual
# X server. Uncommitted changes are not measured.
#
#   scripts/bench.sh [ROWS] [bench_table options]
#   scripts/bench.sh                            every row, as a console table
#   scripts/bench.sh --markdown                 every row, as the README's Markdown table
#   scripts/bench.sh paint,startup --pairs 15   some rows, more pairs
#
# The build's output goes to stderr, so stdout holds the table alone. Run it on
# a quiet machine: the ratios are robust to load, the times are not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=()
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    rows=(--rows "$1")
    shift
fi
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "bench.sh: uncommitted changes are left out; measuring $(git -C "$root" rev-parse --short HEAD)" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
git init --quiet "$work/src"
git -C "$work/src" fetch --quiet "$root" HEAD
git -C "$work/src" -c advice.detachedHead=false checkout --quiet FETCH_HEAD
echo "bench.sh: building $(git -C "$work/src" log -1 --format='%h %cd' --date=short) in $work" >&2
"$work/src/scripts/build.sh" >&2

cd "$work"
echo "Commit $(git -C "$work/src" rev-parse --short HEAD), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$work/src/scripts/xvfb-exec.sh" "$work/src/build/bench/bench_table" "${rows[@]}" --dir "$work/data" "$@"
