#!/usr/bin/env bash
# Installs what the viewer needs, builds it, and runs it. Without an X display
# it runs in Xvfb, saves a screenshot under build/ and ends the viewer with Esc.
#   ./run.sh [MODEL-FOLDER]
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
source scripts/packages.sh
ensure_packages "${VIEWER_PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHEADVIEW_TESTS=OFF -DHEADVIEW_TOOLS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target headview

folder=${1:-build/empty-folder}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
viewer=$root/build/headview

if [ -n "${DISPLAY:-}" ]; then
    echo "Running the viewer in $folder (Esc ends it, the arrows turn the head)."
    cd "$folder"
    exec "$viewer"
fi

echo "No X display: running the viewer in Xvfb."
shot=$root/build/headview-screenshot.png
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -u
    cd "$1"
    "$2" & pid=$!
    for _ in $(seq 100); do
        win=$(xdotool search --onlyvisible --name . 2>/dev/null | head -n 1) && [ -n "$win" ] && break
        sleep 0.1
    done
    sleep 1
    import -window root "$3"
    xdotool mousemove 640 512 key Escape
    wait $pid
    echo "The viewer ended with exit status $?."
' _ "$folder" "$viewer" "$shot"
echo "Screenshot of the window: $shot"
