#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then the sanitizer build for the
# labelled suites, then the fuzz corpus replays and a short fuzz run when clang is present.
# A test function that skips (a missing tool, say) is listed at the end; under CI (CI=true)
# any skip fails the run, so that no suite can go missing silently.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software

skipped=$(mktemp)
trap 'rm -f "$skipped"' EXIT

# ctest in build directory $1 (further arguments pass through); the QtTest "SKIP" lines of its
# suites are collected from ctest's JUnit report.
run_ctest() {
    local dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --output-junit ctest-junit.xml "$@")
    python3 - "$dir/ctest-junit.xml" "$dir" >>"$skipped" <<'PY'
import sys
import xml.etree.ElementTree as ET
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    for line in (case.findtext("system-out") or "").splitlines():
        if line.startswith("SKIP"):
            print("%s/%s: %s" % (sys.argv[2], case.get("name"), line.split(":", 1)[1].strip()))
PY
}

QVL_BUILD_DIR=build bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVL_BENCHMARKS=ON
run_ctest build

# Sanitizer build: every suite labelled "sanitize" runs again under ASan and UBSan.
QVL_BUILD_DIR=build-asan bash scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DQVL_SANITIZE=ON
run_ctest build-asan -L sanitize

# libFuzzer targets with a bounded run each.
if command -v clang++ >/dev/null; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVL_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    cmake --build build-fuzz --target fuzzers
    run_ctest build-fuzz -L '^fuzz$'
elif [ "${CI:-}" = "true" ]; then
    echo "build-fuzz: SKIP: clang++ is not installed, the fuzz targets did not run" >>"$skipped"
fi

if [ -s "$skipped" ]; then
    echo
    echo "Skipped checks:"
    sed 's/^/  /' "$skipped"
    if [ "${CI:-}" = "true" ]; then
        echo "Under CI a skipped check fails the run."
        exit 1
    fi
fi
