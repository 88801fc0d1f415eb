// Fuzzes the converter's import-and-convert path: a small mesh file in one of
// a few formats (the first byte picks OBJ, PLY, STL or glTF, and a second
// the options) through importModel, decide and build, in memory. Whatever
// the importer hands over must be refused or converted, never crash the
// stages after it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/arg_convert/convert.h"
#include "tools/arg_convert/source.h"

namespace {

const char* const kExtensions[] = {"obj", "ply", "stl", "gltf"};

// In memory where there is a tmpfs for it: every input goes to a file for
// the importer to open.
const std::string& scratchFolder() {
    static const std::string folder = [] {
        char inMemory[] = "/dev/shm/fuzz-convert-XXXXXX";
        char onDisk[] = "/tmp/fuzz-convert-XXXXXX";
        const char* made = mkdtemp(inMemory);
        if (!made) made = mkdtemp(onDisk);
        if (!made) std::abort();
        return std::string(made);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string path = scratchFolder() + "/mesh." + kExtensions[data[0] % 4];
    const uint8_t flags = data[1];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 2 && std::fwrite(data + 2, 1, size - 2, file) != size - 2) std::abort();
    if (std::fclose(file) != 0) std::abort();

    SourceModel source;
    std::string error;
    if (importModel(path, source, error)) {
        ConvertOptions options;
        options.mergeMaterials = flags & 1;
        options.simplify = flags & 2;
        options.centre = !(flags & 4);
        options.version = flags & 8 ? kFileVersions[0] : kFileVersions[1];
        ConvertResult result;
        Decision decision;
        BuiltFolder built;
        if (decide(source, options, decision, result)) build(source, decision, "fuzz", built, result);
    }
    std::remove(path.c_str());
    return 0;
}
