/*
 * Encodes an RGB picture wholly in memory before touching its file, so a failed encoding leaves an
 * earlier picture as it was.
 */
#include "tools/headview_shot/image_output.h"

#include <stb_image_write.h>

#include "tools/common/folder_writer.h"

namespace {

void appendTo(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& bottomUpRgb,
              std::string& error) {
    stbi_flip_vertically_on_write(1);
    std::vector<uint8_t> png;
    // The last argument is the bytes from row to row: 640 pixels take 1920, with no padding.
    if (!stbi_write_png_to_func(appendTo, &png, width, height, 3, bottomUpRgb.data(), width * 3)) {
        error = path + ": cannot encode the picture";
        return false;
    }
    return writeFileWhole(path, png, error);
}
