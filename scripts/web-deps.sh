#!/usr/bin/env bash
# Builds the libraries the browser page's converter links, from Debian's own
# source packages, with Debian's emscripten, into one prefix:
#   scripts/web-deps.sh [PREFIX]        (default build/web-deps/prefix)
# Each library is built again only when its Debian source version or this
# recipe changes (a stamp per library in the prefix), so a second run takes
# seconds. The importer keeps to the four formats the page takes (OBJ, glTF,
# FBX, Collada), no exporters, tools or tests, and is built with exceptions on,
# as the converter catches its errors and failed allocations. Prints the
# prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh
ensure_packages "${WEB_PACKAGES[@]}"

prefix=${1:-build/web-deps/prefix}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work=$(dirname "$prefix")/src
mkdir -p "$work"
jobs=${HEADVIEW_JOBS:-$(nproc)}
emscripten=$(emcc --version)
recipe=$( (cat "$0" scripts/deps.sh; echo "${emscripten%%$'\n'*}") | md5sum | cut -c1-12)
source scripts/deps.sh
flags="-O2 -fexceptions"
# The linker's JavaScript passes need Debian's node-acorn.
export NODE_PATH=/usr/share/nodejs
# pkg-config sees the prefix alone, never the machine's own libraries.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=

# compile_archive LIBRARY DEFINES SOURCE...: the C files into
# PREFIX/lib/libLIBRARY.a.
compile_archive() {
    local library=$1 defines=$2 dir=$work/$1-build unit
    shift 2
    rm -rf "$dir" && mkdir -p "$dir" "$prefix/lib/pkgconfig" "$prefix/include"
    for unit in "$@"; do
        emcc $flags $defines -I"$prefix/include" -c "$unit" -o "$dir/$(basename "${unit%.c}").o"
    done
    rm -f "$prefix/lib/lib$library.a"
    emar rcs "$prefix/lib/lib$library.a" "$dir"/*.o
}

ensure_deb_src

version=$(source_version zlib)
if ! built zlib "$version"; then
    echo "Building zlib $version for the browser page"
    src=$(fetch zlib)
    # What zlib's configure finds on a POSIX system.
    compile_archive z "-DHAVE_UNISTD_H -DHAVE_STDARG_H" "$src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
    cp "$src"/{zlib.h,zconf.h} "$prefix/include/"
    printf '%s\n' "prefix=$prefix" 'Name: zlib' 'Description: zlib' 'Version: 1.2.13' \
        'Libs: -L${prefix}/lib -lz' 'Cflags: -I${prefix}/include' >"$prefix/lib/pkgconfig/zlib.pc"
    stamp zlib "$version"
fi

# minizip: the zip archives (.zae) the importer opens.
version=$(source_version minizip)
if ! built minizip "$version"; then
    echo "Building minizip $version for the browser page"
    src=$(fetch minizip)
    compile_archive minizip "" "$src"/{ioapi,unzip,zip}.c
    mkdir -p "$prefix/include/minizip"
    cp "$src"/{ioapi,unzip,zip,crypt}.h "$prefix/include/minizip/"
    printf '%s\n' "prefix=$prefix" 'Name: minizip' 'Description: zip archives' "Version: 1.1" \
        'Requires.private: zlib' 'Libs: -L${prefix}/lib -lminizip -lz' 'Cflags: -I${prefix}/include/minizip' \
        >"$prefix/lib/pkgconfig/minizip.pc"
    stamp minizip "$version"
fi

# libdeflate: the converter's PNG images inflated. Its own Makefile (this
# version has no CMake), the static library alone.
version=$(source_version libdeflate)
if ! built libdeflate "$version"; then
    echo "Building libdeflate $version for the browser page"
    src=$(fetch libdeflate)
    dir=$work/libdeflate-build
    rm -rf "$dir" && cp -a "$src" "$dir"
    make -C "$dir" -j "$jobs" CC=emcc AR=emar CFLAGS="$flags" libdeflate.a >"$dir.log" 2>&1 \
        || { tail -n 40 "$dir.log" >&2; exit 1; }
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$dir/libdeflate.h" "$prefix/include/"
    cp "$dir/libdeflate.a" "$prefix/lib/"
    stamp libdeflate "$version"
fi

cmake_build() {
    local src=$1 build=$2
    shift 2
    emcmake cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 \
        && cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 \
        && cmake --install "$build" >>"$build.log" 2>&1 \
        || { tail -n 40 "$build.log" >&2; return 1; }
}

version=$(source_version meshoptimizer)
if ! built meshoptimizer "$version"; then
    echo "Building meshoptimizer $version for the browser page"
    src=$(fetch meshoptimizer)
    rm -rf "$work/meshoptimizer-build"
    cmake_build "$src" "$work/meshoptimizer-build" -DMESHOPT_BUILD_SHARED_LIBS=OFF -DCMAKE_CXX_FLAGS="$flags"
    stamp meshoptimizer "$version"
fi

# The headers Debian's importer source takes from the system (utf8cpp, stb's
# image reader, kept internal with ASSIMP_USE_STB_IMAGE_STATIC), copied into
# the prefix so that no other system header is seen.
headers=$(dpkg-query -W -f='${Version} ' libstb-dev libutfcpp-dev libtinygltf-dev)
if ! built headers "$headers"; then
    mkdir -p "$prefix/include"
    cp -a /usr/include/stb /usr/include/utf8cpp /usr/include/tiny_gltf.h "$prefix/include/"
    stamp headers "$headers"
fi

# Draco: the compressed meshes of glTF files, which the converter's own glTF
# reader decodes.
version=$(source_version draco)
if ! built draco "$version"; then
    echo "Building Draco $version for the browser page"
    src=$(fetch draco)
    rm -rf "$work/draco-build" "$prefix/lib/cmake/draco"
    # Its build asks where emscripten is, by the environment.
    EMSCRIPTEN=${EMSCRIPTEN:-$(dirname "$(readlink -f "$(command -v emcc)")")} \
        cmake_build "$src" "$work/draco-build" -DDRACO_TESTS=OFF -DDRACO_JS_GLUE=OFF -DDRACO_UNITY_PLUGIN=OFF \
        -DDRACO_MAYA_PLUGIN=OFF -DDRACO_TRANSCODER_SUPPORTED=OFF -DCMAKE_CXX_FLAGS="$flags"
    stamp draco "$version"
fi

version=$(source_version assimp)
if ! built assimp "$version"; then
    echo "Building the Open Asset Import Library $version for the browser page"
    src=$(fetch assimp)
    rm -rf "$work/assimp-build"
    # The importer's own glTF Draco stays off (the converter reads glTF
    # itself); Debian's source asks for a Draco package all the same, so an
    # empty one stands in for it there (the converter finds the real one).
    mkdir -p "$work/draco-stand-in"
    echo 'set(DRACO_LIBRARIES "")' >"$work/draco-stand-in/dracoConfig.cmake"
    importers=()
    for format in OBJ GLTF FBX COLLADA; do importers+=("-DASSIMP_BUILD_${format}_IMPORTER=ON"); done
    cmake_build "$src" "$work/assimp-build" -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF \
        -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_DOCS=OFF -DASSIMP_BUILD_ZLIB=OFF \
        -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF "${importers[@]}" -DASSIMP_NO_EXPORT=ON \
        -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF \
        -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_IGNORE_GIT_HASH=ON -DASSIMP_INSTALL_PDB=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DCMAKE_C_FLAGS="$flags -I$prefix/include" \
        -DCMAKE_CXX_FLAGS="$flags -I$prefix/include -I$prefix/include/utf8cpp -DASSIMP_USE_STB_IMAGE_STATIC" \
        -DCMAKE_DEBUG_POSTFIX= -Ddraco_DIR="$work/draco-stand-in"
    stamp assimp "$version"
fi

echo "$prefix"
