#include "tools/arg_convert/png_decode.h"

#include <libdeflate.h>
// HEADVIEW_PNG_BYTEWISE keeps to bytes where there are vectors, for a test
// of what the page's WebAssembly runs.
#if defined(__SSE2__) && !defined(HEADVIEW_PNG_BYTEWISE)
#define HEADVIEW_PNG_SSE2 1
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "model/budgets.h"

namespace {

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
// The general decoder's own limit on a side.
constexpr uint32_t kMostSide = uint32_t(1) << 24;

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool isType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// An ancillary chunk (its type's first letter lower case) may be skipped;
// a critical one that is not understood may not.
bool isAncillary(const uint8_t* type) { return (type[0] & 0x20) != 0; }

// A pixel's bytes as a word, for the vector registers.
template <int kBytes>
int32_t readWord(const uint8_t* p) {
    int32_t word = 0;
    std::memcpy(&word, p, kBytes);
    return word;
}

#if !defined(HEADVIEW_PNG_SSE2)
// The predictor nearest to left + above - aboveLeft, ties to the left, then
// above; without branches, which its bytes would mispredict.
inline int paeth(int left, int above, int aboveLeft) {
    const int toLeft = std::abs(above - aboveLeft), toAbove = std::abs(left - aboveLeft),
              toAboveLeft = std::abs(left + above - 2 * aboveLeft);
    const int notLeft = toAbove <= toAboveLeft ? above : aboveLeft;
    return toLeft <= toAbove && toLeft <= toAboveLeft ? left : notLeft;
}
#endif

// The Paeth filter's row after its first pixel: each pixel's channels
// together where the processor has vectors of them (the pixel to the left
// is each one's input, so that pixels cannot go side by side).
template <int kBytes>
void paethRow(const uint8_t* in, const uint8_t* above, uint8_t* out, size_t length) {
#if defined(HEADVIEW_PNG_SSE2)
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const uint8_t* p) {
        int32_t word = 0;
        std::memcpy(&word, p, kBytes);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
    };
    auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    __m128i left = load(out), aboveLeft = load(above);
    for (size_t i = kBytes; i < length; i += kBytes) {
        const __m128i up = load(above + i);
        const __m128i fromAbove = _mm_sub_epi16(up, aboveLeft), fromLeft = _mm_sub_epi16(left, aboveLeft);
        const __m128i toLeft = absolute(fromAbove), toAbove = absolute(fromLeft),
                      toAboveLeft = absolute(_mm_add_epi16(fromAbove, fromLeft));
        // Ties go to the left, then above, as with one pixel at a time.
        const __m128i notLeft = _mm_cmpgt_epi16(toLeft, _mm_min_epi16(toAbove, toAboveLeft));
        const __m128i useAboveLeft = _mm_cmpgt_epi16(toAbove, toAboveLeft);
        const __m128i other = _mm_or_si128(_mm_and_si128(useAboveLeft, aboveLeft), _mm_andnot_si128(useAboveLeft, up));
        const __m128i predicted = _mm_or_si128(_mm_and_si128(notLeft, other), _mm_andnot_si128(notLeft, left));
        const __m128i sum = _mm_add_epi8(_mm_packus_epi16(predicted, zero), _mm_cvtsi32_si128(readWord<kBytes>(in + i)));
        const int32_t word = _mm_cvtsi128_si32(sum);
        std::memcpy(out + i, &word, kBytes);
        left = _mm_unpacklo_epi8(sum, zero);
        aboveLeft = up;
    }
#else
    for (size_t i = kBytes; i < length; ++i) out[i] = uint8_t(in[i] + paeth(out[i - kBytes], above[i], above[i - kBytes]));
#endif
}

