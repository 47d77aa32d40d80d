#!/bin/sh
# Fuzzes the T-spline reader with libFuzzer (clang-14), seeded from the test
# fixture writer. Usage: tools/fuzz_tspline.sh <work folder> [libFuzzer options]
# e.g. tools/fuzz_tspline.sh /tmp/fuzz -max_total_time=3600 -rss_limit_mb=4096
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
shift
mkdir -p "$work/corpus"
sources="$root/src/aircraft/tspline.cpp $root/src/common/text.cpp $root/src/common/errors.cpp $root/src/common/pcg64.cpp"
flags="-std=c++20 -O1 -g -I$root/src -I$root/tests"
clang++-14 $flags -DHALVANE_FUZZ_SEEDS -o "$work/write_seeds" "$root/tests/aircraft/fuzz/fuzz_tspline.cpp" $sources
"$work/write_seeds" "$work/corpus"
clang++-14 $flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -o "$work/fuzz_tspline" "$root/tests/aircraft/fuzz/fuzz_tspline.cpp" $sources
cd "$work"
exec ./fuzz_tspline corpus "$@"
