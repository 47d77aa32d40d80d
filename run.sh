#!/usr/bin/env bash
# Installs what is missing, builds the application (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_TESTS=OFF -DHALVANE_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(tools/build-jobs.sh)" --target halvane
exec "$build/bin/halvane" "$@"
