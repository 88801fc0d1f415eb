#!/usr/bin/env bash
# Builds the libraries the Windows programs link, from Debian's own source
# packages, with the mingw-w64 toolchain (cmake/mingw-w64-x86_64.cmake), into
# one prefix:
#   scripts/windows-deps.sh [PREFIX]        (default build/windows-deps/prefix)
# Each library is built again only when its Debian source version changes (a
# stamp per library in the prefix), so a second run takes seconds. zlib comes
# built (libz-mingw-w64-dev); the header-only ones (CLI11, nlohmann-json, stb's
# headers, utf8cpp, tinygltf's reader) are Debian's packages, their headers
# copied into the prefix.
# Prints the prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh
ensure_packages "${WINDOWS_PACKAGES[@]}"

prefix=${1:-build/windows-deps/prefix}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work=$(dirname "$prefix")/src
mkdir -p "$work"
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${HEADVIEW_JOBS:-$(nproc)}
recipe=$(cat "$0" scripts/deps.sh "$toolchain" | md5sum | cut -c1-12)
source scripts/deps.sh

cmake_build() {
    local src=$1 build=$2
    shift 2
    cmake -S "$src" -B "$build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DHEADVIEW_WINDOWS_PREFIX="$prefix" "$@" >"$build.log" 2>&1 \
        && cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 \
        && cmake --install "$build" >>"$build.log" 2>&1 \
        || { tail -n 40 "$build.log" >&2; return 1; }
}

ensure_deb_src

# freeglut: static only, so the viewer needs no DLL of it (its CMake package
# gives users FREEGLUT_STATIC, and winmm and gdi32, which it calls); as the
# GLUT, so that GL/glut.h is there.
version=$(source_version freeglut)
if ! built freeglut "$version"; then
    echo "Building freeglut $version for Windows"
    src=$(fetch freeglut)
    rm -rf "$work/freeglut-build"
    cmake_build "$src" "$work/freeglut-build" -DFREEGLUT_BUILD_SHARED_LIBS=OFF \
        -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_GLES=OFF -DFREEGLUT_REPLACE_GLUT=ON
    stamp freeglut "$version"
fi

# The header-only libraries, from Debian's packages as they are, with their
# CMake and pkg-config files; stb's headers too, for the stb library below
# and the importer library's own PNG reader.
headers=$(dpkg-query -W -f='${Version} ' libcli11-dev nlohmann-json3-dev libstb-dev libutfcpp-dev libtinygltf-dev)
if ! built headers "$headers"; then
    echo "Copying the header-only libraries"
    mkdir -p "$prefix/include" "$prefix/share/cmake" "$prefix/lib/pkgconfig"
    cp -a /usr/include/CLI /usr/include/nlohmann /usr/include/stb /usr/include/utf8cpp /usr/include/tiny_gltf.h \
        "$prefix/include/"
    cp -a /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
    stamp headers "$headers"
fi

# stb: Debian's libstb is its headers compiled once; the same here, for the
# three the tools use.
version=$(dpkg-query -W -f='${Version}' libstb-dev)
if ! built stb "$version"; then
    echo "Building stb $version for Windows"
    dir=$work/stb-build
    rm -rf "$dir" && mkdir -p "$dir"
    cat >"$dir/stb.c" <<'C'
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_image_resize.h>
C
    x86_64-w64-mingw32-gcc-posix -O2 -I"$prefix/include/stb" -c "$dir/stb.c" -o "$dir/stb.o"
    rm -f "$prefix/lib/libstb.a"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libstb.a" "$dir/stb.o"
    printf '%s\n' "prefix=$prefix" 'Name: stb' 'Description: stb image libraries' "Version: $version" \
        'Libs: -L${prefix}/lib -lstb' 'Cflags: -I${prefix}/include/stb' >"$prefix/lib/pkgconfig/stb.pc"
    stamp stb "$version"
fi