// One row unfiltered into `out`, from its filtered bytes and the row above
// (unfiltered; zeros above the first). False for an unknown filter.
template <int kBytes>
bool unfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* above, uint8_t* out, size_t length) {
    switch (filter) {
    case 0:
        if (out != in) std::memmove(out, in, length);
        return true;
    case 1:
        for (size_t i = 0; i < kBytes; ++i) out[i] = in[i];
        for (size_t i = kBytes; i < length; ++i) out[i] = uint8_t(in[i] + out[i - kBytes]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i) out[i] = uint8_t(in[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < kBytes; ++i) out[i] = uint8_t(in[i] + (above[i] >> 1));
        for (size_t i = kBytes; i < length; ++i) out[i] = uint8_t(in[i] + ((out[i - kBytes] + above[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < kBytes; ++i) out[i] = uint8_t(in[i] + above[i]);
        paethRow<kBytes>(in, above, out, length);
        return true;
    default:
        return false;
    }
}

// The rows unfiltered where they stand, each after its filter's byte, then
// moved together over those bytes: the image in the buffer it was inflated
// into.
template <int kBytes>
bool unfilter(std::vector<uint8_t>& rows, uint32_t width, uint32_t height) {
    const size_t row = size_t(width) * kBytes;
    const std::vector<uint8_t> zeros(row, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* at = &rows[y * (row + 1)];
        const uint8_t* above = y == 0 ? zeros.data() : at - row;
        if (!unfilterRow<kBytes>(at[0], at + 1, above, at + 1, row)) return false;
    }
    for (uint32_t y = 0; y < height; ++y) std::memmove(&rows[y * row], &rows[y * (row + 1) + 1], row);
    rows.resize(row * height);
    return true;
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool decodeCommonPng(const uint8_t* bytes, size_t size, Image& image) {
    if (size < 8 + 25 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    // The header first, as the only one.
    const uint8_t* at = bytes + 8;
    const uint8_t* const end = bytes + size;
    if (bigEndian32(at) != 13 || !isType(at + 4, "IHDR")) return false;
    const uint8_t* header = at + 8;
    const uint32_t width = bigEndian32(header), height = bigEndian32(header + 4);
    const uint8_t depth = header[8], colour = header[9];
    if (width == 0 || height == 0 || width > kMostSide || height > kMostSide || depth != 8 ||
        (colour != 2 && colour != 6) || header[10] != 0 || header[11] != 0 || header[12] != 0)
        return false;
    const int channels = colour == 6 ? 4 : 3;
    // The budget and the general decoder's own bound on the pixels' bytes.
    if (int64_t(width) * height > kMaxDecodedPixels || (uint32_t(1) << 30) / width / uint32_t(channels) < height)
        return false;
    at += 8 + 13 + 4;
    // The image data, from every IDAT chunk, up to the end mark. A palette
    // or a transparent colour changes what the general decoder makes of the
    // pixels, and a critical chunk not known here may be a fault: both are
    // left to it.
    std::vector<uint8_t> joined;  // the data of several IDAT chunks
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    int chunks = 0;
    bool ended = false;
    while (!ended) {
        if (end - at < 12) return false;
        const uint32_t length = bigEndian32(at);
        const uint8_t* type = at + 4;
        if (length > size_t(end - at) - 12) return false;
        if (isType(type, "IDAT")) {
            if (++chunks == 2) joined.assign(data, data + dataSize);
            if (chunks >= 2) joined.insert(joined.end(), at + 8, at + 8 + length);
            data = at + 8;
            dataSize = length;
        } else if (isType(type, "IEND")) {
            ended = true;
        } else if (!isAncillary(type) || isType(type, "tRNS") || isType(type, "CgBI")) {
            return false;
        }
        at += size_t(length) + 12;
    }
    if (chunks >= 2) data = joined.data(), dataSize = joined.size();
    if (chunks == 0) return false;
    const size_t row = size_t(width) * size_t(channels);
    const size_t filteredSize = (row + 1) * size_t(height);
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    std::vector<uint8_t> pixels(filteredSize);
    size_t inflated = 0;
    if (libdeflate_zlib_decompress(decompressor.get(), data, dataSize, pixels.data(), pixels.size(), &inflated) !=
            LIBDEFLATE_SUCCESS ||
        inflated != filteredSize)
        return false;
    if (!(channels == 4 ? unfilter<4>(pixels, width, height) : unfilter<3>(pixels, width, height))) return false;
    image.width = int(width);
    image.height = int(height);
    image.channels = channels;
    image.pixels.swap(pixels);
    image.grey = false;
    return true;
}
