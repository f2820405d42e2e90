// Canonical Huffman codes as CHD files use them: the map's hunk kinds (16
// symbols, codes of at most 8 bits) and the "huff" codec's bytes (256
// symbols, at most 16 bits). Only code lengths are stored; codes are handed
// out from the longest length down, so the longest codes take the lowest
// values.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/chd/msb_bit_reader.h"

namespace vdz::chd {

class CanonicalHuffman {
  public:
    CanonicalHuffman(uint32_t symbols, int max_bits);

    // Lengths as the map stores them: 4-bit values, where the value 1 escapes
    // either a literal 1 (1 1) or a run (1 L n: L repeated n + 3 times).
    bool read_lengths_nibble_runs(MsbBitReader& in);
    // Lengths as the "huff" codec stores them: coded with a small tree of 24
    // symbols, whose symbol 0 starts a run of the previous length and whose
    // symbol v > 0 is the length v - 1.
    bool read_lengths_with_small_tree(MsbBitReader& in);

    // false when a length exceeds max bits or the lengths cannot form a
    // prefix code.
    bool set_lengths(const uint8_t* lengths);

    // Bits that match no code return kNoSymbol.
    static constexpr uint32_t kNoSymbol = 0xFFFFFFFFu;
    uint32_t decode(MsbBitReader& in) const {
        const uint32_t entry = lookup_[in.peek(max_bits_)];
        if (entry == 0) return kNoSymbol;
        in.skip(static_cast<int>(entry & 0x1F));
        return entry >> 5;
    }

  private:
    uint32_t symbols_;
    int max_bits_;
    std::vector<uint8_t> lengths_;
    std::vector<uint32_t> lookup_; // next max_bits bits -> symbol << 5 | code length; 0: no code
};

} // namespace vdz::chd
