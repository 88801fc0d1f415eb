#!/usr/bin/env bash
# ./run.sh as a user without a display runs it, on the programs of a build
# (HEADVIEW_PROGRAMS, so nothing is built again) with a scratch folder as its
# build folder: a model folder, a mesh (converted once, again when the options
# change), and arguments it cannot show. Each group of cases runs apart, so
# that ctest can run the groups side by side.
#   tests/scripts/run_sh_test.sh BUILD-DIR folder|mesh|refused
set -uo pipefail
source "$(dirname "$0")/lib.sh"
bin=$(cd "$1/bin" && pwd)
group=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/make-demo-head" "$work/demo"
write_cube_obj "$work/cube.obj"
echo "not a mesh" >"$work/notes.txt"

# run_case ARGUMENTS STATUS PRINTED NOT-PRINTED: run.sh in the scratch folder;
# its exit status, a text its output holds and a text it must not print. A
# shown model leaves a contact sheet of five poses; a refused argument gets
# one line on standard error.
run_case() {
    local args status=0
    read -ra args <<<"$1"
    rm -f "$work/headview-poses.png"
    (cd "$work" && env -u DISPLAY HEADVIEW_PROGRAMS="$bin" HEADVIEW_BUILD_DIR="$work/build" \
        "$source_root/run.sh" "${args[@]}") >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq "$2" ] || { echo "exit status $status, not $2"; cat "$work/out" "$work/err"; return 1; }
    cat "$work/out" "$work/err" >"$work/all"
    [ -z "$3" ] || holds "$3" "$work/all" || return 1
    if [ -n "$4" ] && grep -qF -- "$4" "$work/out"; then
        echo "printed '$4':"; cat "$work/out"; return 1
    fi
    if [ "$2" -eq 0 ]; then
        holds "The viewer ended with exit status 0." "$work/out" &&
            holds "Contact sheet of the poses: $work/build/headview-poses.png" "$work/out" || return 1
        local sheet=$work/build/headview-poses.png width centre
        width=$(identify -format '%w' "$sheet") || return 1
        [ "$width" -eq $((5 * 308)) ] || { echo "contact sheet $width pixels wide"; return 1; }
        # The middle of the first pose shows the model, not the blue background.
        centre=$(convert "$sheet" -format '%[pixel:p{154,169}]' info:) || return 1
        [ "$centre" != "srgba(0,0,255,1)" ] || { echo "the first pose shows only the background"; return 1; }
    else
        [ "$(wc -l <"$work/err")" -eq 1 ] || { echo "standard error:"; cat "$work/err"; return 1; }
    fi
}

# Group | name | arguments | status | a text it prints | a text it must not print
cases=(
    "folder|a model folder|demo|0|running the viewer in Xvfb, in $work/demo.|Converting"
    "mesh|a mesh, converted|cube.obj|0|build/models/cube/head7.arg: 12 faces, 8 vertices|"
    "mesh|the same mesh, not newer than its folder|cube.obj|0||Converting"
    "mesh|the same mesh with other options|cube.obj --no-centre|0|Converting $work/cube.obj into $work/build/models/cube.|"
    "refused|a path that is not there|nothing-here|2|run.sh: nothing-here: neither a model folder nor a model file|"
    "refused|a file the converter does not read|notes.txt|2|arg-convert: $work/notes.txt: cannot import|"
    "refused|a folder with an option|demo --no-centre|2|run.sh: a model folder takes no options: demo --no-centre|"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r case_group name args status printed absent <<<"$entry"
    [ "$case_group" = "$group" ] || continue
    check "run.sh: $name" run_case "$args" "$status" "$printed" "$absent"
done
[ $((checks_passed + checks_failed)) -gt 0 ] || { echo "no cases in group '$group'"; exit 2; }
finish_checks "run.sh, $group"
