// Little-endian bytes appended field by field, so that a fixture states its
// layout explicitly instead of trusting a writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class Bytes {
public:
    Bytes& u8(uint8_t v) { data_.push_back(v); return *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& i16(int16_t v) { return u16(uint16_t(v)); }
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    Bytes& fill(size_t count, uint8_t v = 0) { data_.insert(data_.end(), count, v); return *this; }
    // A fixed field of `size` bytes holding `text`, zero-padded.
    Bytes& text(const std::string& s, size_t size) {
        for (size_t i = 0; i < size; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    Bytes& name(const std::string& s) { return text(s, 64); }
    // `count` bytes counting up from `first` (wrapping), so a shifted read shows.
    Bytes& ramp(size_t count, uint8_t first) {
        for (size_t i = 0; i < count; ++i) u8(uint8_t(first + i));
        return *this;
    }
    // States the offset the next field starts at; a fixture that disagrees
    // with its own layout stops the test program at once.
    Bytes& at(size_t offset) {
        if (data_.size() != offset) {
            std::fprintf(stderr, "fixture field at %zu, expected at %zu\n", data_.size(), offset);
            std::abort();
        }
        return *this;
    }
    Bytes& append(const Bytes& other) {
        data_.insert(data_.end(), other.data_.begin(), other.data_.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes) {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    // Writes the bytes to `path`, replacing it; false when that fails.
    bool writeTo(const std::string& path) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        const bool written = std::fwrite(data_.data(), 1, data_.size(), file) == data_.size();
        return std::fclose(file) == 0 && written;
    }

    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> prefix(size_t n) const {
        return std::vector<uint8_t>(data_.begin(), data_.begin() + long(std::min(n, data_.size())));
    }

private:
    std::vector<uint8_t> data_;
};
