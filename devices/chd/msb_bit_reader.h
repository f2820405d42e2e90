// Bit stream read most significant bit first, as CHD maps and the Huffman
// codec pack their fields. Bits past the end read as zero and set overrun(),
// so a decoder checks once at the end instead of on every field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdz::chd {

class MsbBitReader {
  public:
    MsbBitReader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

    // n <= 32.
    uint32_t peek(int n) {
        if (n == 0) return 0;
        if (window_bits_ < n) refill();
        return static_cast<uint32_t>(window_ >> (64 - n));
    }
    void skip(int n) {
        if (window_bits_ < n) refill();
        window_ = n >= 64 ? 0 : window_ << n;
        window_bits_ -= n;
        consumed_bits_ += uint64_t(n);
    }
    uint32_t read(int n) {
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    bool overrun() const { return consumed_bits_ > uint64_t(len_) * 8; }

  private:
    void refill() {
        while (window_bits_ <= 56) {
            const uint8_t byte = next_ < len_ ? data_[next_] : 0;
            ++next_;
            window_ |= uint64_t(byte) << (56 - window_bits_);
            window_bits_ += 8;
        }
    }

    const uint8_t* data_;
    size_t len_;
    size_t next_ = 0;
    uint64_t window_ = 0; // unread bits, left-aligned
    int window_bits_ = 0;
    uint64_t consumed_bits_ = 0;
};

} // namespace vdz::chd
