#!/usr/bin/env bash
# Runs every validation case of the test build and writes docs/validation.md
# from their rows (the report does it when every case has run). Build the test
# configuration first (./test.sh); extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/test
cmake --build "$build" --parallel "$(tools/build-jobs.sh)"
cd "$build"
HALVANE_VALIDATION_UPDATE=1 ctest -L validation --parallel "$(nproc)" --timeout 600 --output-on-failure "$@"
