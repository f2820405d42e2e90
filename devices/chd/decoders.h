// Stream decoders behind the CHD codecs. Each decodes one buffer into
// exactly the expected number of bytes and reports any damage as false; none
// reads or writes outside the buffers it is given.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>

struct libdeflate_decompressor;

namespace vdz::chd {

class CanonicalHuffman;

// Raw deflate (no zlib header). A whole-buffer decoder takes each hunk; a stream
// that it does not decode to exactly the expected size goes to zlib, whose verdict
// stands, so both accept the same streams.
class DeflateDecoder {
  public:
    DeflateDecoder();
    ~DeflateDecoder();
    DeflateDecoder(const DeflateDecoder&) = delete;
    DeflateDecoder& operator=(const DeflateDecoder&) = delete;
    bool decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen);

  private:
    bool decode_with_zlib(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen);

    libdeflate_decompressor* whole_ = nullptr;
    z_stream stream_{};
    bool ready_ = false;
};

// LZMA without a properties header: CHD writers always use lc=3 lp=0 pb=2.
class LzmaDecoder {
  public:
    LzmaDecoder();
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;
    bool decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// One or more zstd frames.
class ZstdDecoder {
  public:
    ZstdDecoder();
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;
    bool decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen);

  private:
    void* context_ = nullptr;
};

// FLAC frames without a stream header, 16-bit stereo at 44.1 kHz, written
// out as interleaved samples in the byte order asked for.
class FlacDecoder {
  public:
    FlacDecoder();
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;
    // consumed: bytes of src the frames took.
    bool decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen, bool big_endian,
                uint32_t* consumed);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The "huff" codec: a Huffman code of the 256 byte values, stored with a
// small code of its lengths, then one code per byte.
class HuffmanBytesDecoder {
  public:
    HuffmanBytesDecoder();
    ~HuffmanBytesDecoder();
    bool decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen);

  private:
    std::unique_ptr<CanonicalHuffman> code_;
};

} // namespace vdz::chd
