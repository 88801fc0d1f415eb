#!/usr/bin/env bash
# The browser page: its converter's libraries built from Debian's sources
# (scripts/web-deps.sh, cached in BUILD-DIR/web-deps), the page built to
# WebAssembly with Debian's emscripten into BUILD-DIR/web-build, written as
# the one file BUILD-DIR/web/headview.html, and its tests (the plain build's cli_web_app_test) run against it in
# headless Chromium and in Firefox ESR on the X display, each a check of its own.
#   tests/scripts/check_web.sh BUILD-DIR      (test.sh's web stage)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$source_root/scripts/xvfb.sh"
build=$(cd "$1" && pwd)
jobs=${HEADVIEW_JOBS:-$(nproc)}
started=$SECONDS

build_deps() {
    HEADVIEW_JOBS=$jobs "$source_root/scripts/web-deps.sh" "$build/web-deps/prefix" >"$build/web-deps.log" 2>&1 ||
        { tail -n 40 "$build/web-deps.log"; return 1; }
}
check "the converter's libraries build for the page" build_deps
echo "the page's libraries: ready in $((SECONDS - started)) s"

build_page() {
    emcmake cmake -S "$source_root" -B "$build/web-build" -DCMAKE_BUILD_TYPE=Release -DHEADVIEW_WEB=ON \
        "-DHEADVIEW_WEB_DEPS=$build/web-deps/prefix" "-DHEADVIEW_WEB_OUTPUT=$build/web/headview.html" >/dev/null &&
        cmake --build "$build/web-build" -j "$jobs" >/dev/null && [ -s "$build/web/headview.html" ]
}
check "the web build writes web/headview.html" build_page
echo "the page: $(stat -c %s "$build/web/headview.html" 2>/dev/null || echo 0) bytes, built in $((SECONDS - started)) s"

tests=$build/tests/cli/cli_web_app_test
suite=
while IFS= read -r line; do
    case $line in
    [!\ ]*) suite=${line%% *} ;;
    \ \ *)
        name=${line#  }
        name=${name%% *}
        check "$suite$name" env LIBGL_ALWAYS_SOFTWARE=1 bash -c 'source "$1"; in_xvfb "$2" --gtest_filter="$3"' _ \
            "$source_root/scripts/xvfb.sh" "$tests" "$suite$name"
        ;;
    esac
done < <("$tests" --gtest_list_tests)
echo "Web stage: $((SECONDS - started)) s"
finish_checks Web
