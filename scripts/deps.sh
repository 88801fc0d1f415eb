# What the scripts that build libraries from Debian's source packages share
# (windows-deps.sh, web-deps.sh). Sourced after $work (where sources unpack),
# $prefix and $recipe (a hash of the recipe, so that a changed recipe builds
# again) are set.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# apt-get source needs deb-src entries beside the deb ones; one file of them
# is added, mirroring the machine's own entries, when there are none.
ensure_deb_src() {
    if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    local list=/etc/apt/sources.list.d/headview-deb-src.sources
    echo "Adding deb-src entries: $list"
    {
        local file
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -f "$file" ] || continue
            sed -E 's/^Types:.*/Types: deb-src/' "$file"
            echo
        done
    } | "${sudo[@]}" tee "$list" >/dev/null
    if [ -f /etc/apt/sources.list ]; then
        sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list \
            | "${sudo[@]}" tee /etc/apt/sources.list.d/headview-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update
}

# The version apt-get source would fetch.
source_version() {
    apt-cache showsrc "$1" 2>/dev/null | sed -nE 's/^Version: //p' | sort -V | tail -n 1
}

# fetch SOURCE: unpacks the source package into $work and prints its folder.
fetch() {
    local name=$1 version
    version=$(source_version "$name")
    [ -n "$version" ] || { echo "no source package $name" >&2; return 1; }
    local upstream=${version#*:}
    upstream=${upstream%-*}
    local dir=$work/$name-$version
    if [ ! -d "$dir" ]; then
        (cd "$work" && rm -rf "$name"-* && apt-get source --download-only "$name" >&2 \
            && dpkg-source -x --no-check "${name}_${upstream}"-*.dsc "$dir" >&2 \
            && rm -f "${name}_"*)
    fi
    echo "$dir"
}

# built NAME VERSION: true when the prefix holds NAME at VERSION, built by this
# recipe as it is now.
built() { [ "$(cat "$prefix/.stamp-$1" 2>/dev/null)" = "$2 $recipe" ]; }
stamp() { echo "$2 $recipe" >"$prefix/.stamp-$1"; }
