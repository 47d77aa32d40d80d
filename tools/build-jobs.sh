#!/usr/bin/env bash
# Prints how many compilations may run at once: one per processor, but no more
# than the available memory allows (about 1.5 GiB for each optimised and
# sanitised C++ compilation of the heavier files).
set -euo pipefail
cores=$(nproc)
avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$(( avail_kb / (1536 * 1024) ))
jobs=$cores
if [ "$by_memory" -lt "$jobs" ]; then jobs=$by_memory; fi
if [ "$jobs" -lt 1 ]; then jobs=1; fi
echo "$jobs"
