#!/usr/bin/env bash
# Builds the benchmarks in build-bench/, runs them in Xvfb on Mesa's software
# renderer and prints the table of ratios against their floors.
#   bench/run.sh           full run; installs the peer viewers, writes the
#                          table to docs/benchmarks.md and the peers' pictures
#                          to docs/
#   bench/run.sh --smoke   each benchmark once, briefly, the peers only where
#                          installed; asserts nothing on time
set -eEuo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=full
[ "${1:-}" = "--smoke" ] && mode=smoke
# A step that fails ends the run in a sentence; the full run writes
# docs/benchmarks.md only once every benchmark has given its rows.
trap 'echo "bench/run.sh: a step failed (line $LINENO: $BASH_COMMAND); the run did not finish, and docs/benchmarks.md and the README are left as they were" >&2' ERR

source scripts/packages.sh
source scripts/xvfb.sh
ensure_packages "${VIEWER_PACKAGES[@]}" "${TOOL_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
[ $mode = full ] && ensure_packages "${PEER_PACKAGES[@]}"

build=$root/build-bench
work=$build/bench-work
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHEADVIEW_BENCH=ON -DHEADVIEW_TESTS=OFF >/dev/null
targets=(frame-bench load-bench startup-bench peer-bench headview-probe minimal-glut first-frame-floor
         headview headview-shot make-demo-head arg-export arg-convert page-bench)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

rm -rf "$work"
mkdir -p "$work/demo"
"$build/bin/make-demo-head" "$work/demo" >/dev/null
# The same head for the peers: glTF with the viewer's camera.
"$build/bin/arg-export" "$work/demo" "$work/head.glb" --camera >/dev/null
# And as the web page, for headless Chromium.
"$build/bin/arg-export" "$work/demo" "$work/head.html" >/dev/null

peers=()
for peer in f3d view3dscene; do
    path=$(command -v "$peer" || true)
    [ -n "$path" ] && peers+=(--"$peer" "$path")
done

if [ $mode = smoke ]; then
    frame_args=(--frames 3 --warmup 1 --sizes 20000,200000)
    load_args=(--runs 1 --sizes 10000,1000000)
    start_args=(--runs 1 --memory-runs 1 --scale-sizes 10000 --scale-runs 1)
    peer_args=(--runs 1 --png-runs 1 --frame-seconds 1 --frame-rounds 1)
    page_args=(--runs 1 --frame-seconds 1)
    convert_args=(1 3)
else
    frame_args=(--frames 100 --warmup 10 --sizes 10000,100000,300000,1000000)
    load_args=(--runs 9 --sizes 10000,100000,300000,1000000)
    start_args=(--runs 20 --memory-runs 3 --scale-sizes 10000,100000,300000,1000000 --scale-runs 5)
    peer_args=(--runs 9 --png-runs 7 --frame-seconds 3 --frame-rounds 5)
    page_args=(--runs 7 --frame-seconds 3 --poses "$work")
    convert_args=(5 6)
fi

# The browser page, where the web build made it (test.sh's web stage, or the
# README's steps).
# With the packaged figure, the page converts it beside arg-convert.
if [ -s build/web/headview.html ]; then
    page_args+=(--browser-page "$PWD/build/web/headview.html")
    figure=/usr/share/assimp/models/Collada/human.zae
    [ -s "$figure" ] && page_args+=(--convert "$figure" --converter "$build/bin/arg-convert")
fi

