#include "tools/headview_shot/image_output.h"

#include <stb_image_write.h>

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& bottomUpRgb) {
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), width, height, 3, bottomUpRgb.data(), width * 3) != 0;
}
