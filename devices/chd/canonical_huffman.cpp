#include "devices/chd/canonical_huffman.h"

#include <algorithm>

namespace vdz::chd {

CanonicalHuffman::CanonicalHuffman(uint32_t symbols, int max_bits)
    : symbols_(symbols), max_bits_(max_bits), lengths_(symbols, 0), lookup_(size_t(1) << max_bits, 0) {}

bool CanonicalHuffman::read_lengths_nibble_runs(MsbBitReader& in) {
    uint32_t filled = 0;
    while (filled < symbols_) {
        const uint32_t nibble = in.read(4);
        if (nibble != 1) {
            lengths_[filled++] = static_cast<uint8_t>(nibble);
            continue;
        }
        const uint32_t length = in.read(4);
        if (length == 1) {
            lengths_[filled++] = 1;
            continue;
        }
        const uint32_t run = in.read(4) + 3;
        if (run > symbols_ - filled) return false;
        std::fill_n(lengths_.begin() + filled, run, static_cast<uint8_t>(length));
        filled += run;
    }
    return !in.overrun() && set_lengths(lengths_.data());
}

bool CanonicalHuffman::read_lengths_with_small_tree(MsbBitReader& in) {
    // The small tree's lengths: symbol 0's first, then the first listed
    // symbol, then 3-bit lengths until the value 7 ends the list.
    constexpr uint32_t kSmallSymbols = 24;
    uint8_t small_lengths[kSmallSymbols] = {};
    small_lengths[0] = static_cast<uint8_t>(in.read(3));
    const uint32_t first_listed = in.read(3) + 1;
    for (uint32_t s = std::max<uint32_t>(first_listed, 1); s < kSmallSymbols; ++s) {
        const uint32_t v = in.read(3);
        if (v == 7) break;
        small_lengths[s] = static_cast<uint8_t>(v);
    }
    CanonicalHuffman small(kSmallSymbols, 6);
    if (!small.set_lengths(small_lengths)) return false;

    // Long runs carry enough extra bits to span the whole symbol range.
    int run_extra_bits = 0;
    for (uint32_t v = symbols_ - 9; v != 0; v >>= 1) ++run_extra_bits;

    uint32_t filled = 0;
    uint8_t previous = 0;
    while (filled < symbols_) {
        const uint32_t v = small.decode(in);
        if (v == kNoSymbol || in.overrun()) return false;
        if (v != 0) {
            previous = static_cast<uint8_t>(v - 1);
            lengths_[filled++] = previous;
            continue;
        }
        // A run repeats the previous length 2..8 times, or with the value 7,
        // 9 times plus an extra count.
        const uint32_t code = in.read(3);
        const uint32_t run = code == 7 ? 9 + in.read(run_extra_bits) : code + 2;
        const uint32_t n = std::min(run, symbols_ - filled);
        std::fill_n(lengths_.begin() + filled, n, previous);
        filled += n;
    }
    return !in.overrun() && set_lengths(lengths_.data());
}

bool CanonicalHuffman::set_lengths(const uint8_t* lengths) {
    std::vector<uint32_t> per_length(size_t(max_bits_) + 1, 0);
    for (uint32_t s = 0; s < symbols_; ++s) {
        if (lengths[s] > max_bits_) return false;
        lengths_[s] = lengths[s];
        ++per_length[lengths[s]];
    }
    // First code of each length, longest first; every length but 1 must
    // leave an even count so the next shorter length starts on a whole code.
    std::vector<uint32_t> next_code(size_t(max_bits_) + 1, 0);
    uint32_t start = 0;
    for (int len = max_bits_; len > 0; --len) {
        const uint32_t end = start + per_length[len];
        if (len != 1 && (end & 1)) return false;
        next_code[len] = start;
        start = end >> 1;
    }
    std::fill(lookup_.begin(), lookup_.end(), 0);
    for (uint32_t s = 0; s < symbols_; ++s) {
        const int len = lengths_[s];
        if (len == 0) continue;
        const uint32_t code = next_code[len]++;
        const int spare = max_bits_ - len;
        if (((code + 1) << spare) > lookup_.size()) return false;
        std::fill(lookup_.begin() + (code << spare), lookup_.begin() + ((code + 1) << spare), (s << 5) | uint32_t(len));
    }
    return true;
}

} // namespace vdz::chd
