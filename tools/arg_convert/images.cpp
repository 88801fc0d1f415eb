#include "tools/arg_convert/images.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "io/regular_file.h"
#include "model/budgets.h"
#include "textures/tga_writer.h"
#include "tools/arg_convert/png_decode.h"

namespace {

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

// Grey and grey-with-alpha images are widened, so that every later stage
// takes 3 or 4 channels; a grey one without alpha is marked so, to be
// written as grey again. Decoding in the file's own channels
// and widening here, rather than asking the decoder for a width first,
// keeps the reason of a failure its own format's, not that of the last
// format tried.
// What every decoding ends with: the alpha channel dropped where the image
// is opaque, and a grey one without alpha marked so.
bool finishDecoded(Image& image, int channels) {
    dropOpaqueAlpha(image);
    image.grey = channels <= 2 && image.channels == 3;
    return true;
}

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
    if (channels == wanted) {
        image.pixels.assign(data, data + pixels * size_t(wanted));
    } else {
        image.pixels.resize(pixels * size_t(wanted));
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* from = data + i * size_t(channels);
            uint8_t* to = &image.pixels[i * size_t(wanted)];
            for (int c = 0; c < 3; ++c) to[c] = from[0];
            if (wanted == 4) to[3] = from[channels - 1];
        }
    }
    stbi_image_free(data);
    return finishDecoded(image, channels);
}

// An image is judged by its header before it is decoded: a small file may
// declare gigabytes of pixels. A header the decoder cannot read is left to
// the decoding, which tells why.
bool withinPixelBudget(int known, int width, int height, std::string& error) {
    if (!known || int64_t(width) * height <= kMaxDecodedPixels) return true;
    error = "its header declares " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels, more than the " + std::to_string(kMaxDecodedPixels) + " an image may have";
    return false;
}

// The whole of a file that begins as a PNG file does (its position then at
// its start again); false, with nothing read, for any other file or one
// too large to read whole.
bool readPng(std::FILE* file, std::vector<uint8_t>& bytes) {
    constexpr long kMostBytes = long(1) << 30;
    std::rewind(file);
    uint8_t start[8] = {};
    const bool png = std::fread(start, 1, sizeof start, file) == sizeof start &&
                     std::memcmp(start, "\x89PNG\r\n\x1a\n", sizeof start) == 0;
    long size = -1;
    if (png && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::rewind(file);
    if (size < 0 || size > kMostBytes) return false;
    bytes.resize(size_t(size));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::rewind(file);
    if (!read) bytes.clear();
    return read;
}

// The decoder keeps the reason of its last failure in one place for the
// whole process: one image is decoded at a time, so that each reason is
// the failure's own whichever thread decodes.
std::mutex decoding;

}  // namespace

bool decodeImageFile(const std::string& path, Image& image, std::string& error) {
    // Opened as a regular file only: a FIFO would block the decoder for ever.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    int width = 0, height = 0, channels = 0;
    {
        const std::lock_guard<std::mutex> one(decoding);
        const int known = stbi_info_from_file(file.get(), &width, &height, &channels);
        if (!withinPixelBudget(known, width, height, error)) return false;
    }
    // A PNG file of the common kind is read whole for its own decoding.
    std::vector<uint8_t> bytes;
    if (readPng(file.get(), bytes) && decodeCommonPng(bytes.data(), bytes.size(), image))
        return finishDecoded(image, image.channels);
    std::rewind(file.get());
    const std::lock_guard<std::mutex> one(decoding);
    unsigned char* data = stbi_load_from_file(file.get(), &width, &height, &channels, 0);
    return takeDecoded(data, width, height, channels, image, error);
}

bool decodeImageMemory(const uint8_t* bytes, size_t size, Image& image, std::string& error) {
    if (size > size_t(INT32_MAX)) {
        error = "too large for the image decoder";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    {
        const std::lock_guard<std::mutex> one(decoding);
        const int known = stbi_info_from_memory(bytes, int(size), &width, &height, &channels);
        if (!withinPixelBudget(known, width, height, error)) return false;
    }
    if (decodeCommonPng(bytes, size, image)) return finishDecoded(image, image.channels);
    const std::lock_guard<std::mutex> one(decoding);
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
    out.grey = image.grey;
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
    if (image.grey && image.channels == 3) {
        std::vector<uint8_t> grey(image.pixels.size() / 3);
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = image.pixels[i * 3];
        return encodeTga(image.width, image.height, 1, grey.data(), TgaRows::topFirst);
    }
    return encodeTga(image.width, image.height, image.channels, image.pixels.data(), TgaRows::topFirst);
}

Image repeated(const Image& image, const int repeats[2], bool mirrorAcross, bool mirrorUp) {
    Image out;
    out.width = image.width * repeats[0];
    out.height = image.height * repeats[1];
    out.channels = image.channels;
    out.grey = image.grey;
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
