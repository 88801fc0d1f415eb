/*
 * Turns bytes from outside into text a terminal can show without obeying it. printable() and
 * printableJson() walk the input one UTF-8 sequence at a time through utf8Length(), whose result
 * of 0 marks a byte that begins no well-formed sequence; isUtf8() stops at the first such byte.
 * printableLines() splits at line feeds and hands each piece to printable(), which would otherwise
 * escape the breaks too.
 */
#include "tools/common/printable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

void putEscaped(std::string& out, uint8_t byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong form,
// no surrogate, nothing past U+10FFFF), or 0 when there is none; its code
// point in `code`.
size_t utf8Length(std::string_view bytes, size_t at, uint32_t& code) {
    const auto lead = static_cast<uint8_t>(bytes[at]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The lead byte gives the length, and with it the payload bits it
    // holds and the least code point that needs that length.
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // The mask keeps the lead's payload bits: for length 2, 0x7f >> 2 is 0x1f, so c2 9b gives 2,
    // then 2 << 6 | 0x1b = 0x9b, a C1 control.
    code = lead & (0x7fu >> length);
    if (bytes.size() - at < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(bytes[at + k]);
        if ((next & 0xc0) != 0x80) return 0;
        code = code << 6 | (next & 0x3fu);
    }
    // Lead ranges alone let some bad sequences through: e0 80 80 decodes to 0, below 0x800, and f4
    // 90 80 80 to 0x110000.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

bool isControl(uint32_t code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

}  // namespace

std::string printable(std::string_view bytes, Printable as) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<uint8_t>(bytes[at]);
        if (as == Printable::ascii) {
            if (byte >= 0x20 && byte < 0x7f && byte != '\\')
                out += char(byte);
            else
                putEscaped(out, byte);
            ++at;
            continue;
        }
        uint32_t code = 0;
        const size_t length = utf8Length(bytes, at, code);
        if (length == 0) {
            // Only one byte is consumed, so a good character after a broken sequence survives: e2
            // 41 becomes \xe2A.
            putEscaped(out, byte);
            ++at;
        } else if (isControl(code)) {
            for (size_t k = 0; k < length; ++k) putEscaped(out, static_cast<uint8_t>(bytes[at + k]));
            at += length;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    return out;
}

bool isUtf8(std::string_view bytes) {
    uint32_t code = 0;
    for (size_t at = 0, length = 0; at < bytes.size(); at += length)
        if ((length = utf8Length(bytes, at, code)) == 0) return false;
    return true;
}

std::string printableJson(std::string_view jsonText) {
    std::string out;
    out.reserve(jsonText.size());
    for (size_t at = 0; at < jsonText.size();) {
        uint32_t code = 0;
        const size_t length = utf8Length(jsonText, at, code);
        // The length must be tested first, since a refused sequence can leave a value in `code`:
        // the overlong e0 82 80 returns 0 with code 0x80.
        if (length > 0 && code >= 0x7f && code <= 0x9f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(code));
            out += escaped;
        } else {
            // A byte that is not UTF-8 is copied unchanged, and counted as one so that the loop
            // advances.
            out.append(jsonText, at, std::max<size_t>(length, 1));
        }
        at += std::max<size_t>(length, 1);
    }
    return out;
}

std::string printableLines(std::string_view text) {
    std::string out;
    for (size_t from = 0;;) {
        const size_t end = text.find('\n', from);
        // After a final line feed `from` equals the size, which substr accepts, so the last piece
        // is empty and "a\n" keeps its break.
        out += printable(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos) return out;
        out += '\n';
        from = end + 1;
    }
}
