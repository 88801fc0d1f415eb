# Debian packages the project needs, and a function that installs the missing
# ones. Sourced by run.sh and test.sh.

# To build and run the viewer.
VIEWER_PACKAGES=(cmake g++ make pkg-config libglut-dev libglu1-mesa-dev libgl1-mesa-dri
                 libx11-dev xvfb xauth xdotool imagemagick fonts-dejavu-core)
# The companion tools, and help2man for their manual pages.
TOOL_PACKAGES=(libassimp-dev libtinygltf-dev libdraco-dev nlohmann-json3-dev libstb-dev libmeshoptimizer-dev libcli11-dev
               libdeflate-dev help2man)
# The tests, benchmarks and fuzzers on top of those; dpkg-dev and man-db to
# build the Debian package and read its manual pages; real models to convert;
# f3d renders exported models for comparison with the viewer's own frame;
# chromium shows arg-export's web page, headless, to its tests and benchmarks,
# firefox-esr to its tests as the second engine, and poppler-utils' pdftoppm
# reads the page printed to PDF;
# Blender (with the numpy its glTF importer needs) and Node, which runs the
# glTF validator, read the exports in the blender stage.
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev x11-utils clang-14 libclang-rt-14-dev valgrind
               dpkg-dev man-db assimp-testmodels f3d chromium firefox-esr poppler-utils blender python3-numpy nodejs)
# The Windows build, on a machine with nothing else: CMake, make and
# pkg-config to build, the cross compiler (posix threads), Wine to run its
# programs, zlib built for it, the installer maker, 7z to list the installer,
# dpkg-dev for apt-get source, ImageMagick for the viewer's icon; the
# header-only libraries (CLI11, nlohmann-json, stb, the glTF reader) and
# utf8cpp, which the importer library's Debian source takes from the system.
WINDOWS_PACKAGES=(cmake make pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
                  libz-mingw-w64-dev nsis p7zip-full dpkg-dev imagemagick libcli11-dev nlohmann-json3-dev
                  libstb-dev libutfcpp-dev libtinygltf-dev)
# The browser page, built from the same C++ to WebAssembly (the web stage;
# its tests run in the test packages' Chromium): its converter's libraries
# built from Debian's source packages (scripts/web-deps.sh), cmake and make for their
# builds, dpkg-dev for apt-get source, the headers the importer's source
# takes from the system; unzip opens the folders the page saves, in its tests.
WEB_PACKAGES=(emscripten cmake make dpkg-dev libstb-dev libutfcpp-dev unzip libtinygltf-dev)
# The viewers a user might pick instead, measured beside ours by the full
# benchmark run only (bench/run.sh).
PEER_PACKAGES=(f3d view3dscene)
# The converter's benchmark runs the importer's own command-line tool beside
# arg-convert on the same files, and GNU time for the peak memory of each.
BENCH_PACKAGES=(assimp-utils time)

# npm installs the glTF validator for the blender stage. Debian packages it
# apart from Node; a Node that brings its own npm needs no other.
ensure_npm() {
    command -v npm >/dev/null || ensure_packages npm
}

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