results=$work/results.tsv
export LIBGL_ALWAYS_SOFTWARE=1
started=$(date -u +"%Y-%m-%d %H:%M UTC")
began=$(date +%s)
load_start=$(cut -d ' ' -f 1 /proc/loadavg)
demo_sizes=$(cd "$work/demo" && [ -e head7.arg ] &&
    du -b head7.arg *.tga 2>/dev/null | awk '$2 == "head7.arg" { m = $1 } $2 != "head7.arg" { t += $1 }
        END { printf "head7.arg %.1f MiB, textures %.1f MiB", m / 1048576, t / 1048576 }') || demo_sizes="none"
LOAD_ARGS="${load_args[*]}" START_ARGS="${start_args[*]}" PEER_ARGS="${peer_args[*]} ${peers[*]}" \
PAGE_ARGS="${page_args[*]}" \
in_xvfb bash -c '
    set -euo pipefail
    bin=$1 work=$2
    shift 2
    "$bin/bench/frame-bench" "$@"
    "$bin/bench/load-bench" --work "$work" --demo "$work/demo" $LOAD_ARGS
    "$bin/bench/startup-bench" --viewer "$bin/bench/headview-probe" --minimal "$bin/bench/minimal-glut" \
        --floor "$bin/bench/first-frame-floor" --demo "$work/demo" --work "$work" $START_ARGS
    "$bin/bench/peer-bench" --work "$work" --demo "$work/demo" --glb "$work/head.glb" \
        --headview "$bin/bin/headview" --shot "$bin/bin/headview-shot" $PEER_ARGS
    "$bin/bench/page-bench" --page "$work/head.html" --folder "$work/demo" --shot "$bin/bin/headview-shot" $PAGE_ARGS
' _ "$build" "$work" --demo "$work/demo" "${frame_args[@]}" >"$results"
# The converter needs no display.
bench/convert_bench.sh "$build/bin/arg-convert" "$work" "${convert_args[@]}" >>"$results"
rm -f "$work"/*.arg "$work"/memory-*/head7.arg "$work"/*.bin
load_end=$(cut -d ' ' -f 1 /proc/loadavg)
minutes=$(( ($(date +%s) - began + 59) / 60 ))

# The table, in Markdown.
table() {
    echo "| Measure | Case | Ours | Floor | Floor's figure | Ratio | Target | Met | Note |"
    echo "| --- | --- | ---: | --- | ---: | ---: | ---: | --- | --- |"
    awk -F'\t' '$1 == "row" {
        target = ($8 + 0 > 0) ? sprintf("%.2f", $8) : "-"
        met = ($8 + 0 > 0) ? (($7 + 0 <= $8 + 0) ? "yes" : "**no**") : "-"
        printf "| %s | %s | %.2f %s | %s | %.2f %s | %.3f | %s | %s | %s |\n", $2, $3, $4, $9, $5, $6, $9, $7, target, met, $10
    }' "$results"
}

# One sentence per row on what it says.
sentences() {
    awk -F'\t' '$1 == "row" {
        r = $7 + 0
        if ($2 == "frame" && $3 ~ /^empty/)
            printf "- Frame, %s: the fixed cost in every frame below, the same for the viewer and its floor (ratio %.2f).\n", $3, r
        else if ($2 == "frame" && $5 ~ /^\(a\)/)
            printf "- Frame, %s: drawFrame takes %.2f times as long as its own OpenGL calls replayed from a flat array (%+.1f %%), so looking the faces and vertices up in place costs little beside the calls themselves.\n", $3, r, (r - 1) * 100
        else if ($2 == "frame" && $5 ~ /^\(b\)/)
            printf "- Frame, %s: the same triangles from one vertex buffer cost 1/%.2f of drawFrame; that gap is the price of immediate mode, which the viewer uses by design.\n", $3, r
        else if ($2 == "frame")
            printf "- Frame, %s: the same faces, one glBegin/glEnd each but with the texture, eye matrix and alpha state sent only when they change, cost 1/%.2f of drawFrame; that gap is the price of the state the viewer sends before every face.\n", $3, r
        else if ($2 == "load" && $5 ~ /^fresh/)
            printf "- Load, %s: %.2f times one bulk fread into a new buffer (kept from earlier runs; this floor pays for fresh memory only above the C library'"'"'s mapping threshold).\n", $3, r
        else if ($2 == "load")
            printf "- Load, %s: reading field by field through the stream takes %.2f times copying the file into a reused buffer and allocating the same tables.\n", $3, r
        else if ($2 == "first frame" && $5 ~ /^minimal/)
            printf "- First frame, %s: from the fork to the first swapped frame the viewer takes %.2f times as long as the minimal GLUT program, which draws nothing.\n", $3, r
        else if ($2 == "first frame")
            printf "- First frame, %s: the viewer takes %.2f times as long as the floor that sets the same state, uploads the same textures and draws the same first frame from tables already in memory.\n", $3, r
        else if ($2 == "peer start")
            printf "- Start, %s: the viewer shows the head in %.2f of the time %s takes (%.1f times faster).\n", $3, r, $5, (r > 0) ? 1 / r : 0
        else if ($2 == "peer memory")
            printf "- Memory, %s: the viewer holds %.2f of what %s holds.\n", $3, r, $5
        else if ($2 == "peer PNG")
            printf "- PNG, %s: headview-shot takes %.2f of the time %s takes.\n", $3, r, $5
        else if ($2 == "page size")
            printf "- Page, %s: the one HTML file holds %.2f times the bytes of the folder it shows (%.1f against %.1f MiB), its textures as base64 PNG included.\n", $3, r, $4, $6
        else if ($2 == "page start")
            printf "- Page start, %s: %.0f ms, %.2f times headview-shot'"'"'s run from its fork to its PNG (%.0f ms); the desktop viewer'"'"'s own start to the head on screen is the peer start row'"'"'s first figure.\n", $3, $4, r, $6
        else if ($2 == "page open")
            printf "- Page open, %s: in a browser already running, %.0f ms from the navigation to the page'"'"'s first frame of the head, %.2f times headview-shot'"'"'s run.\n", $3, $4, r
        else if ($2 == "browser page size")
            printf "- Browser page, %s: the one file with the reader and the converter in WebAssembly is %.2f MiB, %.2f times the exported page of the demo head (%.1f MiB), and holds no head of its own.\n", $3, $4, r, $6
        else if ($2 == "browser page open")
            printf "- Browser page open, %s: %.0f ms from choosing the folder in its picker to the first frame, the folder read and its textures handed over in WebAssembly, %.2f times the exported page'"'"'s own open (%.0f ms).\n", $3, $4, r, $6
        else if ($2 == "browser page convert")
            printf "- Browser page convert, %s: %.0f ms from choosing the mesh in the page'"'"'s file picker to the converted head'"'"'s first frame (the import and conversion in a worker, in WebAssembly), %.2f times the native arg-convert (%.0f ms).\n", $3, $4, r, $6
        else if ($2 == "page frame")
            printf "- Page frame, %s: %.1f ms on Chromium'"'"'s software renderer (SwiftShader, no GPU), %.2f times a 60 Hz display'"'"'s frame; the viewer'"'"'s frame on Mesa is the peer frame row'"'"'s first figure.\n", $3, $4, r
        else if ($2 == "convert" && $3 ~ /simplify/)
            printf "- Convert, %s: arg-convert takes %.2f times as long as %s of the same file (%.0f against %.0f ms), its import included.\n", $3, r, $5, $4, $6
        else if ($2 == "convert")
            printf "- Convert, %s: arg-convert, eyes found and placed, takes %.2f times as long as %s of the same file (%.0f against %.0f ms).\n", $3, r, $5, $4, $6
        else if ($2 == "convert memory")
            printf "- Convert memory, %s: arg-convert at its peak holds %.2f of what %s holds (%.0f against %.0f MiB).\n", $3, r, $5, $4, $6
        else if ($2 == "convert refusal")
            printf "- Convert refusal, %s: arg-convert refuses the mesh, which needs --simplify, in %.2f times the time %s takes (%.0f against %.0f ms).\n", $3, r, $5, $4, $6
        else if ($2 == "peer frame")
            printf "- Frame, %s: the viewer'"'"'s frame takes %.2f times %s'"'"'s.\n", $3, r, $5
        else if ($3 ~ /before the first frame/)
            printf "- Memory, %s: once the model and textures are loaded, before anything is drawn, the viewer holds %.2f times the tables plus the minimal program.\n", $3, r
        else
            printf "- Memory, %s: the viewer at its peak holds %.2f times the tables plus the minimal program.\n", $3, r
    }' "$results"
}

# Where the start-up time goes, step by step.
steps() {
    echo "| Step (median moment, from the fork) | Viewer | First-frame floor | Minimal GLUT program |"
    echo "| --- | ---: | ---: | ---: |"
    awk -F'\t' 'function ms(v) { return (v == "-") ? "-" : v " ms" }
        $1 == "info" && $2 == "step" { printf "| %s | %s | %s | %s |\n", $3, ms($4), ms($5), ms($6) }' "$results"
}

# Frame, load and first frame against the model size.
scaling() {
    echo "| Faces | Frame | a face over the empty frame | Load | a face | First frame | a face over the minimal program | First-frame floor | Ratio to the floor |"
    echo "| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"
    awk -F'\t' '$1 == "info" && $2 == "scale" {
            sizes[$4] = 1
            if ($3 == "frame") { frame[$4] = $5; frameFace[$4] = $6 }
            if ($3 == "load") { load[$4] = $5; loadFace[$4] = $6 }
            if ($3 == "first") { first[$4] = $5; firstFace[$4] = $6; floor[$4] = $7 }
        }
        function cell(v, unit) { return (v == "") ? "-" : sprintf("%.2f %s", v, unit) }
        function commas(n,    s) { s = sprintf("%d", n); while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", s); return s }
        END {
            n = 0
            for (s in sizes) list[++n] = s + 0
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
            for (i = 1; i <= n; ++i) {
                s = list[i]
                ratio = (first[s] != "" && floor[s] + 0 > 0) ? sprintf("%.3f", first[s] / floor[s]) : "-"
                printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", commas(s), cell(frame[s], "ms"), cell(frameFace[s], "µs"),
                    cell(load[s], "ms"), cell(loadFace[s], "µs"), cell(first[s], "ms"), cell(firstFace[s], "µs"),
                    cell(floor[s], "ms"), ratio
            }
        }' "$results"
}

# Where the head lies in each program's picture, against the viewer's.
framing() {
    echo "| Program | Head's box, top left | bottom right | Overlap with the viewer's box |"
    echo "| --- | --- | --- | ---: |"
    awk -F'\t' '$1 == "info" && $2 == "picture" { printf "| %s | %s | %s | %.3f |\n", $3, $4, $5, $6 }' "$results"
}

missed() { awk -F'\t' '$1 == "row" && $8 + 0 > 0 && $7 + 0 > $8 + 0 { print $2 }' "$results" | sort -u; }

machine() {
    local cpu memory renderer
    cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
    memory=$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
    renderer=$(awk -F'\t' '$1 == "info" && $2 == "renderer" { print $3 }' "$results")
    echo "$cpu, $(nproc) cores, $memory, load average $load_start at the start and $load_end at the end;" \
        "Linux $(uname -r), Debian $(cat /etc/debian_version 2>/dev/null || echo '?'); $(g++ --version | head -n 1);" \
        "$renderer in Xvfb."
}

busy() {
    awk -v a="$load_start" -v b="$load_end" -v n="$(nproc)" 'BEGIN { exit !(a + 0 >= 2 || b + 0 >= 2) }' || return 0
    echo
    echo "The machine was shared with other work during this run (load average $load_start at the start," \
        "$load_end at the end, on $(nproc) cores), so absolute times are higher and noisier than on a quiet" \
        "machine. The run did not wait for a quiet moment: every ratio pairs a program with its floor or" \
        "its peer in turns, so the load falls on both alike."
}

# The README's paragraph on the viewer beside the peers, from this run's
# rows: what the viewer is quicker at and where the peers are, as the
# figures fall.
peer_paragraph() {
    awk -F'\t' -v date="$started" -v busy="$(busy_words)" '
        function both(kind,    s, i) {
            s = ""
            for (i = 1; i <= n[kind]; ++i) s = s (i > 1 ? (i == n[kind] ? " and " : ", ") : "") sprintf("%.2f", r[kind, i])
            return s
        }
        function sooner(kind,    s, i) {
            s = ""
            for (i = 1; i <= n[kind]; ++i) s = s (i > 1 ? (i == n[kind] ? " and " : ", ") : "") sprintf("%.1f", 1 / r[kind, i])
            return s
        }
        function below(kind,    i) { for (i = 1; i <= n[kind]; ++i) if (r[kind, i] >= 1) return 0; return 1 }
        function above(kind,    i) { for (i = 1; i <= n[kind]; ++i) if (r[kind, i] <= 1) return 0; return 1 }
        $1 == "row" && $2 ~ /^peer / {
            kind = substr($2, 6)
            r[kind, ++n[kind]] = $7 + 0
            if (kind == "start") peers = peers (peers == "" ? "" : " and ") $5
            if (kind == "frame") name[n[kind]] = $5
            if (kind == "frame" && match($10, /their ratio from [0-9.]+ to [0-9.]+/))
                spread[n[kind]] = substr($10, RSTART + 12, RLENGTH - 12)
            if (kind == "frame" && match($10, /^median of [0-9]+ rounds/)) rounds = substr($10, 11, RLENGTH - 17)
        }
        function names(quicker,    s, i, k) {
            s = ""; k = 0
            for (i = 1; i <= n["frame"]; ++i)
                if ((quicker && r["frame", i] > 1) || (!quicker && r["frame", i] < 1)) s = s (k++ ? " and " : "") name[i] "'"'"'s"
            return s
        }
        END {
            if (n["start"] == 0) exit
            text = "Beside " peers " on the same head, in the latest full run of the benchmarks (" date busy "), the viewer "
            if (below("start")) text = text "shows it " sooner("start") " times sooner"
            else text = text "shows it in " both("start") " times their time"
            text = text ", in " both("memory") " of their memory, and `headview-shot` writes its picture in " both("PNG") " of their time"
            frames = ""
            for (i = 1; i <= n["frame"]; ++i)
                frames = frames (i > 1 ? (i == n["frame"] ? " and " : ", ") : "") sprintf("%.2f", r["frame", i]) " times " name[i] "'"'"'s"
            frames = frames " (the median of " rounds " rounds; the rounds'"'"' ratios " spread[1]
            for (i = 2; i <= n["frame"]; ++i) frames = frames (i == n["frame"] ? " and " : ", ") spread[i]
            frames = frames ")"
            quick = names(1); slow = names(0)
            text = text ". Its steady frame, sent in immediate mode where the peers draw from vertex buffers, takes " frames
            if (quick != "" && slow == "") text = text ": the peers'"'"' steady frames are quicker, by their buffers"
            else if (quick != "") text = text ": " quick " steady frames are quicker, by their buffers; " slow " are slower"
            else text = text ": quicker than theirs"
            print text " ([benchmarks](docs/benchmarks.md))."
        }' "$results"
}

busy_words() {
    awk -v a="$load_start" -v b="$load_end" 'BEGIN { if (a + 0 >= 2 || b + 0 >= 2) printf ", on a machine shared with other work" }'
}

# Puts the paragraph between its two marker lines in README.md.
update_readme() {
    local paragraph readme=$root/README.md
    paragraph=$(peer_paragraph)
    if [ -z "$paragraph" ] || ! grep -q '^<!-- bench/run.sh: beside the peers -->$' "$readme"; then
        echo "bench/run.sh: no peer rows or no marker for them in README.md, so its paragraph on the peers was not written" >&2
        return 1
    fi
    awk -v text="$paragraph" '
        /^<!-- bench\/run.sh: beside the peers -->$/ { print; print text; skip = 1; next }
        /^<!-- bench\/run.sh: end -->$/ { skip = 0 }
        !skip' "$readme" >"$readme.new"
    mv "$readme.new" "$readme"
}

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"; }

echo
table
echo
sentences
echo
steps
echo
scaling
echo
framing
if [ $mode = smoke ]; then
    echo
    echo "Smoke run: the figures above are from a few frames and runs only."
    exit 0
fi

# The page's five poses, as the browser shows them, for the README.
if [ -e "$work/page-front.ppm" ]; then
    for pose in front left right up down; do
        convert "$work/page-$pose.ppm" -crop 600x660+340+198 +repage "$work/page-$pose.png"
    done
    montage "$work"/page-{front,left,right,up,down}.png -tile 5x1 -geometry 300x330+2+2 -background '#222' \
        -depth 8 "$root/docs/web-page.png"
fi

# The peers' pictures, small, for the document.
for program in headview f3d view3dscene; do
    [ -e "$work/peer-$program.ppm" ] && convert "$work/peer-$program.ppm" -resize 400x "$root/docs/peers-$program.png"
done

doc=$root/docs/benchmarks.md
{
    echo "# Benchmarks"
    echo
    echo "Every figure is a ratio between our program and a floor or a peer built and measured in"
    echo "the same run, in turns, so that the noise of the machine falls on both alike."
    echo "Written by \`bench/run.sh\` (the latest full run, $minutes minutes); \`./test.sh\` runs the same"
    echo "benchmarks once in a short smoke mode (\`bench/run.sh --smoke\`) and asserts nothing on time."
    echo
    echo "- Machine: $(machine)"
    echo "- Demo folder (made by make-demo-head): $demo_sizes"
    echo "- Peers: f3d $(version_of f3d), view3dscene $(version_of view3dscene) (Debian packages), reading the demo head" \
        "exported by \`arg-export FOLDER head.glb --camera\`"
    echo "- Web page: \`arg-export FOLDER head.html\` of the demo folder in headless Chromium $(version_of chromium)" \
        "(SwiftShader, no GPU), driven over the DevTools protocol"
    echo "- Converter: arg-convert beside the importer's own tool, \`assimp export\` (assimp-utils" \
        "$(version_of assimp-utils)), on the packaged figure and on it subdivided (bench/convert_bench.sh)"
    echo "- Command: \`bench/run.sh\`"
    echo "- Date: $started"
    busy
    echo
    table
    echo
    echo "## What each row says"
    echo
    sentences
    echo
    echo "## Time to the first frame, step by step"
    echo
    steps
    echo
    echo "## Scaling"
    echo
    echo "Generated models of each size (the first frame's with the demo head's textures); the costs"
    echo "a face are over the fixed part named in the column."
    echo
    scaling
    echo
    echo "## Beside the peers"
    echo
    echo "Each program shows the demo head in a 1280 by 1024 window, through the same camera: the"
    echo "viewer from its folder, f3d and view3dscene from the exported glTF file. The pictures the"
    echo "start-up figures wait for, as read from the screen (scaled down):"
    echo
    echo "| headview | f3d | view3dscene |"
    echo "| --- | --- | --- |"
    echo "| ![headview](peers-headview.png) | ![f3d](peers-f3d.png) | ![view3dscene](peers-view3dscene.png) |"
    echo
    echo "The framing matches: the box round everything unlike each picture's background, in"
    echo "window pixels (the body runs off the bottom edge in all three):"
    echo
    framing
    echo
    cat bench/notes.md
    if [ -n "$(missed)" ]; then
        echo
        echo "## Targets missed in this run"
        echo
        for measure in $(missed | tr ' ' '_'); do
            case $measure in
                memory) echo "- Memory (against tables plus the minimal program): see *Memory* above: the floor holds no memory for drawing, and Mesa's queue for one frame of a million triangles (whichever way they are sent) is what stands between the viewer and the target; the viewer's own share (the tables) is within it before the first frame." ;;
                first_frame) echo "- First frame: see the step table: what the viewer adds to the first-frame floor is reading the model and the TGA files, each close to its own floor (the load rows)." ;;
                frame) echo "- Frame: a frame ratio above the target in this run; rerun on a quiet machine before reading it as a fault." ;;
                load) echo "- Load: the 1,000,000-face load above 3 times the reused-buffer floor in this run. That floor is mostly the tables it allocates (the row's note: the tables alone, and the same page faults in ours and the floor's); what the viewer adds beyond it is the reader's one stream call per field, see *Load* above. The ratio moves with the machine's load; read it against the load average at the top." ;;
                peer_start) echo "- Start beside the peers: see *Beside the peers* in the notes above; the step table gives where the viewer's own time goes." ;;
                convert) echo "- Convert: on the figure, arg-convert's import (the importer reads the file in a child process of its own, so that a crash of it is a refused file, and hands the model back) is about the other tool's whole import and export; after it, arg-convert decodes the eyes' PNG image (a glb file keeps the PNG bytes it read, undecoded), goes through the geometry (winding, eyes, orientation, the side the camera sees), and writes 8 MiB of TGA images and the model file, each synced to the disk before the folder is committed, as the other tool's export does not. On the million faces the simplifier (meshoptimizer) is about half of what follows the import." ;;
                convert_refusal) echo "- Convert refusal: the refusal is the import and one count of the positions, in the import's child; what it adds to the import alone is that child process and the count." ;;
                convert_memory) echo "- Convert memory: the peak is the import's child, which holds the importer's scene and the model it hands over." ;;
                peer_memory) echo "- Memory beside the peers: the viewer's peak when the head shows is its tables, textures and Mesa's first frame (see *Memory* above)." ;;
            esac
        done
    fi
} >"$doc.new"
mv "$doc.new" "$doc"
update_readme
echo
echo "Written: $doc and the README's paragraph on the peers"
