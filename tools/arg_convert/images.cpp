#include "tools/arg_convert/images.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "io/regular_file.h"
#include "textures/tga_writer.h"

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The entry of `folder` named `name`, exactly or else in another letter case.
fs::path findEntry(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(folder / name, error)) return folder / name;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (sameIgnoringCase(it->path().filename().string(), name)) return it->path();
    return {};
}

// Follows `parts` down from `base`, each in any letter case.
fs::path followIgnoringCase(fs::path base, const std::vector<std::string>& parts, size_t first) {
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            base = base.parent_path();
            continue;
        }
        base = findEntry(base, part);
        if (base.empty()) return {};
    }
    return isFile(base) ? base : fs::path();
}

std::string decodePercents(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string resolveOne(std::string named, const std::string& modelFolder) {
    std::replace(named.begin(), named.end(), '\\', '/');
    if (named.rfind("file://", 0) == 0) named = named.substr(7);
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t slash = named.find('/', start);
        parts.push_back(named.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const fs::path folder = modelFolder.empty() ? fs::path(".") : fs::path(modelFolder);
    if (!named.empty() && named[0] == '/') {
        if (isFile(named)) return named;
        fs::path found = followIgnoringCase("/", parts, 1);
        if (!found.empty()) return found.string();
    }
    // Relative to the model, then ever shorter tails of the path: a path
    // from another machine ("C:/work/maps/skin.jpg") often ends in one that
    // holds here ("maps/skin.jpg", "skin.jpg").
    for (size_t first = 0; first < parts.size(); ++first) {
        fs::path found = followIgnoringCase(folder, parts, first);
        if (!found.empty()) return found.string();
    }
    return {};
}

// Drops an alpha channel that is opaque everywhere.
void dropOpaqueAlpha(Image& image) {
    if (image.channels != 4) return;
    const size_t pixels = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < pixels; ++i)
        if (image.pixels[i * 4 + 3] != 255) return;
    std::vector<uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + size_t(c)] = image.pixels[i * 4 + size_t(c)];
    image.pixels.swap(rgb);
    image.channels = 3;
}

bool takeDecoded(unsigned char* data, int width, int height, int channels, Image& image, std::string& error) {
    if (!data) {
        const char* reason = stbi_failure_reason();
        error = reason ? reason : "cannot decode";
        return false;
    }
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign(data, data + size_t(width) * size_t(height) * size_t(channels));
    stbi_image_free(data);
    dropOpaqueAlpha(image);
    return true;
}

// Grey and grey-with-alpha images are widened, so that every texture is
// written as 24- or 32-bit true colour.
int channelsFor(int sourceChannels) { return sourceChannels == 2 || sourceChannels == 4 ? 4 : 3; }

}  // namespace

std::string resolveTexturePath(const std::string& named, const std::string& modelFolder) {
    if (named.empty()) return {};
    std::string found = resolveOne(named, modelFolder);
    if (found.empty() && named.find('%') != std::string::npos) found = resolveOne(decodePercents(named), modelFolder);
    return found;
}

bool decodeImageFile(const std::string& path, Image& image, std::string& error) {
    // Opened as a regular file only: a FIFO would block the decoder for ever.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(file.get(), &width, &height, &channels)) {
        const char* reason = stbi_failure_reason();
        error = reason ? reason : "not an image stb_image reads";
        return false;
    }
    const int wanted = channelsFor(channels);
    unsigned char* data = stbi_load_from_file(file.get(), &width, &height, &channels, wanted);
    return takeDecoded(data, width, height, wanted, image, error);
}

bool decodeImageMemory(const uint8_t* bytes, size_t size, Image& image, std::string& error) {
    int width = 0, height = 0, channels = 0;
    if (size > size_t(INT32_MAX) || !stbi_info_from_memory(bytes, int(size), &width, &height, &channels)) {
        const char* reason = stbi_failure_reason();
        error = reason ? reason : "not an image stb_image reads";
        return false;
    }
    const int wanted = channelsFor(channels);
    unsigned char* data = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, wanted);
    return takeDecoded(data, width, height, wanted, image, error);
}

int powerOfTwoSide(int side) {
    int lower = 1;
    while (lower * 2 <= side && lower < kMaxTextureSide) lower *= 2;
    if (lower >= kMaxTextureSide) return kMaxTextureSide;
    // Nearer by ratio: side / lower against 2 * lower / side.
    return int64_t(side) * side > int64_t(2) * lower * lower ? lower * 2 : lower;
}

Image resized(const Image& image, int width, int height) {
    if (image.width == width && image.height == height) return image;
    Image out;
    out.width = width;
    out.height = height;
    out.channels = image.channels;
    out.pixels.resize(size_t(width) * size_t(height) * size_t(image.channels));
    stbir_resize_uint8(image.pixels.data(), image.width, image.height, 0, out.pixels.data(), width, height, 0,
                       image.channels);
    return out;
}

Image toPowerOfTwo(const Image& image) {
    return resized(image, powerOfTwoSide(image.width), powerOfTwoSide(image.height));
}

Image solidImage(int side, const float rgba[4]) {
    Image image;
    image.width = side;
    image.height = side;
    image.channels = rgba[3] < 1.0f ? 4 : 3;
    for (int i = 0; i < side * side; ++i)
        for (int c = 0; c < image.channels; ++c)
            image.pixels.push_back(uint8_t(std::lround(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f)));
    return image;
}

std::vector<uint8_t> tgaBytes(const Image& image) {
    return encodeTga(image.width, image.height, image.channels, image.pixels.data(), TgaRows::topFirst);
}
