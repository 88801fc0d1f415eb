#!/usr/bin/env bash
# Installs what the viewer and its tools need, builds them all in build/ (the
# programs land in build/bin) and shows a model:
#   ./run.sh                        the demo head, written to build/demo (again
#                                   when the generator is newer)
#   ./run.sh FOLDER                 a model folder
#   ./run.sh MODEL [CONVERTER-OPTION]...
#                                   a mesh in any format arg-convert reads,
#                                   converted into build/models/NAME (again when
#                                   the mesh or the options change)
# Without an X display it runs the viewer in Xvfb, turns the head with the
# arrow keys, writes a contact sheet of the poses to build/headview-poses.png
# and prints its path, then ends the viewer with Esc.
# HEADVIEW_BUILD_DIR names another build folder than build/. HEADVIEW_PROGRAMS
# names a folder of programs already built: then nothing is installed or built,
# and build/ only takes the folders and the contact sheet.
set -euo pipefail

fail() {
    echo "run.sh: $*" >&2
    exit 2
}
# The argument first, so that a wrong one is told at once, and as a path from
# where run.sh was started.
folder_given=
source_model=
if [ $# -ge 1 ]; then
    if [ -d "$1" ]; then
        [ $# -eq 1 ] || fail "a model folder takes no options: $*"
        folder_given=$(cd "$1" && pwd)
    elif [ -f "$1" ]; then
        source_model=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    else
        fail "$1: neither a model folder nor a model file"
    fi
fi
programs=${HEADVIEW_PROGRAMS:+$(cd "$HEADVIEW_PROGRAMS" && pwd)}
cd "$(dirname "$0")"
root=$(pwd)
build=${HEADVIEW_BUILD_DIR:-build}
[[ $build == /* ]] || build=$root/$build
source scripts/xvfb.sh

if [ -n "$programs" ]; then
    bin=$programs
    mkdir -p "$build"
else
    source scripts/packages.sh
    ensure_packages "${VIEWER_PACKAGES[@]}" "${TOOL_PACKAGES[@]}"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHEADVIEW_TESTS=OFF -DHEADVIEW_TOOLS=ON >/dev/null
    cmake --build "$build" -j "$(nproc)"
    bin=$build/bin
fi
# Said once, when the viewer is done.
where_the_tools_are() {
    [ -z "$programs" ] || return 0
    echo "The viewer and the tools (arg-convert, arg-export, arg-info, headview-shot, make-demo-head) are in $bin."
    echo "To run them by name:  export PATH=\"$bin:\$PATH\"   (or install them: see README.md)"
}

viewer=$bin/headview
if [ -n "$source_model" ]; then
    name=$(basename "$source_model")
    [ -z "${name%.*}" ] || name=${name%.*}
    folder=$build/models/$name
    shift
    # --merge-materials and --simplify act only on a mesh that needs them, so
    # that any mesh can be shown; the options given come after and are kept
    # beside the folder, so that other options convert again.
    options=(--merge-materials --simplify "$@")
    stamp=$build/models/$name.options
    if [ ! -f "$folder/head7.arg" ] || [ "$source_model" -nt "$folder/head7.arg" ] \
            || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
        echo "Converting $source_model into $folder."
        rm -rf "$folder" "$stamp"
        mkdir -p "$build/models"
        "$bin/arg-convert" "$source_model" "$folder" "${options[@]}" || {
            rm -rf "$folder"
            exit 2
        }
        echo "${options[*]}" >"$stamp"
    fi
elif [ -n "$folder_given" ]; then
    folder=$folder_given
else
    folder=$build/demo
    generator=$bin/make-demo-head
    if [ ! -f "$folder/head7.arg" ] || [ "$generator" -nt "$folder/head7.arg" ]; then
        echo "Making the demo head in $folder."
        rm -rf "$folder"
        "$generator" "$folder"
    fi
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "Running the viewer in $folder (Esc ends it, the arrows turn the head)."
    (cd "$folder" && "$viewer")
    where_the_tools_are
    exit 0
fi

echo "No X display: running the viewer in Xvfb, in $folder."
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
sheet=$build/headview-poses.png
export LIBGL_ALWAYS_SOFTWARE=1
in_xvfb bash -c '
    set -u
    folder=$1 viewer=$2 shots=$3
    cd "$folder"
    "$viewer" & pid=$!
    win=
    for _ in $(seq 100); do
        win=$(xdotool search --onlyvisible --name . 2>/dev/null | head -n 1) && [ -n "$win" ] && break
        sleep 0.1
    done
    if [ -z "$win" ]; then
        echo "The viewer showed no window." >&2
        kill $pid 2>/dev/null
        exit 1
    fi
    xdotool mousemove 640 512
    sleep 1
    # Each pose: arrow presses from the one before, then a picture of the window.
    pose() {
        local name=$1 key=$2 count=$3
        [ "$count" -gt 0 ] && xdotool key --repeat "$count" --delay 15 "$key"
        sleep 1
        import -window "$win" -crop 600x660+340+170 +repage "$shots/$name.png"
    }
    pose 1-front Left 0
    pose 2-left Left 30
    pose 3-right Right 60
    xdotool key --repeat 30 --delay 15 Left
    pose 4-up Up 15
    pose 5-down Down 25
    xdotool key Escape
    wait $pid
    echo "The viewer ended with exit status $?."
' _ "$folder" "$viewer" "$shots"

/usr/bin/montage \
    -label "front" "$shots/1-front.png" -label "turned left" "$shots/2-left.png" \
    -label "turned right" "$shots/3-right.png" -label "looking up" "$shots/4-up.png" \
    -label "looking down" "$shots/5-down.png" \
    -tile 5x1 -geometry 300x330+4+4 -background "#202020" -fill white -pointsize 18 \
    -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$sheet"
echo "Contact sheet of the poses: $sheet"
where_the_tools_are
