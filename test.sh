#!/usr/bin/env bash
# Installs what the tests need, builds, runs the fuzzers and the benchmarks
# briefly, then the whole suite twice: a plain build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer. The Debian package is made
# from the plain build and checked in between, and the Windows programs are
# cross-built and run under Wine beside the plain build's.
# OpenGL tests run on Mesa's software renderer in Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
source scripts/xvfb.sh
ensure_packages "${VIEWER_PACKAGES[@]}" "${TOOL_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

jobs=$(nproc)
export LIBGL_ALWAYS_SOFTWARE=1

passed=0
failed=0
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" || { failed=$((failed + 1)); return 1; }
    local log=$dir/ctest-output.log rc=0
    in_xvfb ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log" || rc=1
    # "N% tests passed, F tests failed out of T"
    local summary
    summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | tail -n 1) || true
    if [ -n "$summary" ]; then
        local f t
        f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
        t=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
        passed=$((passed + t - f))
        failed=$((failed + f))
    else
        failed=$((failed + 1))
    fi
    return $rc
}

status=0
echo "== fuzzing"
fuzz/run.sh || { status=1; failed=$((failed + 1)); }
echo "== benchmarks (smoke)"
bench/run.sh --smoke || { status=1; failed=$((failed + 1)); }
echo "== plain build"
run_suite build -DCMAKE_BUILD_TYPE=Release -DHEADVIEW_TESTS=ON -DHEADVIEW_TOOLS=ON || status=1
echo "== Debian package"
# Made from the plain build, unpacked into a scratch root and run from there.
mkdir -p build
# add_checks LOG WHAT: the "WHAT: N passed, F failed" line of a check script.
add_checks() {
    local counts
    counts=$(sed -nE "s/^$2: ([0-9]+) passed, ([0-9]+) failed\$/\\1 \\2/p" "$1")
    if [ -n "$counts" ]; then
        passed=$((passed + ${counts% *}))
        failed=$((failed + ${counts#* }))
    else
        failed=$((failed + 1))
    fi
}
package_log=build/package-check.log
tests/scripts/check_package.sh build 2>&1 | tee "$package_log" || status=1
add_checks "$package_log" "Debian package"
echo "== Windows (cross build, run under Wine)"
# The libraries' build is kept in build/windows-deps between runs.
windows_log=build/windows-check.log
tests/scripts/check_windows.sh build 2>&1 | tee "$windows_log" || status=1
add_checks "$windows_log" Windows
windows_time=$(sed -nE 's/^Windows stage: //p' "$windows_log")
echo "== sanitizer build"
# Full unwinding names the system GL libraries in leak stacks, so that the
# suppressions can tell their leaks from ours. It deadlocks with llvmpipe: the
# unwinder allocates under its lock when it first reads the unwind tables of
# llvmpipe's JIT code, and the sanitizer unwinds again inside that allocation.
# So this suite draws with softpipe, which interprets.
GALLIUM_DRIVER=softpipe DRAW_USE_LLVM=0 \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEADVIEW_SANITIZE=ON -DHEADVIEW_TESTS=ON -DHEADVIEW_TOOLS=ON || status=1
# Both suites and the package checks together, and the fuzzing and benchmark
# runs as one check each.
echo "Windows stage (cross build and Wine runs): ${windows_time:-not finished}"
echo "all suites: $passed passed, $failed failed"
exit $status
