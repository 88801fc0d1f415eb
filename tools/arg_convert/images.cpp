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
            // The real folder's parent, as the system finds it: "." has
            // none by its name, and a link's target has its own.
            std::error_code error;
            const fs::path real = fs::canonical(base, error);
            base = (error ? base : real).parent_path();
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

// The first file that `named` may stand for and `accept` takes.
template <typename Accept>
std::string resolveOne(std::string named, const std::string& modelFolder, const Accept& accept) {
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
        if (isFile(named) && accept(named)) return named;
        fs::path found = followIgnoringCase("/", parts, 1);
        if (!found.empty() && accept(found.string())) return found.string();
    }
    // Relative to the model, then ever shorter tails of the path: a path
    // from another machine ("C:/work/maps/skin.jpg") often ends in one that
    // holds here ("maps/skin.jpg", "skin.jpg").
    for (size_t first = 0; first < parts.size(); ++first) {
        fs::path found = followIgnoringCase(folder, parts, first);
        if (!found.empty() && accept(found.string())) return found.string();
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

// The decoder's reason in words; it names it in a word or two.
std::string decoderReason() {
    const char* reason = stbi_failure_reason();
    if (!reason) return "the image decoder gives no reason";
    const std::string said = reason;
    if (said == "outofdata") return "the file ends early (cut short?)";
    if (said == "too large") return "too large for the image decoder (it takes at most 2^24 pixels a side and 1 GiB)";
    if (said == "unknown image type") return "not an image type the decoder reads";
    return "damaged (the image decoder says \"" + said + "\")";
}

// Grey and grey-with-alpha images are widened, so that every texture is
// written as 24- or 32-bit true colour. Decoding in the file's own channels
// and widening here, rather than asking the decoder for a width first,
// keeps the reason of a failure its own format's, not that of the last
// format tried.
bool takeDecoded(unsigned char* data, int width, int height, int channels, Image& image, std::string& error) {
    if (!data) {
        error = decoderReason();
        return false;
    }
    const int wanted = channels == 2 || channels == 4 ? 4 : 3;
    const size_t pixels = size_t(width) * size_t(height);
    image.width = width;
    image.height = height;
    image.channels = wanted;
    image.pixels.resize(pixels * size_t(wanted));
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* from = data + i * size_t(channels);
        uint8_t* to = &image.pixels[i * size_t(wanted)];
        const bool grey = channels <= 2;
        for (int c = 0; c < 3; ++c) to[c] = from[grey ? 0 : c];
        if (wanted == 4) to[3] = from[channels - 1];
    }
    stbi_image_free(data);
    dropOpaqueAlpha(image);
    return true;
}

}  // namespace

std::string resolveTexturePath(const std::string& named, const std::string& modelFolder, bool insideOnly) {
    if (named.empty()) return {};
    auto accept = [&](const std::string& path) { return !insideOnly || isInsideFolder(path, modelFolder); };
    std::string found = resolveOne(named, modelFolder, accept);
    if (found.empty() && named.find('%') != std::string::npos)
        found = resolveOne(decodePercents(named), modelFolder, accept);
    return found;
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path : full.string();
}

bool isInsideFolder(const std::string& path, const std::string& folder) {
    const fs::path inside = fs::path(absolutePath(path)).lexically_relative(absolutePath(folder.empty() ? "." : folder));
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

bool decodeImageFile(const std::string& path, Image& image, std::string& error) {
    // Opened as a regular file only: a FIFO would block the decoder for ever.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* data = stbi_load_from_file(file.get(), &width, &height, &channels, 0);
    return takeDecoded(data, width, height, channels, image, error);
}

bool decodeImageMemory(const uint8_t* bytes, size_t size, Image& image, std::string& error) {
    if (size > size_t(INT32_MAX)) {
        error = "too large for the image decoder";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* data = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 0);
    return takeDecoded(data, width, height, channels, image, error);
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

uint8_t colourByte(float channel) { return uint8_t(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

Image solidImage(int side, const float rgba[4]) {
    Image image;
    image.width = side;
    image.height = side;
    image.channels = rgba[3] < 1.0f ? 4 : 3;
    for (int i = 0; i < side * side; ++i)
        for (int c = 0; c < image.channels; ++c)
            image.pixels.push_back(colourByte(rgba[c]));
    return image;
}

std::vector<uint8_t> tgaBytes(const Image& image) {
    return encodeTga(image.width, image.height, image.channels, image.pixels.data(), TgaRows::topFirst);
}

Image repeated(const Image& image, const int repeats[2], bool mirrorAcross, bool mirrorUp) {
    Image out;
    out.width = image.width * repeats[0];
    out.height = image.height * repeats[1];
    out.channels = image.channels;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * size_t(out.channels));
    const size_t bytes = size_t(image.channels);
    for (int y = 0; y < out.height; ++y) {
        // Copies count up from the bottom, as the texture coordinate t does;
        // rows count down from the top.
        const int up = out.height - 1 - y;
        int from = up % image.height;
        if (mirrorUp && (up / image.height) % 2 == 1) from = image.height - 1 - from;
        const int sourceRow = image.height - 1 - from;
        for (int x = 0; x < out.width; ++x) {
            int column = x % image.width;
            if (mirrorAcross && (x / image.width) % 2 == 1) column = image.width - 1 - column;
            std::copy_n(&image.pixels[(size_t(sourceRow) * size_t(image.width) + size_t(column)) * bytes], bytes,
                        &out.pixels[(size_t(y) * size_t(out.width) + size_t(x)) * bytes]);
        }
    }
    return out;
}
