// Writes each glTF head the tests convert into FOLDER/ENCODING/, for the
// glTF validator in test.sh's blender stage; prints the model files' paths.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/gltf_bytes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_gltf_fixtures FOLDER\n");
        return 2;
    }
    for (const gltf_bytes::EncodingName& encoding : gltf_bytes::kEncodings) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / encoding.name;
        std::filesystem::create_directories(folder);
        const gltf_bytes::Files files = gltf_bytes::headFile(encoding.encoding);
        for (const auto& [name, bytes] : files.files) {
            std::ofstream out(folder / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out) return 1;
        }
        std::printf("%s\n", (folder / files.name).string().c_str());
    }
    return 0;
}
