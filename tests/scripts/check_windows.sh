#!/usr/bin/env bash
# Cross-builds the viewer and the tools for Windows (scripts/windows-deps.sh,
# cmake/mingw-w64-x86_64.cmake), packages them, and runs them under Wine in
# Xvfb beside the Linux build's own programs: the same frames, files and
# reports, byte for byte.
#   tests/scripts/check_windows.sh LINUX-BUILD-DIR      (test.sh runs it)
# Leaves build/windows (the build), build/package/headview-VERSION-win64.zip
# and the installer beside it, and build/wine (the Wine prefix, made anew).
set -uo pipefail
# Everything on one X server: Wine's first process must find the display,
# or its desktop stays 1024 by 768.
if [ -z "${HEADVIEW_WINDOWS_XVFB:-}" ]; then
    HEADVIEW_WINDOWS_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
started=$SECONDS
linux=$(cd "$1" && pwd)/bin
root=$source_root
deps=$root/build/windows-deps/prefix
build=$root/build/windows
packages=$root/build/package
win=$build/bin
version=$(project_version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$root/build/wine WINEDEBUG=-all LIBGL_ALWAYS_SOFTWARE=1
# The 64-bit loader itself: the wine wrapper asks for wine32 on every start.
wine=/usr/lib/wine/wine64
title="instructions: To end program hit the esc key.To rotate the head use the arrows"

build_libraries() {
    "$root/scripts/windows-deps.sh" "$deps" >"$work/deps.log" 2>&1 || { tail -n 30 "$work/deps.log"; return 1; }
}
cross_build() {
    { cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DHEADVIEW_WINDOWS_PREFIX="$deps" -DCMAKE_BUILD_TYPE=Release -DHEADVIEW_TESTS=OFF -DHEADVIEW_TOOLS=ON \
        && cmake --build "$build" -j "${HEADVIEW_JOBS:-$(nproc)}"; } >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log"; return 1; }
    local program
    for program in headview arg-info arg-convert arg-export make-demo-head; do
        [ -f "$win/$program.exe" ] || { echo "no $program.exe"; return 1; }
    done
}
# Each program one file: no DLL beyond those every Windows has.
links_system_dlls_only() {
    local program dlls
    for program in "$win"/*.exe; do
        dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -nE 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' \
            | grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|msvcrt.dll|opengl32.dll|glu32.dll|winmm.dll|shell32.dll|ole32.dll')
        [ -z "$dlls" ] || { echo "$(basename "$program") needs $dlls"; return 1; }
    done
}
make_prefix() {
    rm -rf "$WINEPREFIX"
    # Without the .NET and HTML engines, whose installers would ask on the display.
    WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >"$work/wineboot.log" 2>&1 && wineserver -w \
        || { cat "$work/wineboot.log"; return 1; }
}

check "scripts/windows-deps.sh builds the libraries from Debian's sources" build_libraries
check "the cross build makes headview.exe and the tools" cross_build
check "the programs need no DLL that Windows lacks" links_system_dlls_only
check "a fresh Wine prefix boots" make_prefix

# The viewer's icon: the resource freeglut gives its window (GLUT_ICON), and
# at 16 pixels a face more than the blue around it.
icon_resource() {
    7z l "$win/headview.exe" | grep -qE '\.rsrc/GROUP_ICON/GLUT_ICON$' \
        || { echo "no icon named GLUT_ICON:"; 7z l "$win/headview.exe" | grep -i icon; return 1; }
}
small_icon_is_a_face() {
    rm -rf "$work/icons"
    7z x -o"$work/icons" "$win/headview.exe" '.rsrc/ICON/*' >/dev/null || return 1
    local icon found=
    for icon in "$work/icons/.rsrc/ICON/"*.ico; do
        [ "$(convert "$icon" -format '%wx%h' info:)" = 16x16 ] || continue
        found=$icon
    done
    [ -n "$found" ] || { echo "no 16-pixel icon"; return 1; }
    local blue
    blue=$(convert "$found" -alpha off -fx '(b > 0.8 && r < 0.25 && g < 0.25) ? 1 : 0' -format '%[fx:mean < 0.4]' info:)
    [ "$blue" = 1 ] || { echo "the 16-pixel icon is mostly blue"; return 1; }
}
check "headview.exe's icon is the resource freeglut gives its window" icon_resource
check "headview.exe's 16-pixel icon is a face, not a blue square" small_icon_is_a_face

# The viewer ------------------------------------------------------------------
# run_viewer linux|windows FOLDER OUT [POSE...]: runs the viewer in FOLDER, turns
# it through the poses (NAME:KEY:PRESSES, each from the one before) and keeps
# a picture of each in OUT/NAME.png, then ends it with Esc. OUT/stdout,
# OUT/status, OUT/geometry and OUT/title are what it said and showed.
run_viewer() {
    local kind=$1 folder=$2 out=$3
    shift 3
    mkdir -p "$out"
    local command=("$linux/headview")
    [ "$kind" = windows ] && command=("$wine" "$win/headview.exe")
    (cd "$folder" && exec timeout 120 "${command[@]}") >"$out/stdout" 2>"$out/stderr" &
    local pid=$! id=
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name '^instructions' 2>/dev/null | head -n 1) && [ -n "$id" ] && break
        sleep 0.1
    done
    if [ -z "$id" ]; then
        echo "$kind viewer showed no window"
        kill $pid 2>/dev/null
        wait $pid
        return 1
    fi
    xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ' >"$out/geometry"
    xdotool getwindowname "$id" >"$out/title"
    # Keys go to the window under the pointer: there is no window manager.
    xdotool mousemove 640 512
    local pose name key presses
    for pose in "$@"; do
        IFS=: read -r name key presses <<<"$pose"
        [ "$presses" -gt 0 ] && xdotool key --repeat "$presses" --delay 10 "$key"
        # The frame once it stops changing: the keys are drawn one by one.
        local last=
        for _ in $(seq 40); do
            sleep 0.25
            import -window "$id" "$out/$name.png" 2>/dev/null || continue
            local now
            now=$(md5sum <"$out/$name.png")
            [ "$now" = "$last" ] && break
            last=$now
        done
    done
    xdotool key Escape
    wait $pid
    echo $? >"$out/status"
}

# same_frames A B NAME...: the pictures are identical, pixel for pixel.
same_frames() {
    local a=$1 b=$2 name differ
    shift 2
    for name in "$@"; do
        [ -s "$a/$name.png" ] && [ -s "$b/$name.png" ] || { echo "no $name.png"; return 1; }
        differ=$(compare -metric AE "$a/$name.png" "$b/$name.png" null: 2>&1) \
            || { echo "$name: $differ pixels differ"; return 1; }
    done
}
says() { [ "$(cat "$1")" = "$2" ] || { echo "'$(cat "$1")', not '$2'"; return 1; }; }
only_colour() {
    local colours
    colours=$(convert "$1" -format '%k' info:)
    [ "$colours" = 1 ] || { echo "$colours colours"; return 1; }
    convert "$1" -format '%[pixel:p{0,0}]' info: | grep -qE '^s?rgba?\(0,0,255' || { echo "not blue"; return 1; }
}

mkdir -p "$work/folders"
"$linux/make-demo-head" "$work/folders/demo" >/dev/null
# A texture that is no TGA at all, and a model folder whose model is a folder.
cp -r "$work/folders/demo" "$work/folders/bad-texture"
printf 'junk\n' >"$work/folders/bad-texture/3ds_tez3.tga"
mkdir -p "$work/folders/blue/head7.arg"

# Beyond each limit by ten presses: the turn must stop where the Linux one does.
poses=(front:Left:0 left:Left:40 right:Right:80 centre:Left:30 up:Up:25 down:Down:40)
pose_names=(front left right up down)
run_viewer linux "$work/folders/demo" "$work/linux-demo" "${poses[@]}"
run_viewer windows "$work/folders/demo" "$work/windows-demo" "${poses[@]}"
check "headview.exe's window is 1280 by 1024" says "$work/windows-demo/geometry" "WIDTH=1280 HEIGHT=1024 "
check "headview.exe's window has the viewer's title" says "$work/windows-demo/title" "$title"
check "headview.exe draws the five poses, keys held past the limits, as the Linux viewer does" \
    same_frames "$work/linux-demo" "$work/windows-demo" "${pose_names[@]}"
check "headview.exe ends with Esc, status 0" says "$work/windows-demo/status" 0
check "headview.exe prints nothing for the demo head" says "$work/windows-demo/stdout" ""

run_viewer linux "$work/folders/bad-texture" "$work/linux-bad" front:Left:0
run_viewer windows "$work/folders/bad-texture" "$work/windows-bad" front:Left:0
crlf_bad_tga() { [ "$(od -An -c "$1" | tr -s ' ')" = " b a d t g a \r \n" ] || { od -c "$1"; return 1; }; }
check "headview.exe prints 'bad tga' (CR LF) for a texture that is no TGA" crlf_bad_tga "$work/windows-bad/stdout"
check "headview.exe draws the folder with a bad texture as the Linux viewer does" \
    same_frames "$work/linux-bad" "$work/windows-bad" front
run_viewer linux "$work/folders/blue" "$work/linux-blue" front:Left:0
run_viewer windows "$work/folders/blue" "$work/windows-blue" front:Left:0
check "headview.exe shows only blue when head7.arg is a folder" only_colour "$work/windows-blue/front.png"
check "headview.exe's blue is the Linux viewer's" same_frames "$work/linux-blue" "$work/windows-blue" front
check "headview.exe ends with Esc, status 0, for a folder it cannot read" says "$work/windows-blue/status" 0

# The tools -------------------------------------------------------------------
# One row per run, made in a folder of its own on each side with the same
# arguments (paths relative to it, inputs in in/): the name of the check, the
# program and its arguments, what it writes ("-" for nothing), and how that is
# compared: "bytes", identical; "text", identical but for line ends (the
# exporter writes text files in text mode, so Windows ends lines with CR LF)
# and the time of writing in a Collada file. The exit status and standard
# output must be the same too (CR LF read as LF, and a path's \ as /, and
# JSON's \\ too); a
# fifth field is a sentence that the Windows program's errors must hold.
runs=(
    "make-demo-head writes the demo head|make-demo-head demo|demo|bytes"
    "make-demo-head writes into a folder named Köpfe|make-demo-head Köpfe/demo|Köpfe|bytes"
    "arg-info reports on the demo head|arg-info demo|-|-"
    "arg-info --json reports on the demo head|arg-info demo --json|-|-"
    "arg-info reports on a folder with a bad texture|arg-info in/bad-texture|-|-"
    "arg-convert converts an OBJ with textures|arg-convert in/spider/spider.obj spider|spider|bytes"
    "arg-convert converts a glTF|arg-convert in/box/BoxTextured.gltf box|box|bytes"
    "arg-convert converts a Collada file|arg-convert in/duck/duck.dae duck|duck|bytes"
    "arg-convert converts the tests' glTF head beside its buffer and image|arg-convert in/gltf/quantized/head.gltf quantized|quantized|bytes"
    "arg-convert converts the tests' meshopt-compressed glTF head|arg-convert in/gltf/meshopt/head.glb meshopt|meshopt|bytes"
    "arg-convert converts the tests' Draco-compressed glTF head|arg-convert in/gltf/draco/head.glb draco|draco|bytes"
    "arg-convert converts the tests' VRM avatar by its eye bones|arg-convert in/gltf/vrm0/avatar.vrm vrm|vrm|bytes"
    "arg-convert converts a zipped Collada file into a folder named 頭|arg-convert in/human.zae 頭|頭|bytes"
    "arg-convert converts an FBX|arg-convert in/spider.fbx spider-fbx|spider-fbx|bytes"
    "arg-info reports on the folder named 頭|arg-info 頭|-|-"
    "arg-info takes a name that begins with / as a path, not an option|arg-info /no-such-folder|-|-"
    "arg-info takes -- as the end of its options|arg-info --json -- 頭|-|-"
    "arg-convert refuses a file the importer crashes on (exit 1)|arg-convert in/crash.ply crash|-|-|the importer crashed on the file"
    "arg-convert ends an import that reads on past the end (exit 1)|arg-convert in/past-end.ply past-end|-|-"
    "arg-convert ends an import past its memory limit (exit 1)|arg-convert in/billion.off billion --memory-limit 0.5|-|-|the source needs more than 0.5 GB of memory"
    "arg-convert ends an import past its time limit (exit 1)|arg-convert in/grid.obj grid --time-limit 0.02|-|-|the import took longer than 0.02 s"
    "arg-export writes the same .glb|arg-export demo demo.glb --camera|demo.glb|bytes"
    "arg-export writes the same OBJ, materials and textures|arg-export 頭 obj/head.obj|obj|text"
    "arg-export writes the same Collada file|arg-export demo head.dae|head.dae|text"
    "arg-export writes the same web page|arg-export demo head.html|head.html|bytes"
)
for side in linux windows; do
    mkdir -p "$work/$side/in/spider" "$work/$side/in/box" "$work/$side/in/duck" "$work/$side/obj"
    models=/usr/share/assimp/models
    cp "$models"/OBJ/{spider.obj,spider.mtl,SpiderTex.jpg,drkwood2.jpg,engineflare1.jpg} "$work/$side/in/spider/"
    cp "$models"/glTF2/BoxTextured-glTF/* "$work/$side/in/box/"
    cp "$models"/Collada/{duck.dae,duckCM.tga} "$work/$side/in/duck/"
    cp "$models"/Collada/human.zae "$models"/FBX/spider.fbx "$work/$side/in/"
    cp -r "$work/folders/bad-texture" "$work/$side/in/"
    # The glTF heads of the converter's tests, as the plain build's tests write them.
    "$linux/../tests/support/write_gltf_fixtures" "$work/$side/in/gltf" >/dev/null
    tail -c +3 "$root/fuzz/regressions/mesh/ply-loader-crash-18ec11d.mesh" >"$work/$side/in/crash.ply"
    tail -c +3 "$root/fuzz/regressions/mesh/ply-read-past-end-321d8e6.mesh" >"$work/$side/in/past-end.ply"
    # A billion vertices declared, and a grid slower to import than 0.02 s.
    printf 'OFF\n1000000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n' >"$work/$side/in/billion.off"
    awk 'BEGIN { n = 300
        for (i = 0; i <= n; i++) for (j = 0; j <= n; j++) printf "v %d %d 0\n", i, j
        for (i = 0; i < n; i++) for (j = 0; j < n; j++) { a = i * (n + 1) + j + 1
            printf "f %d %d %d\nf %d %d %d\n", a, a + 1, a + n + 2, a, a + n + 2, a + n + 1 } }' >"$work/$side/in/grid.obj"
done

# same_run ARGUMENTS OUTPUT HOW: one row, run on both sides.
same_run() {
    local output=$2 how=$3 program
    read -r -a args <<<"$1"
    program=${args[0]}
    (cd "$work/linux" && "$linux/$program" "${args[@]:1}") >"$work/linux.out" 2>"$work/linux.err"
    echo $? >"$work/linux.status"
    (cd "$work/windows" && LC_ALL=C.UTF-8 timeout 300 "$wine" "$win/$program.exe" "${args[@]:1}") \
        >"$work/windows.raw" 2>"$work/windows.err"
    echo $? >"$work/windows.status"
    tr -d '\r' <"$work/windows.raw" | sed -E 's#\\\\([[:alnum:]_.])#/\1#g; s#\\([[:alnum:]_.])#/\1#g' >"$work/windows.out"
    diff "$work/linux.status" "$work/windows.status" >/dev/null \
        || { echo "exit status $(cat "$work/linux.status") on Linux, $(cat "$work/windows.status") on Windows"; \
             cat "$work/windows.err"; return 1; }
    diff "$work/linux.out" "$work/windows.out" || { echo "(< Linux, > Windows)"; return 1; }
    [ "$output" = - ] && return 0
    [ -e "$work/windows/$output" ] || { echo "Windows wrote no $output"; cat "$work/windows.err"; return 1; }
    local text=()
    [ "$how" = text ] && text=(--strip-trailing-cr -I '^ *<\(created\|modified\)>')
    diff -r "${text[@]}" "$work/linux/$output" "$work/windows/$output" | head -n 20
    return "${PIPESTATUS[0]}"
}
said() { grep -qF "$1" "$work/windows.err" || { cat "$work/windows.err"; return 1; }; }
for row in "${runs[@]}"; do
    IFS='|' read -r name arguments output how sentence <<<"$row"
    check "$name" same_run "$arguments" "$output" "$how"
    [ -z "$sentence" ] || check "  ... saying '$sentence'" said "$sentence"
done
# A file joined to a folder typed with "/" comes out with Windows' separator
# throughout (the folder alone is shown as typed).
backslashes_throughout() {
    (cd "$work/windows" && "$wine" "$win/arg-info.exe" in/bad-texture) 2>&1 | tr -d '\r' >"$work/joined.out"
    grep -qxF 'model file: in\bad-texture\head7.arg' "$work/joined.out" || { head -n 3 "$work/joined.out"; return 1; }
    grep -qF 'in\bad-texture\3ds_tez' "$work/joined.out" || { cat "$work/joined.out"; return 1; }
    ! grep -nE 'bad-texture/|in/bad-texture\\' "$work/joined.out"
}
check "arg-info.exe joins a folder typed with / and its files with backslashes" backslashes_throughout
# What a console shows, read back from its screen: a console of its own on
# the code page of a Western Windows (850), whatever the name's letters.
console_screen() {
    x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -municode -static -o "$work/console_screen.exe" \
        "$root/tests/windows/console_screen.cpp" || return 1
}
# on_console SCREEN-FILE PROGRAM ARGUMENTS: runs the Windows program in the
# windows folder (ARGUMENTS as a Windows command line has them).
on_console() {
    local unix_path=$win/$2.exe
    rm -f "$work/windows/$1"
    (cd "$work/windows" && timeout 300 "$wine" "$work/console_screen.exe" "$1" 850 "\"Z:${unix_path//\//\\}\" $3") >"$work/console.log" 2>&1
    echo "status $?" >>"$work/console.log"
    if [ -f "$work/windows/$1" ]; then tr -d '\r' <"$work/windows/$1" >"$work/$1"; else cp "$work/console.log" "$work/$1"; fi
}
shows() {
    local screen=$1
    shift
    local line
    for line in "$@"; do
        grep -qxF "$line" "$work/$screen" || { echo "no line '$line' on the screen:"; cat "$work/$screen"; return 1; }
    done
}
check "the console reader builds" console_screen
on_console missing.txt arg-info 'Köpfe\nichts'
check "arg-info.exe's messages show Köpfe on a console as typed, its code page left as it was" \
    shows missing.txt 'model file: Köpfe\nichts' 'arg-info: Köpfe\nichts: cannot open: No such file or directory' \
    'code page 850'
on_console found.txt arg-info 頭
check "arg-info.exe's report shows 頭 on a console, joined to its file with a backslash" shows found.txt 'model file: 頭\head7.arg' 'code page 850'
on_console converted.txt arg-convert 'in\box\BoxTextured.gltf 格子'
shows_start() {
    START=$2 awk 'index($0, ENVIRON["START"]) == 1 { found = 1 } END { exit !found }' "$work/$1" \
        || { echo "no line starting '$2' on the screen:"; cat "$work/$1"; return 1; }
}
check "arg-convert.exe's summary shows 格子 on a console" shows_start converted.txt '格子\head7.arg: '

# Names Windows keeps for devices, in any case and with any extension, and
# names that end in a dot or a space: every tool that writes refuses them
# with a sentence, writes nothing and prints no summary.
device_names=(
    "make-demo-head aux|aux is a name Windows keeps for a device"
    "make-demo-head sub/Com3|Com3 is a name Windows keeps for a device"
    "arg-convert in/box/BoxTextured.gltf LPT9|LPT9 is a name Windows keeps for a device"
    "arg-convert in/box/BoxTextured.gltf trail.|\"trail.\" ends in a dot or a space"
    "arg-export demo aux.glb|aux.glb is a name Windows keeps for a device"
    "arg-export demo nul.txt --format obj|nul.txt is a name Windows keeps for a device"
    "arg-export demo COM1.tga --format glb2|COM1.tga is a name Windows keeps for a device"
    "arg-export demo CON --format gltf2|CON is a name Windows keeps for a device"
)
refuses_device_name() {
    local args
    IFS=' ' read -r -a args <<<"$1"
    rm -rf "$work/devices" && mkdir -p "$work/devices" && cp -r "$work/windows/in" "$work/windows/demo" "$work/devices/" || return 1
    (cd "$work/devices" && timeout 120 "$wine" "$win/${args[0]}.exe" "${args[@]:1}") >"$work/device.out" 2>"$work/device.err"
    local status=$?
    [ $status = 4 ] || { echo "status $status"; cat "$work/device.err"; return 1; }
    grep -qF "$2" "$work/device.err" || { cat "$work/device.err"; return 1; }
    [ ! -s "$work/device.out" ] || { echo "a summary:"; cat "$work/device.out"; return 1; }
    [ -z "$(cd "$work/devices" && ls -A | grep -vxE 'in|demo')" ] || { echo "wrote:"; ls -A "$work/devices"; return 1; }
}
for row in "${device_names[@]}"; do
    IFS='|' read -r arguments sentence <<<"$row"
    check "$arguments: refused, saying '$sentence'" refuses_device_name "$arguments" "$sentence"
done

# A mesh dropped on arg-convert.exe: its one argument, the mesh's whole
# path, converts into the folder beside it named after it, as on Linux.
dropped_mesh() {
    rm -rf "$work/windows/in/box/BoxTextured" "$work/linux/in/box/BoxTextured"
    "$linux/arg-convert" "$work/linux/in/box/BoxTextured.gltf" >/dev/null || return 1
    local path
    path=$(winepath -w "$work/windows/in/box/BoxTextured.gltf" 2>/dev/null) || return 1
    (cd "$work/windows" && "$wine" "$win/arg-convert.exe" "$path") | tr -d '\r' >"$work/dropped.out" || return 1
    grep -qxF "${path%.gltf}: the model folder beside the mesh, named after it" "$work/dropped.out" \
        || { cat "$work/dropped.out"; return 1; }
    diff -r "$work/linux/in/box/BoxTextured" "$work/windows/in/box/BoxTextured"
}
check "arg-convert.exe converts a mesh dropped on it into the folder beside it, and says where" dropped_mesh

# Started from Explorer, alone on a console made for it, a tool waits for a
# key before its window closes; on a console it shares (on_console) or with
# its output elsewhere (the runs above) it does not.
explorer_start() {
    x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -municode -static -o "$work/explorer_start.exe" \
        "$root/tests/windows/explorer_start.cpp" || return 1
}
waits_for_a_key() {
    local unix_path=$win/arg-convert.exe
    (cd "$work/windows" && timeout 300 "$wine" "$work/explorer_start.exe" explorer.txt \
        "Press a key to close this window." "\"Z:${unix_path//\//\\}\" in\\box\\BoxTextured.gltf") >"$work/explorer.log" 2>&1
    local status=$?
    [ $status = 0 ] || { echo "status $status"; cat "$work/explorer.log" "$work/windows/explorer.txt" 2>/dev/null; return 1; }
    tr -d '\r' <"$work/windows/explorer.txt" >"$work/explorer.txt"
    shows explorer.txt 'in\box\BoxTextured: the model folder beside the mesh, named after it' \
        'Press a key to close this window.'
}
check "the program that starts a tool as Explorer does builds" explorer_start
check "arg-convert.exe started from Explorer waits for a key after its message" waits_for_a_key

# Two writers of one folder at once: one waits for the other's lock, and
# the folder is the one a single writer makes.
two_writers() {
    local status=0
    (cd "$work/windows" && "$wine" "$win/make-demo-head.exe" twice >/dev/null 2>"$work/first.err") &
    local first=$!
    (cd "$work/windows" && "$wine" "$win/make-demo-head.exe" twice >/dev/null 2>"$work/second.err") || status=1
    wait $first || status=1
    [ $status = 0 ] || { cat "$work/first.err" "$work/second.err"; return 1; }
    diff -r "$work/linux/demo" "$work/windows/twice"
}
check "two make-demo-head.exe writing one folder at once both end well, and write it whole" two_writers
for program in arg-info arg-convert arg-export make-demo-head; do
    check "$program.exe --version" same_run "$program --version" - -
    check "$program.exe --help" same_run "$program --help" - -
done

# The packages ----------------------------------------------------------------
make_packages() {
    rm -f "$packages"/headview-"$version"-win64.*
    cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; return 1; }
}
package_files=(headview.exe arg-info.exe arg-convert.exe arg-export.exe make-demo-head.exe README.md copyright.txt
               docs/demo-head.png docs/own-head.png)
# files_in ARCHIVE: the files 7z lists in it, folders left out, sorted.
files_in() {
    7z l -slt "$1" | awk '
        /^Path = / { path = substr($0, 8) }
        /^Folder = \+/ { folder = 1 }
        /^$/ { if (path != "" && !folder && seen++) print path; path = ""; folder = 0 }
        END { if (path != "" && !folder) print path }' | grep -v '^\$PLUGINSDIR' | sort
}
# holds_files ARCHIVE exactly|at-least EXTRA...: the package's files and those extra.
holds_files() {
    local archive=$1 how=$2
    shift 2
    [ -s "$archive" ] || { echo "no $archive"; return 1; }
    files_in "$archive" >"$work/listed" || return 1
    printf '%s\n' "${package_files[@]}" "$@" | sort >"$work/expected"
    if [ "$how" = exactly ]; then
        diff "$work/expected" "$work/listed" || { echo "(< expected, > in $(basename "$archive"))"; return 1; }
    else
        comm -23 "$work/expected" "$work/listed" >"$work/missing"
        [ ! -s "$work/missing" ] || { echo "missing:"; cat "$work/missing"; echo "listed:"; cat "$work/listed"; return 1; }
    fi
}
from_the_zip() {
    rm -rf "$work/unzipped"
    7z x -o"$work/unzipped" "$packages/headview-$version-win64.zip" >/dev/null || return 1
    local out
    out=$(cd "$work/unzipped" && "$wine" arg-info.exe --version | tr -d '\r') || return 1
    [ "$out" = "arg-info $version" ] || { echo "printed '$out'"; return 1; }
}
check "cpack makes headview-$version-win64.zip and headview-$version-win64.exe" make_packages
check "the ZIP holds the programs at its top level, the README and the copyright file, and no more" \
    holds_files "$packages/headview-$version-win64.zip" exactly
check "the installer holds the programs, the README, the copyright file and an uninstaller" \
    holds_files "$packages/headview-$version-win64.exe" at-least Uninstall.exe
check "the programs unpacked from the ZIP run" from_the_zip

# The copyright file, in both packages and on the installer's licence page:
# who, then the whole MIT text of LICENSE, in Windows line ends.
nsis_script=$packages/_CPack_Packages/win64/NSIS/project.nsi
{ cat "$root/COPYRIGHT"; echo; cat "$root/LICENSE"; } >"$work/copyright.expected"
same_copyright() {
    [ -s "$1" ] || { echo "no $1"; return 1; }
    [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ] || { echo "$(basename "$1") has lines without CR LF"; return 1; }
    tr -d '\r' <"$1" | diff "$work/copyright.expected" - || { echo "(< COPYRIGHT and LICENSE, > $1)"; return 1; }
}
copyright_in() {
    rm -rf "$work/copyright-from"
    7z x -o"$work/copyright-from" "$1" copyright.txt >/dev/null || return 1
    same_copyright "$work/copyright-from/copyright.txt"
}
licence_page() {
    local page
    page=$(sed -nE 's/^ *!insertmacro MUI_PAGE_LICENSE "(.*)"\r?$/\1/p' "$nsis_script")
    [ -n "$page" ] || { echo "no licence page in $nsis_script"; return 1; }
    same_copyright "$page"
}
check "the ZIP's copyright.txt holds the licence's text" copyright_in "$packages/headview-$version-win64.zip"
check "the installer's copyright.txt holds the licence's text" copyright_in "$packages/headview-$version-win64.exe"
check "the installer's licence page shows the licence's text" licence_page

# The installer's entries, read from its script (its stub is a 32-bit program,
# which this Wine cannot run): each shortcut opens a program it installs, the
# viewer's in the demo folder it makes; PATH gets the folder the programs are
# in; uninstalling removes every file it put there and the keys it wrote.
files_in "$packages/headview-$version-win64.exe" >"$work/installed"
installs() { grep -qxF "$1" "$work/installed" || { echo "the installer holds no $1"; return 1; }; }
script_says() { grep -qE "$1" "$nsis_script" || { echo "no line matching '$1' in $nsis_script"; return 1; }; }
shortcuts_open_installed_files() {
    local targets target
    targets=$(sed -nE 's/^ *CreateShortCut "[^"]*" "\$INSTDIR\\([^"]*)".*/\1/p' "$nsis_script" | tr '\\' /)
    [ "$(wc -l <<<"$targets")" -ge 4 ] || { echo "shortcuts to: $targets"; return 1; }
    for target in $targets; do installs "$target" || return 1; done
    ! grep -nE 'INSTDIR\\bin' "$nsis_script"
}
viewer_shortcuts_start_in_demo() {
    # The working folder of a shortcut is the output folder set before it.
    awk '/^ *SetOutPath / { out = $2 }
         /^ *CreateShortCut "\$(SMPROGRAMS\\\$STARTMENU_FOLDER|DESKTOP)\\headview\.lnk"/ {
             n++; if (out != "\"$INSTDIR\\demo\"") { print "starts in " out; bad = 1 } }
         END { exit bad || n != 2 }' "$nsis_script" || { echo "not two viewer shortcuts in the demo folder"; return 1; }
    installs make-demo-head.exe || return 1
    script_says '^ *nsExec::Exec ."\$INSTDIR\\make-demo-head\.exe" "\$INSTDIR\\demo"'
}
desktop_shortcut_when_asked() {
    grep -B1 -E '^ *CreateShortCut "\$DESKTOP\\headview\.lnk"' "$nsis_script" | grep -qE 'StrCmp "\$INSTALL_DESKTOP" "1" 0 \+2' \
        || { echo "no desktop shortcut made when its box is ticked"; return 1; }
    grep -B1 -E '^ *Delete "\$DESKTOP\\headview\.lnk"' "$nsis_script" | grep -qE 'StrCmp "\$INSTALL_DESKTOP" "1" 0 \+2' \
        || { echo "the desktop shortcut stays on uninstalling"; return 1; }
}
path_is_the_programs_folder() {
    local pushed
    pushed=$(awk '/^ *Push / { last = $2 } /^ *Call (AddToPath|un\.RemoveFromPath)$/ { print last }' "$nsis_script")
    [ "$pushed" = $'$INSTDIR\n$INSTDIR' ] || { echo "PATH gets: $pushed"; return 1; }
    installs arg-info.exe
}
uninstall_leaves_nothing() {
    local file made
    for file in $(cat "$work/installed"); do
        grep -qxF "  Delete \"\$INSTDIR\\${file//\//\\}\"" "$nsis_script" || { echo "$file stays"; return 1; }
    done
    for made in $(cd "$work/folders/demo" && ls); do
        grep -qxF "  Delete \"\$INSTDIR\\demo\\$made\"" "$nsis_script" || { echo "demo\\$made stays"; return 1; }
    done
    script_says '^ *RMDir "\$INSTDIR\\demo"' && script_says '^ *RMDir "\$INSTDIR"' \
        && script_says '^ *DeleteRegKey /ifempty SHCTX "Software\\The headview authors"$'
}
check "the installer's shortcuts open files it installs, none in a bin folder" shortcuts_open_installed_files
check "the installer's viewer shortcuts start in the demo head it makes with make-demo-head.exe" viewer_shortcuts_start_in_demo
check "the installer makes the desktop shortcut when asked, and removes it" desktop_shortcut_when_asked
check "the installer puts the programs' own folder on PATH, and takes it off" path_is_the_programs_folder
check "uninstalling removes every installed file, the demo head and the vendor's key" uninstall_leaves_nothing

echo "Windows stage: $((SECONDS - started)) s"
finish_checks "Windows"
