#!/usr/bin/env bash
# Installs what the viewer needs, builds it and the demo head generator, makes
# the demo head folder build/demo (again when the generator is newer), and
# runs the viewer in it. Without an X display it runs the viewer in Xvfb, turns
# the head with the arrow keys, writes a contact sheet of the poses under
# build/ and prints its path, then ends the viewer with Esc.
#   ./run.sh [MODEL-FOLDER]     (the demo head when no folder is given)
# HEADVIEW_BUILD_DIR names another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build=$root/${HEADVIEW_BUILD_DIR:-build}
source scripts/packages.sh
source scripts/xvfb.sh
# The companion tools are configured together, so their packages come too.
ensure_packages "${VIEWER_PACKAGES[@]}" "${TOOL_PACKAGES[@]}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHEADVIEW_TESTS=OFF -DHEADVIEW_TOOLS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target headview make-demo-head

viewer=$build/app/headview
if [ $# -ge 1 ]; then
    folder=$(cd "$1" && pwd)
else
    folder=$build/demo
    generator=$build/tools/make_demo_head/make-demo-head
    if [ ! -f "$folder/head7.arg" ] || [ "$generator" -nt "$folder/head7.arg" ]; then
        echo "Making the demo head in $folder."
        rm -rf "$folder"
        "$generator" "$folder"
    fi
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "Running the viewer in $folder (Esc ends it, the arrows turn the head)."
    cd "$folder"
    exec "$viewer"
fi

echo "No X display: running the viewer in Xvfb."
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
