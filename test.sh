#!/usr/bin/env bash
# Installs what the tests need, builds and runs the whole suite in a plain
# build first, so that the first answer comes soon; then makes the Debian
# package from the plain build and checks it, runs the fuzzers and the
# benchmarks briefly, cross-builds the Windows programs and runs them under
# Wine beside the plain build's, and last runs the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
# OpenGL tests run on Mesa's software renderer in Xvfb.
#   ./test.sh                               every stage
#   ./test.sh --stage plain --stage fuzz    only the stages named
#   ./test.sh --help                        the stages
set -euo pipefail
cd "$(dirname "$0")"

# The stages in the order they run, whatever order --stage names them in.
stages=(plain package blender web fuzz bench windows sanitizers)
usage() {
    cat <<'EOF'
Usage: ./test.sh [--stage NAME]...

Without --stage every stage runs, in this order:
  plain       the whole suite in a plain build (build/)
  package     the Debian package made from the plain build, checked and run
  blender     the plain build's exports read by other clients: the glTF
              validator (npm, installed into build/npm) and Blender, headless
  web         the browser page built to WebAssembly (build/web/headview.html)
              and its tests in headless Chromium and in Firefox ESR
  fuzz        the fuzzers, briefly (build-fuzz/)
  bench       each benchmark once, briefly (build-bench/)
  windows     the Windows programs cross-built and run under Wine beside the
              plain build's
  sanitizers  the whole suite under AddressSanitizer and
              UndefinedBehaviorSanitizer (build-sanitize/)

--stage NAME runs only the stages named (repeat it for more), still in that
order. package, blender, web and windows need the plain build: without the plain stage,
they build it (without running its tests).
The last line counts the tests and checks: "all suites: N passed, F failed".
EOF
}
declare -A chosen=()
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help)
        usage
        exit 0
        ;;
    --stage | --stage=*)
        if [ "$1" = --stage ]; then
            [ $# -ge 2 ] || { echo "test.sh: --stage needs a stage's name" >&2; usage >&2; exit 2; }
            name=$2
            shift
        else
            name=${1#--stage=}
        fi
        known=0
        for stage in "${stages[@]}"; do [ "$stage" = "$name" ] && known=1; done
        [ $known = 1 ] || { echo "test.sh: no stage '$name'" >&2; usage >&2; exit 2; }
        chosen[$name]=1
        ;;
    *)
        echo "test.sh: unknown argument '$1'" >&2
        usage >&2
        exit 2
        ;;
    esac
    shift
done
if [ ${#chosen[@]} -eq 0 ]; then
    for stage in "${stages[@]}"; do chosen[$stage]=1; done
fi
runs() { [ -n "${chosen[$1]:-}" ]; }

source scripts/packages.sh
source scripts/xvfb.sh
ensure_packages "${VIEWER_PACKAGES[@]}" "${TOOL_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
    "${WEB_PACKAGES[@]}"
ensure_npm

jobs=${HEADVIEW_JOBS:-$(nproc)}  # as check_windows.sh reads it
export LIBGL_ALWAYS_SOFTWARE=1

passed=0
failed=0
plain_flags=(-DCMAKE_BUILD_TYPE=Release -DHEADVIEW_TESTS=ON -DHEADVIEW_TOOLS=ON)
# build_suite DIR FLAGS...: configures and builds; a failed build counts once.
build_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" || { failed=$((failed + 1)); return 1; }
}
run_suite() {
    local dir=$1
    build_suite "$@" || return 1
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
# The package and the Windows checks run the plain build's programs: built
# here once when the plain stage does not run.
plain_built=no
need_plain_build() {
    if [ $plain_built = no ]; then
        echo "== plain build (its programs, for the package and Windows checks; its tests are the plain stage)"
        if build_suite build "${plain_flags[@]}"; then plain_built=yes; else plain_built=failed; fi
    fi
    [ $plain_built = yes ]
}

status=0
if runs plain; then
    echo "== plain build"
    run_suite build "${plain_flags[@]}" && plain_built=yes || { status=1; plain_built=failed; }
fi
if runs package; then
    need_plain_build || status=1
    echo "== Debian package"
    # Made from the plain build, unpacked into a scratch root and run from there.
    mkdir -p build
    package_log=build/package-check.log
    tests/scripts/check_package.sh build 2>&1 | tee "$package_log" || status=1
    add_checks "$package_log" "Debian package"
fi
if runs blender; then
    need_plain_build || status=1
    echo "== exports in Blender and the glTF validator"
    mkdir -p build
    blender_log=build/blender-check.log
    tests/scripts/check_blender.sh build 2>&1 | tee "$blender_log" || status=1
    add_checks "$blender_log" Blender
fi
if runs web; then
    need_plain_build || status=1
    echo "== the browser page (WebAssembly, in headless Chromium and in Firefox ESR)"
    mkdir -p build
    web_log=build/web-check.log
    tests/scripts/check_web.sh build 2>&1 | tee "$web_log" || status=1
    add_checks "$web_log" Web
    web_time=$(sed -nE 's/^Web stage: //p' "$web_log")
fi
if runs fuzz; then
    echo "== fuzzing"
    fuzz/run.sh || { status=1; failed=$((failed + 1)); }
fi
if runs bench; then
    echo "== benchmarks (smoke)"
    bench/run.sh --smoke || { status=1; failed=$((failed + 1)); }
fi
if runs windows; then
    need_plain_build || status=1
    echo "== Windows (cross build, run under Wine)"
    # The libraries' build is kept in build/windows-deps between runs.
    mkdir -p build
    windows_log=build/windows-check.log
    tests/scripts/check_windows.sh build 2>&1 | tee "$windows_log" || status=1
    add_checks "$windows_log" Windows
    windows_time=$(sed -nE 's/^Windows stage: //p' "$windows_log")
fi
if runs sanitizers; then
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
fi
# Both suites and the package checks together, and the fuzzing and benchmark
# runs as one check each.
if runs web; then
    echo "Web stage (WebAssembly build and browser runs): ${web_time:-not finished}"
fi
if runs windows; then
    echo "Windows stage (cross build and Wine runs): ${windows_time:-not finished}"
fi
echo "all suites: $passed passed, $failed failed"
exit $status
