#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Exits non-zero on a failure.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVANE_SANITIZE=ON \
      -DHALVANE_TESTS=ON -DHALVANE_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$(tools/build-jobs.sh)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
