#!/usr/bin/env bash
# Builds everything and runs every test: a normal build, then the sanitizer build for the
# labelled suites, then the fuzz corpus replays and a short fuzz run, all built with clang.
# A test function that skips (a missing tool, say) is listed at the end; under CI (CI=true)
# any skip fails the run, so that no suite can go missing silently. Every test runs in a home of
# its own (see cmake/QvlTesting.cmake); at the end the client's settings and data folders under the
# real home are compared with how they were before the run, and under CI a change fails the run.
# The wall time of each phase is printed at the end, also when a phase fails.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software

skipped=$(mktemp)
user_before=$(mktemp)
user_after=$(mktemp)
cpu_file=$(mktemp)
bash scripts/user-files.sh >"$user_before"

# cpu_now sets cpu to the seconds of processor time (user and system) of every finished child
# process so far; times runs in this shell, since a subshell would count only its own children.
cpu_now() {
    times >"$cpu_file"
    cpu=$(awk 'END { s = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }' "$cpu_file")
}
phases=()
phase_start=$SECONDS
phase_cpu=0
# Ends the phase that is running, under the name $1: its wall time, and the processor time of its
# commands (on a busy machine the wall time grows, the processor time much less).
phase_done() {
    local wall=$((SECONDS - phase_start)) cpu
    cpu_now
    phases+=("$(printf '%-16s %3d:%02d  %4d:%02d' "$1" $((wall / 60)) $((wall % 60)) \
        $(((cpu - phase_cpu) / 60)) $(((cpu - phase_cpu) % 60)))")
    phase_start=$SECONDS
    phase_cpu=$cpu
}
report_phases() {
    local cpu
    cpu_now
    echo
    echo "Time per phase (minutes:seconds):"
    printf '  %-16s %6s  %7s\n' phase wall cpu
    printf '  %s\n' "${phases[@]}"
    printf '  %-16s %3d:%02d  %4d:%02d\n' total $((SECONDS / 60)) $((SECONDS % 60)) $((cpu / 60)) $((cpu % 60))
}
# No test may have written into the client's folders under the real home; checked also after a
# failed phase.
check_user_files() {
    bash scripts/user-files.sh >"$user_after"
    if ! cmp -s "$user_before" "$user_after"; then
        echo
        echo "The client's folders under the real home changed during the run:"
        diff "$user_before" "$user_after" | grep '^[<>]' | sed 's/^/  /' || true
        if [ "${CI:-}" = "true" ]; then
            echo "Under CI a test that touches the real home fails the run."
            return 1
        fi
    fi
}
finish() {
    local status=$?
    check_user_files || status=1
    report_phases
    rm -f "$skipped" "$user_before" "$user_after" "$cpu_file"
    exit "$status"
}
trap finish EXIT

bash scripts/install-deps.sh --tests
phase_done install

# The sanitizers' reports (a leak, above all) name their frames through llvm-symbolizer; without it
# a suppression by function name would not match and a suite would fail on Qt's own allocations.
# Checked before any build, so that a missing one stops the run before its long sanitizer phase.
symbolizer=${ASAN_SYMBOLIZER_PATH:-}
if [ -z "$symbolizer" ] || [ ! -x "$symbolizer" ]; then
    symbolizer=$(PATH=$PATH:/usr/lib/llvm-14/bin command -v llvm-symbolizer llvm-symbolizer-14 | head -n 1 || true)
fi
if [ -z "$symbolizer" ] || ! "$symbolizer" --version >/dev/null 2>&1; then
    echo "llvm-symbolizer not found: install llvm-14" >&2
    exit 1
fi
export ASAN_SYMBOLIZER_PATH=$symbolizer

jobs=$(nproc)
# Suites spend much of their time waiting on sockets, timers and child processes: on a small machine
# four run at once.
test_jobs=$((jobs < 4 ? 4 : jobs))

# ctest in build directory $1 (further arguments pass through); the QtTest "SKIP" lines of its
# suites are collected from ctest's JUnit report.
run_ctest() {
    local dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure -j "$test_jobs" --output-junit ctest-junit.xml "$@")
    python3 - "$dir/ctest-junit.xml" "$dir" >>"$skipped" <<'PY'
import sys
import xml.etree.ElementTree as ET
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    for line in (case.findtext("system-out") or "").splitlines():
        if line.startswith("SKIP"):
            print("%s/%s: %s" % (sys.argv[2], case.get("name"), line.split(":", 1)[1].strip()))
PY
}

# Every build uses the compiler and flags of scripts/build-flags.sh; the normal build goes through
# scripts/build.sh, as scripts/run.sh's does, so that it builds on what a run built. Under CI a
# warning in the project's own code fails the build (the Qt headers are system headers).
source scripts/build-flags.sh
werror=()
[ "${CI:-}" = "true" ] && werror=(-DQVL_WERROR=ON)
QVL_BUILD_DIR=build bash scripts/build.sh -DQVL_BENCHMARKS=ON "${werror[@]}"
phase_done "normal build"
run_ctest build
phase_done "normal tests"

# Sanitizer build: every suite labelled "sanitize" runs again under ASan and UBSan; only those
# suites and what they need are built.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVL_SANITIZE=ON "${qvl_clang_lld[@]}" "${werror[@]}" \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build build-asan --target sanitize_tests
phase_done "sanitizer build"
run_ctest build-asan -L sanitize
phase_done "sanitizer tests"

# libFuzzer targets with a bounded run each.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVL_FUZZ=ON "${qvl_clang_lld[@]}" "${werror[@]}"
cmake --build build-fuzz --target fuzzers
phase_done "fuzz build"
run_ctest build-fuzz -L '^fuzz$'
phase_done "fuzz runs"

if [ -s "$skipped" ]; then
    echo
    echo "Skipped checks:"
    sed 's/^/  /' "$skipped"
    if [ "${CI:-}" = "true" ]; then
        echo "Under CI a skipped check fails the run."
        exit 1
    fi
fi
