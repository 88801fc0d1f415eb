#!/usr/bin/env bash
# Exports the demo head and the figure arg-convert makes of the importer's
# human.zae to every format, and reads the exports with two clients nobody
# here wrote: the glTF validator (npm's gltf-validator, run with the system's
# Node, installed into BUILD-DIR/npm) on each .glb and .gltf, 0 errors and 0
# warnings; and Blender, headless, which imports each file and checks its
# own scene (blender_import.py), and renders the silhouette from each
# exported camera to compare with headview-shot's picture.
#   tests/scripts/check_blender.sh BUILD-DIR      (test.sh's blender stage)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(cd "$1" && pwd)
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
validator_version=2.0.0-dev.3.10
npm_dir=$build/npm
human=/usr/share/assimp/models/Collada/human.zae

install_validator() {
    [ -f "$npm_dir/node_modules/gltf-validator/package.json" ] &&
        grep -qF "\"version\": \"$validator_version\"" "$npm_dir/node_modules/gltf-validator/package.json" && return 0
    mkdir -p "$npm_dir"
    npm install --prefix "$npm_dir" --cache "$npm_dir/cache" --no-audit --no-fund --no-save \
        "gltf-validator@$validator_version"
}

make_folders() {
    "$bin/make-demo-head" "$work/demo" >/dev/null && "$bin/arg-convert" "$human" "$work/figure" >/dev/null
}

# The viewer's frame at rest, at a quarter of the window's size, which the
# renders from the exported cameras are compared with.
shoot() {
    "$bin/headview-shot" "$work/$1" "$work/$1-shot.png" --size 320x256 >/dev/null
}

# export FOLDER NAME OPTIONS...: arg-export FOLDER into work/exports/NAME.
export_one() {
    local folder=$1 name=$2
    shift 2
    "$bin/arg-export" "$work/$folder" "$work/exports/$name" "$@" >/dev/null
}

# The viewer's heights of a folder from arg-info: "LOW HIGH" of the vertices' y.
height_of() {
    "$bin/arg-info" "$work/$1" | sed -nE 's/^bounding box: .* y ([-0-9.e]+) \.\. ([-0-9.e]+), z .*/\1 \2/p'
}
# The faces of a material index, from arg-info.
faces_of() {
    "$bin/arg-info" "$work/$1" | sed -nE "s/^ +$2: +([0-9]+) faces.*/\\1/p"
}

check "npm installs gltf-validator $validator_version into $npm_dir" install_validator
check "make-demo-head and arg-convert $(basename "$human") make the two folders" make_folders
mkdir -p "$work/exports"
files=()
for folder in demo figure; do
    check "headview-shot $folder at rest" shoot "$folder"
    for format in glb gltf dae; do
        check "arg-export $folder $folder.$format --camera" export_one "$folder" "$folder.$format" --camera
        files+=("$folder.$format")
    done
    for format in obj ply stl; do
        check "arg-export $folder $folder.$format" export_one "$folder" "$folder.$format"
        files+=("$folder.$format")
    done
    # The other glTF exports: no camera, and a pose baked in.
    check "arg-export $folder $folder-plain.gltf" export_one "$folder" "$folder-plain.gltf"
    check "arg-export $folder $folder-posed.glb --yaw 20 --pitch -10" \
        export_one "$folder" "$folder-posed.glb" --yaw 20 --pitch -10
done

validate() {
    GLTF_VALIDATOR_MODULE=$npm_dir/node_modules/gltf-validator node "$source_root/tests/scripts/validate_gltf.js" "$@"
}
for file in "$work"/exports/*.glb "$work"/exports/*.gltf; do
    check "glTF validator: $(basename "$file"), 0 errors, 0 warnings" validate "$file"
done

# The glTF heads arg-convert's tests convert, each encoding as written by
# the tests' own code. VRM 0.x names its extension "VRM", without the
# vendor prefix the validator asks of an extension's name.
write_fixtures() { "$build/tests/support/write_gltf_fixtures" "$work/gltf-fixtures" >"$work/gltf-fixtures.txt"; }
check "write_gltf_fixtures writes the tests' glTF heads" write_fixtures
while read -r file; do
    case $file in
    */vrm0/*) check "glTF validator: the tests' $(basename "$(dirname "$file")") head, 0 errors, 0 warnings" \
        validate --ignore INVALID_EXTENSION_NAME_FORMAT "$file" ;;
    *) check "glTF validator: the tests' $(basename "$(dirname "$file")") head, 0 errors, 0 warnings" validate "$file" ;;
    esac
done <"$work/gltf-fixtures.txt"

# The cases for Blender, one a file: what its scene must hold.
cases() {
    local first=1 file folder format eyes camera textures
    echo "["
    for file in "${files[@]}"; do
        folder=${file%%.*}
        format=${file##*.}
        camera=false eyes=none textures=0
        case $format in
        glb | gltf | dae) eyes=pivots camera=true ;;
        obj) eyes=objects ;;
        esac
        case $format in glb | gltf | dae | obj) textures=$(find "$work/$folder" -name '3ds_tez*.tga' | wc -l) ;; esac
        read -r low high < <(height_of "$folder")
        [ $first = 1 ] || echo ","
        first=0
        printf '{"name": "%s", "file": "%s", "height": [%s, %s], "eyes": "%s", "camera": %s, "textures": %s,' \
            "$file" "$work/exports/$file" "$low" "$high" "$eyes" "$camera" "$textures"
        printf ' "shot": "%s", "render": "%s",' "$([ "$camera" = true ] && echo "$work/$folder-shot.png")" \
            "$work/$file-render.png"
        printf ' "eye_faces": {"left_eye": %s, "right_eye": %s}}\n' "$(faces_of "$folder" 0)" "$(faces_of "$folder" 1)"
    done
    echo "]"
}
cases >"$work/cases.json"

blender -b --factory-startup --python "$source_root/tests/scripts/blender_import.py" -- "$work/cases.json" \
    >"$work/blender.out" 2>&1
blender_passed=$(sed -nE 's/^Blender checks: ([0-9]+) passed, ([0-9]+) failed$/\1/p' "$work/blender.out")
blender_failed=$(sed -nE 's/^Blender checks: ([0-9]+) passed, ([0-9]+) failed$/\2/p' "$work/blender.out")
grep -E '^(ok|FAIL)  |^      ' "$work/blender.out"
if [ -n "$blender_passed" ]; then
    checks_passed=$((checks_passed + blender_passed))
    checks_failed=$((checks_failed + blender_failed))
else
    echo "FAIL  Blender ran the checks to their end; it said:"
    tail -n 30 "$work/blender.out" | sed 's/^/      /'
    checks_failed=$((checks_failed + 1))
fi
finish_checks Blender
