#!/usr/bin/env bash
# Configures and builds into build/ (extra CMake arguments pass through). QVL_BUILD_TARGETS names
# the targets to build (space-separated; what they are made from is built with them); without it
# everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QVL_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja "$@"
targets=()
for t in ${QVL_BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$dir" "${targets[@]}"
