// Hunk decompressors of CHD images (internal to the CHD reader): the CD
// codecs, which split each hunk into sector data and subcode and drop the
// sync and parity of sectors whose parity can be rebuilt, and the codecs
// that compress the whole hunk as one buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/chd/chd_file.h"

namespace vdz::chd {

class HunkCodec {
  public:
    virtual ~HunkCodec() = default;
    // Decodes exactly dstlen bytes from srclen bytes; false on any damage.
    virtual bool decompress(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen, chd_stats& stats) = 0;
};

// Codec for a compressor tag of the header, or null for a tag this reader
// does not know or a hunk size the codec cannot take.
std::unique_ptr<HunkCodec> make_hunk_codec(uint32_t tag, uint32_t hunk_bytes);

} // namespace vdz::chd