# minizip (zip archives such as .zae, for the importer library), from its own
# Debian source: four C files over Debian's zlib for Windows.
version=$(source_version minizip)
if ! built minizip "$version"; then
    echo "Building minizip $version for Windows"
    src=$(fetch minizip)
    dir=$work/minizip-build
    rm -rf "$dir" && mkdir -p "$dir" "$prefix/include/minizip"
    for unit in ioapi unzip zip iowin32; do
        x86_64-w64-mingw32-gcc-posix -O2 -c "$src/$unit.c" -o "$dir/$unit.o"
    done
    rm -f "$prefix/lib/libminizip.a"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libminizip.a" "$dir"/*.o
    cp "$src"/{ioapi,unzip,zip,iowin32,crypt}.h "$prefix/include/minizip/"
    printf '%s\n' "prefix=$prefix" 'Name: minizip' 'Description: zip archives' "Version: 1.1" \
        'Requires.private: zlib' 'Libs: -L${prefix}/lib -lminizip -lz' 'Cflags: -I${prefix}/include/minizip' \
        >"$prefix/lib/pkgconfig/minizip.pc"
    printf '%s\n' 'prefix=/usr/x86_64-w64-mingw32' 'Name: zlib' 'Description: zlib' 'Version: 1.2.13' \
        'Libs: -L${prefix}/lib -lz' 'Cflags: -I${prefix}/include' >"$prefix/lib/pkgconfig/zlib.pc"
    stamp minizip "$version"
fi

# libdeflate, which inflates the converter's PNG images: its own Makefile
# (this version has no CMake), the static library alone, so that no DLL
# ships. For a MinGW compiler the Makefile names it libdeflatestatic.lib; it
# goes into the prefix by the name the build looks for, libdeflate.a.
version=$(source_version libdeflate)
if ! built libdeflate "$version"; then
    echo "Building libdeflate $version for Windows"
    src=$(fetch libdeflate)
    dir=$work/libdeflate-build
    rm -rf "$dir" && cp -a "$src" "$dir"
    make -C "$dir" -j "$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar libdeflatestatic.lib \
        >"$dir.log" 2>&1 || { tail -n 40 "$dir.log" >&2; exit 1; }
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$dir/libdeflate.h" "$prefix/include/"
    cp "$dir/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
    stamp libdeflate "$version"
fi

version=$(source_version meshoptimizer)
if ! built meshoptimizer "$version"; then
    echo "Building meshoptimizer $version for Windows"
    src=$(fetch meshoptimizer)
    rm -rf "$work/meshoptimizer-build"
    cmake_build "$src" "$work/meshoptimizer-build" -DMESHOPT_BUILD_SHARED_LIBS=OFF
    stamp meshoptimizer "$version"
fi

# Draco, whose decoder reads glTF's compressed primitives: the library
# alone, static.
version=$(source_version draco)
if ! built draco "$version"; then
    echo "Building Draco $version for Windows"
    src=$(fetch draco)
    rm -rf "$work/draco-build" "$prefix/lib/cmake/draco"
    cmake_build "$src" "$work/draco-build" -DDRACO_TESTS=OFF -DDRACO_JS_GLUE=OFF -DDRACO_UNITY_PLUGIN=OFF \
        -DDRACO_MAYA_PLUGIN=OFF -DDRACO_TRANSCODER_SUPPORTED=OFF
    stamp draco "$version"
fi

# The Open Asset Import Library: every importer, the exporters arg-export
# writes with (glTF, OBJ, Collada, PLY, STL), no tools, tests or samples. Its
# own copy of stb_image is kept internal (ASSIMP_USE_STB_IMAGE_STATIC), so
# that it does not clash with the stb library above in one static program.
version=$(source_version assimp)
if ! built assimp "$version"; then
    echo "Building the Open Asset Import Library $version for Windows"
    src=$(fetch assimp)
    rm -rf "$work/assimp-build"
    # Debian's source asks for its Draco library unconditionally; glTF's
    # Draco compression stays off in it (as ASSIMP_ENABLE_DRACO is not set),
    # so an empty package stands in for it there (its users find the real one).
    mkdir -p "$work/draco-stand-in"
    echo 'set(DRACO_LIBRARIES "")' >"$work/draco-stand-in/dracoConfig.cmake"
    exporters=()
    for format in GLTF OBJ COLLADA PLY STL; do exporters+=("-DASSIMP_BUILD_${format}_EXPORTER=ON"); done
    cmake_build "$src" "$work/assimp-build" -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF \
        -DASSIMP_BUILD_SAMPLES=OFF -DASSIMP_BUILD_DOCS=OFF -DASSIMP_BUILD_ZLIB=OFF \
        -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF "${exporters[@]}" \
        -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_IGNORE_GIT_HASH=ON -DASSIMP_INSTALL_PDB=OFF \
        -DCMAKE_C_FLAGS="-I$prefix/include" \
        -DCMAKE_CXX_FLAGS="-I$prefix/include -I$prefix/include/utf8cpp -DASSIMP_USE_STB_IMAGE_STATIC" -DCMAKE_DEBUG_POSTFIX= -Ddraco_DIR="$work/draco-stand-in"
    stamp assimp "$version"
fi

echo "$prefix"
