#!/usr/bin/env bash
# Runs a benchmark program once at its smallest size: for every benchmark it
# registers, the instance with the smallest arguments, one iteration (unless
# the benchmark fixes its own count), with HALVANE_BENCH_SMOKE set so that a
# benchmark of one large size runs a small one (bench/bench_run.h). Fails when
# the program fails or crashes, so that CI notices a benchmark that no longer
# runs to the end.
#   tools/bench-smoke.sh <benchmark program> [extra benchmark flags...]
set -euo pipefail
program=$1
shift

names=$("$program" --benchmark_list_tests=true)
if [ -z "$names" ]; then
  echo "$program registers no benchmark" >&2
  exit 1
fi

# A benchmark's family is its name without the numeric arguments; within a
# family the instance whose arguments sort first is the smallest size.
pick=$(printf '%s\n' "$names" | awk -F/ '
  { family = ""; key = ""
    for (i = 1; i <= NF; ++i) {
      v = $i; sub(/^[a-z_]+:/, "", v)
      if (i > 1 && v ~ /^-?[0-9]+([.][0-9]*)?$/) key = key sprintf("%024.6f/", v + 1e12)
      else family = family "/" $i
    }
    if (!(family in best)) { order[++n] = family; best[family] = $0; bestkey[family] = key }
    else if (key < bestkey[family]) { best[family] = $0; bestkey[family] = key } }
  END { for (k = 1; k <= n; ++k) print best[order[k]] }')

# Names hold regular-expression characters ('/', ':', '.'); quote them.
filter=$(printf '%s\n' "$pick" | sed -e 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
export HALVANE_BENCH_SMOKE=1
exec "$program" "--benchmark_filter=^($filter)\$" --benchmark_min_time=0.000001 --benchmark_repetitions=1 "$@"
