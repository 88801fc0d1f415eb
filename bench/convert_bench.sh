#!/usr/bin/env bash
# arg-convert beside the importer's own command-line tool on the same files:
# the packaged figure as it comes, and subdivided to about a million faces.
# Prints the rows and infos of bench/run.sh's results on standard output.
#   bench/convert_bench.sh ARG_CONVERT WORK_FOLDER RUNS SPLIT
# SPLIT is how many quads each quad of the figure becomes along each side
# (6: 1,036,656 faces).
set -euo pipefail
convert=$1 work=$2 runs=$3 split=$4
here=$(cd "$(dirname "$0")" && pwd)
figure=/usr/share/assimp/models/Collada/human.zae
mkdir -p "$work/convert"
cd "$work/convert"

fail() { echo "convert_bench.sh: $*" >&2; exit 1; }
[ -r "$figure" ] || fail "the figure $figure is not installed (Debian package assimp-testmodels)"
command -v assimp >/dev/null || fail "the importer's tool is not installed (Debian package assimp-utils)"

# The figure as an OBJ file of quads, then each quad split SPLIT by SPLIT.
assimp export "$figure" figure.obj >/dev/null || fail "the importer's tool could not write the figure as OBJ"
sed 's/^mtllib figure\.mtl$/mtllib big.mtl/' figure.obj | awk -v n="$split" -f "$here/subdivide_obj.awk" >big.obj ||
    fail "the figure could not be subdivided"
cp figure.mtl big.mtl
faces=$(awk '$1 == "f" { n += NF - 3 } END { print n }' big.obj)

# One run: "SECONDS KILOBYTES STATUS"; the time by the clock around it,
# the peak the larger of the program and any child it waits for (arg-convert's
# import runs in one).
measure() {
    local status=0 start end
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o peak.txt "$@" >/dev/null 2>&1 || status=$?
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))e-6 $(tail -n 1 peak.txt) $status"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Times and peaks of each command over RUNS rounds, taken in turns.
# compare NAME -- OURS... -- THEIRS...: leaves NAME.ours and NAME.theirs,
# one "SECONDS KILOBYTES STATUS" a line.
compare() {
    local name=$1
    shift 2
    local ours=() theirs=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    theirs=("$@")
    : >"$name.ours"
    : >"$name.theirs"
    # What the last program wrote is on the disk before the next starts, so
    # that one that syncs its files (arg-convert) waits for its own alone.
    for ((r = 0; r < runs; ++r)); do
        rm -rf out out.glb
        sync
        measure "${ours[@]}" >>"$name.ours"
        rm -rf out out.glb
        sync
        measure "${theirs[@]}" >>"$name.theirs"
    done
}

column() { awk -v c="$2" '{ print $c }' "$1" | median; }
statusOf() { awk '{ print $3 }' "$1" | sort -u | tr '\n' ' ' | sed 's/ $//'; }

row() {  # measure case ours floor floor-figure target unit note
    awk -v m="$1" -v c="$2" -v o="$3" -v f="$4" -v ff="$5" -v t="$6" -v u="$7" -v n="$8" \
        'BEGIN { printf "row\t%s\t%s\t%.3f\t%s\t%.3f\t%.3f\t%.3f\t%s\t%s\n", m, c, o, f, ff, (ff > 0) ? o / ff : 0, t, u, n }'
}

commas() { echo "$1" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta'; }
big="$(commas "$faces")-face figure"

compare big -- "$convert" big.obj out --no-eyes --simplify -- assimp export big.obj out.glb
[ "$(statusOf big.ours)" = 0 ] || fail "arg-convert did not convert the $big with --simplify"
[ "$(statusOf big.theirs)" = 0 ] || fail "the importer's tool did not export the $big"
row "convert" "$big, --simplify" "$(column big.ours 1 | awk '{ print $1 * 1000 }')" \
    "assimp export to glb" "$(column big.theirs 1 | awk '{ print $1 * 1000 }')" 1.5 ms \
    "median of $runs, in turns"
row "convert memory" "$big, --simplify" "$(column big.ours 2 | awk '{ print $1 / 1024 }')" \
    "assimp export to glb" "$(column big.theirs 2 | awk '{ print $1 / 1024 }')" 1 MiB \
    "peak resident, the larger of arg-convert and its import child"

# The refusal without --simplify against the import alone, with the same
# steps as arg-convert's import asks for.
compare refusal -- "$convert" big.obj out --no-eyes -- assimp info big.obj -s -tri -ptv -sbpt -guv -tuv
[ "$(statusOf refusal.ours)" = 1 ] || fail "arg-convert did not refuse the $big without --simplify"
[ "$(statusOf refusal.theirs)" = 0 ] || fail "the importer's tool did not import the $big"
row "convert refusal" "$big, no --simplify" "$(column refusal.ours 1 | awk '{ print $1 * 1000 }')" \
    "assimp info, the import alone" "$(column refusal.theirs 1 | awk '{ print $1 * 1000 }')" 1.1 ms \
    "median of $runs, in turns"

small="$(commas "$(awk '$1 == "f" { n += NF - 3 } END { print n }' figure.obj)")-face figure"
compare figure -- "$convert" "$figure" out -- assimp export "$figure" out.glb
[ "$(statusOf figure.ours)" = 0 ] || fail "arg-convert did not convert the $small"
[ "$(statusOf figure.theirs)" = 0 ] || fail "the importer's tool did not export the $small"
row "convert" "$small" "$(column figure.ours 1 | awk '{ print $1 * 1000 }')" \
    "assimp export to glb" "$(column figure.theirs 1 | awk '{ print $1 * 1000 }')" 1.2 ms \
    "median of $runs, in turns"
rm -rf out out.glb big.obj
