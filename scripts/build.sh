#!/usr/bin/env bash
# Configures and builds into build/ (extra CMake arguments pass through).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QVL_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja "$@"
cmake --build "$dir"
