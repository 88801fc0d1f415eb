#!/usr/bin/env bash
# Makes the Debian package of a build with cpack, checks its files and its
# control fields, unpacks it into a scratch root and runs the programs there.
#   tests/scripts/check_package.sh BUILD-DIR      (test.sh runs it)
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$(cd "$1" && pwd)
arch=$(dpkg --print-architecture)
deb=$build/package/headview_$(project_version)_$arch.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_package() {
    rm -f "$deb"
    cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.out" 2>&1 || { cat "$work/cpack.out"; return 1; }
    [ -s "$deb" ] || { echo "no $deb; cpack made:"; ls "$build/package"; return 1; }
}

# Every file the package holds, and no other.
programs=(headview arg-convert arg-export arg-info headview-shot make-demo-head)
expected_files() {
    local program
    for program in "${programs[@]}"; do
        echo "-rwxr-xr-x ./usr/bin/$program"
        echo "-rw-r--r-- ./usr/share/man/man1/$program.1.gz"
    done
    echo "-rw-r--r-- ./usr/share/doc/headview/README.md"
    echo "-rw-r--r-- ./usr/share/doc/headview/copyright"
    echo "-rw-r--r-- ./usr/share/doc/headview/docs/demo-head.png"
    echo "-rw-r--r-- ./usr/share/doc/headview/docs/own-head.png"
    echo "-rw-r--r-- ./usr/share/doc/headview/docs/web-page.png"
}
holds_the_files() {
    # dpkg-deb -c: mode, owner, size, date, time, path.
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | sort >"$work/files" || return 1
    expected_files | sort >"$work/expected"
    diff "$work/expected" "$work/files" || { echo "(< expected, > in the package)"; return 1; }
    dpkg-deb -c "$deb" | awk '$2 != "root/root" { print "not owned by root: " $0; bad = 1 } END { exit bad }'
}

# field NAME PATTERN: the control field matches the extended regular expression.
field() {
    local value
    value=$(dpkg-deb -f "$deb" "$1") || return 1
    grep -qE -- "$2" <<<"$value" || { echo "$1: '$value' does not match '$2'"; return 1; }
}
# The control archive as dpkg-deb -I lists it: the fields and the checksums.
has_control_members() {
    dpkg-deb -I "$deb" >"$work/info" || return 1
    holds " control" "$work/info" && holds " md5sums" "$work/info"
}

check "cpack makes $(basename "$deb")" make_package
check "dpkg-deb -I lists control and md5sums" has_control_members
check "dpkg-deb -c lists the programs, pages and documents only" holds_the_files
fields=(
    "Package|^headview$"
    "Version|^$(project_version)$"
    "Architecture|^$arch$"
    "Section|^graphics$"
    "Maintainer|."
    "Description|^viewer of a textured 3-D head model"
    "Description|arg-convert makes such a model folder"
    "Depends|(^|, )libc6 "
    "Depends|(^|, )libstdc\+\+6 "
    "Depends|(^|, )libassimp"
    "Depends|(^|, )libglut"
    "Depends|(^|, )libglu1-mesa"
    "Depends|(^|, )libx11-6"
    "Recommends|^xvfb$"
)
for entry in "${fields[@]}"; do
    check "control field ${entry%%|*} matches ${entry#*|}" field "${entry%%|*}" "${entry#*|}"
done
check "dpkg -x unpacks it into a scratch root" dpkg -x "$deb" "$work/root"
check_installed_tree "$work/root/usr"
finish_checks "Debian package"
