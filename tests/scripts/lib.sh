# shellcheck shell=bash
# Sourced by the shell tests: named checks and their closing count, the
# project's version, a small mesh, and the checks of an installed tree.

source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
checks_passed=0
checks_failed=0

# check NAME COMMAND...: runs the command; its output is shown only when it fails.
check() {
    local name=$1 out
    shift
    if out=$("$@" 2>&1); then
        checks_passed=$((checks_passed + 1))
        echo "ok    $name"
    else
        checks_failed=$((checks_failed + 1))
        echo "FAIL  $name"
        [ -z "$out" ] || sed 's/^/      /' <<<"$out"
    fi
}

# The closing line, "WHAT: N passed, F failed" (test.sh adds it up); status 1
# when any check failed.
finish_checks() {
    echo "$1: $checks_passed passed, $checks_failed failed"
    [ "$checks_failed" -eq 0 ]
}

# The one place the version is set: the project line of CMakeLists.txt.
project_version() {
    sed -nE 's/^project\(headview VERSION ([0-9.]+).*/\1/p' "$source_root/CMakeLists.txt"
}

# A cube of six quads and no materials: 8 vertices, 12 faces once triangulated.
write_cube_obj() {
    cat >"$1" <<'OBJ'
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
f 1 4 3 2
f 5 6 7 8
f 1 2 6 5
f 2 3 7 6
f 3 4 8 7
f 4 1 5 8
OBJ
}

# holds TEXT FILE: the file holds the text (a fixed string).
holds() {
    grep -qF -- "$1" "$2" || { echo "no '$1' in:"; cat "$2"; return 1; }
}

answers_help() {
    local out
    out=$("$1" --help) || { echo "exit status $?"; return 1; }
    grep -qi '^usage: ' <<<"$out" || { echo "no usage line in: $out"; return 1; }
}

prints_version() {
    local out want
    want="$(basename "$1") $(project_version)"
    out=$("$1" --version) || { echo "exit status $?"; return 1; }
    [ "$out" = "$want" ] || { echo "printed '$out', not '$want'"; return 1; }
}

# man renders the page with its warnings on and says nothing on standard error.
renders_page() {
    local err
    err=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null) || { echo "man failed: $err"; return 1; }
    [ -z "$err" ] || { echo "$err"; return 1; }
    MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q '^NAME' || { echo "no NAME section"; return 1; }
}

converts_cube() {
    local convert=$1 info=$2 work=$3
    write_cube_obj "$work/cube.obj"
    "$convert" "$work/cube.obj" "$work/cube" >"$work/convert.out" || { echo "arg-convert: $?"; return 1; }
    holds "cube/head7.arg: 12 faces, 8 vertices" "$work/convert.out"
    "$info" "$work/cube" >"$work/info.out" || { echo "arg-info: $?"; cat "$work/info.out"; return 1; }
    holds "verdict: the folder displays completely" "$work/info.out"
}

makes_demo() {
    "$1" "$2" || return 1
    local name
    for name in head7.arg 3ds_tez{1..7}.tga; do
        [ -s "$2/$name" ] || { echo "no $name"; return 1; }
    done
}

# A shot of the demo head: the size asked for, and more than the blue background.
shoots_demo() {
    local shot=$1 folder=$2 png=$3 size colours
    "$shot" "$folder" "$png" --size 320x256 --yaw 10 || { echo "headview-shot: $?"; return 1; }
    size=$(identify -format '%wx%h' "$png") || return 1
    [ "$size" = 320x256 ] || { echo "size $size"; return 1; }
    colours=$(convert "$png" -format '%k' info:)
    [ "$colours" -gt 100 ] || { echo "only $colours colours"; return 1; }
}

# The viewer opens its window in a server of its own (so that no other window
# takes the key), prints nothing on standard output for the demo head (no
# "bad tga") and ends with Esc, status 0.
viewer_ends_with_escape() {
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        cd "$2"
        timeout 60 "$1" >"$3" & pid=$!
        win=$(timeout 60 xdotool search --sync --onlyvisible --name . | head -n 1)
        [ -n "$win" ] || { echo "no window"; kill $pid; exit 1; }
        xdotool mousemove 640 512 key Escape
        wait $pid
        status=$?
        [ $status -eq 0 ] || { echo "exit status $status"; exit 1; }
    ' _ "$1" "$2" "$3.out" || return 1
    [ ! -s "$3.out" ] || { echo "printed:"; cat "$3.out"; return 1; }
}

# Every installed program and page under PREFIX, run from there.
check_installed_tree() {
    local prefix=$1 work program
    work=$(mktemp -d)
    local tools=(arg-convert arg-export arg-info headview-shot make-demo-head)
    for program in headview "${tools[@]}"; do
        check "$program is installed" test -x "$prefix/bin/$program"
        check "$program's manual page renders" renders_page "$prefix/share/man/man1/$program.1.gz"
    done
    for program in "${tools[@]}"; do
        check "$program --help" answers_help "$prefix/bin/$program"
        check "$program --version" prints_version "$prefix/bin/$program"
    done
    for program in README.md copyright docs/demo-head.png docs/own-head.png docs/web-page.png; do
        check "share/doc/headview/$program is installed" test -s "$prefix/share/doc/headview/$program"
    done
    check "the copyright file holds the MIT licence" grep -q "MIT License" "$prefix/share/doc/headview/copyright"
    check "make-demo-head writes the demo folder" makes_demo "$prefix/bin/make-demo-head" "$work/demo"
    check "arg-convert converts a mesh that arg-info passes" \
        converts_cube "$prefix/bin/arg-convert" "$prefix/bin/arg-info" "$work"
    check "headview-shot renders the demo head" shoots_demo "$prefix/bin/headview-shot" "$work/demo" "$work/shot.png"
    check "headview shows the demo head and ends with Esc" \
        viewer_ends_with_escape "$prefix/bin/headview" "$work/demo" "$work/viewer"
    rm -rf "$work"
}
