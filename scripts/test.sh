#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then the sanitizer build for the
# labelled suites, then the fuzz corpus replays and a short fuzz run when clang is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software

QVL_BUILD_DIR=build bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVL_BENCHMARKS=ON
(cd build && ctest --output-on-failure -j "$jobs")

# Sanitizer build: every suite labelled "sanitize" runs again under ASan and UBSan.
QVL_BUILD_DIR=build-asan bash scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DQVL_SANITIZE=ON
(cd build-asan && ctest --output-on-failure -j "$jobs" -L sanitize)

# libFuzzer targets with a bounded run each.
if command -v clang++ >/dev/null; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVL_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    cmake --build build-fuzz --target fuzzers
    (cd build-fuzz && ctest --output-on-failure -j "$jobs" -L '^fuzz$')
fi
