# Debian packages the project needs, and a function that installs the missing
# ones. Sourced by run.sh and test.sh.

# To build and run the viewer.
VIEWER_PACKAGES=(cmake g++ make pkg-config libglut-dev libglu1-mesa-dev libgl1-mesa-dri
                 libx11-dev xvfb xauth xdotool imagemagick fonts-dejavu-core)
# The companion tools.
TOOL_PACKAGES=(libassimp-dev nlohmann-json3-dev libstb-dev libmeshoptimizer-dev libcli11-dev)
# The tests, benchmarks and fuzzers on top of those; f3d renders exported
# models for comparison with the viewer's own frame.
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev x11-utils clang-14 libclang-rt-14-dev valgrind f3d)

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
