#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time; fails on any crash, leak, time-out, memory excess or
# sanitizer report. Called by test.sh.
#   FUZZ_SECONDS=60 fuzz/run.sh      # seconds per target
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh
source scripts/xvfb.sh
ensure_packages "${VIEWER_PACKAGES[@]}" "${TOOL_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
seconds=${FUZZ_SECONDS:-60}
dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=$(nproc)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHEADVIEW_SANITIZE=ON -DHEADVIEW_FUZZ=ON -DHEADVIEW_TESTS=OFF -DHEADVIEW_TOOLS=ON >/dev/null
if ! cmake --build "$dir" -j "$jobs" --target fuzz_model_load fuzz_tga_loader fuzz_convert_import fuzz_png_decode make_fuzz_seeds \
        >"$dir/build.log" 2>&1; then
    cat "$dir/build.log"
    echo "fuzz: the fuzz targets do not build"
    exit 1
fi

# Seeds: fixtures built in code, the broken-file corpus, every regression
# found so far and the demo folder.
seeds=$dir/seeds
rm -rf "$seeds"
"$dir/fuzz/make_fuzz_seeds" "$seeds"
cmake --build "$dir" -j "$jobs" --target make-demo-head >/dev/null
demo=$seeds/demo
"$dir/bin/make-demo-head" "$demo" >/dev/null
cp "$demo"/*.arg "$seeds/model/"
cp "$demo"/*.tga "$seeds/tga/"

# Limits. The model reader refuses any table over kMaxTableBytes (256 MiB)
# and all tables of one load over kMaxModelBytes (512 MiB), so:
# - no single allocation may pass 300 MB: one table at the ceiling plus the
#   array's bookkeeping stays below it, and anything larger means a count
#   slipped past its check;
# - the whole process may hold 800 MB: an accepted file can fill the 512 MiB
#   budget (several tables nested in each other), plus AddressSanitizer's
#   shadow of it (1/8) and the fuzzer's own memory. The worst such file
#   peaks near 600 MB.
# - no input may take 30 s: the slowest legitimate one (the whole budget as
#   records read past the end of the file) takes about 1 s.
# Inputs stay within 64 KiB: enough for every section and a 128 by 128 image,
# and a large demo file seeds the search with its first 64 KiB.
limits=(-malloc_limit_mb=300 -rss_limit_mb=800 -timeout=30 -max_len=65536
        -max_total_time="$seconds" -print_final_stats=1)
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LIBGL_ALWAYS_SOFTWARE=1

status=0
run_fuzzer() {
    local target=$1 kind=$2
    shift 2
    local corpus=$dir/corpus/$kind artifacts=$dir/artifacts/$kind failed=0
    mkdir -p "$corpus" "$artifacts"
    rm -f "$artifacts"/*
    local sources=("$seeds/$kind")
    [ -d "$root/tests/data/broken/$kind" ] && sources+=("$root/tests/data/broken/$kind")
    [ -d "$root/fuzz/regressions/$kind" ] && sources+=("$root/fuzz/regressions/$kind")
    echo "== fuzz: $target for ${seconds}s"
    "$@" "$dir/fuzz/$target" "${limits[@]}" -artifact_prefix="$artifacts/" \
        "$corpus" "${sources[@]}" >"$dir/$target.log" 2>&1 || failed=1
    grep -E '^(stat::|Done )' "$dir/$target.log" || true
    [ -z "$(ls -A "$artifacts")" ] || failed=1
    if [ $failed -ne 0 ]; then
        status=1
        tail -n 40 "$dir/$target.log"
        echo "fuzz: $target FAILED; whole log: $dir/$target.log"
        echo "fuzz: copy each input below into fuzz/regressions/$kind/ (CTest replays them):"
        ls "$artifacts"
    fi
}

run_fuzzer fuzz_model_load model
# The importer (the system's, uninstrumented) may ask for more than the
# allocation limit while it parses a lying count: that request fails as an
# allocation, which it reports as a failed import; and its own leaks on
# broken files are suppressed as in the test suite.
run_fuzzer fuzz_convert_import mesh env ASAN_OPTIONS="$ASAN_OPTIONS:allocator_may_return_null=1" \
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"

run_fuzzer fuzz_png_decode png

# The TGA loader needs an OpenGL context: an X server of its own when none is set.
if [ -n "${DISPLAY:-}" ]; then
    run_fuzzer fuzz_tga_loader tga
else
    run_fuzzer fuzz_tga_loader tga in_xvfb
fi
exit $status
