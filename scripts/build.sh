#!/usr/bin/env bash
# Configures and builds into build/ with the compiler and flags of scripts/build-flags.sh (extra
# CMake arguments pass through). scripts/run.sh and scripts/test.sh both build here with the same
# cache values, so the tests build on what a run built and a run after the tests builds nothing.
# QVL_BUILD_TARGETS names the targets to build (space-separated; what they are made from is built
# with them); without it everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-flags.sh
dir=${QVL_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja "${qvl_clang_lld[@]}" "${qvl_release[@]}" "$@"
targets=()
for t in ${QVL_BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$dir" "${targets[@]}"
