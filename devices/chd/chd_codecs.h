// Hunk decompressors of CHD CD images (internal to the CHD reader).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vdz::chd {

struct chd_stats;

class HunkCodec {
  public:
    virtual ~HunkCodec() = default;
    // Decodes exactly dstlen bytes from srclen bytes; false on any damage.
    virtual bool decompress(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen, chd_stats& stats) = 0;
};

// Codec for a CHD compressor tag ("cdlz", "cdzl", "cdfl"), or null when the
// tag is not a CD codec this reader knows.
std::unique_ptr<HunkCodec> make_cd_codec(uint32_t tag, uint32_t hunkbytes);

// Raw deflate of exactly dstlen bytes.
bool inflate_exact(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen);

} // namespace vdz::chd
