/*
 * Unpacks one compressed buffer at a time into exactly dstlen bytes, using libdeflate and zlib,
 * liblzma, zstd, libFLAC or a Huffman code. Each decoder object keeps working state between calls,
 * so two calls on one object must not overlap, and after a false result dst may already be partly
 * written. The FLAC path is the indirect one: decode fills a shared State, and libFLAC then pulls
 * input and pushes samples through callbacks that work on that State. The other decoders hand the
 * source and destination straight to a library call or a plain loop.
 */
#include "devices/chd/decoders.h"

#include <FLAC/stream_decoder.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zstd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "devices/chd/canonical_huffman.h"

namespace vdz::chd {

DeflateDecoder::DeflateDecoder() : whole_(libdeflate_alloc_decompressor()) {
    // Negative window bits select raw deflate in zlib. stream_ is zeroed by its initializer, which
    // gives zlib its default allocators. The two back ends are set up independently: if only one
    // could be created, decode still works with that one.
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

DeflateDecoder::~DeflateDecoder() {
    if (whole_) libdeflate_free_decompressor(whole_);
    if (ready_) inflateEnd(&stream_);
}

bool DeflateDecoder::decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
    size_t got = 0;
    // libdeflate reports success for a stream that ends early when it is given somewhere to put
    // the size, so got has to be compared as well. A failed or short result falls through to zlib,
    // which starts again at the first byte of dst.
    if (whole_ && libdeflate_deflate_decompress(whole_, src, srclen, dst, dstlen, &got) == LIBDEFLATE_SUCCESS &&
        got == dstlen)
        return true;
    return decode_with_zlib(src, srclen, dst, dstlen);
}

bool DeflateDecoder::decode_with_zlib(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
    // The reset also clears total_out, which the size test at the end relies on.
    if (!ready_ || inflateReset(&stream_) != Z_OK) return false;
    stream_.next_in = const_cast<Bytef*>(src);
    stream_.avail_in = srclen;
    stream_.next_out = dst;
    stream_.avail_out = dstlen;
    const int r = inflate(&stream_, Z_FINISH);
    // Z_BUF_ERROR is let through because zlib returns it when the output fills before the end of
    // the stream has been seen. The byte count then decides: 19584 bytes out of an expected 19584
    // pass, 19583 do not.
    if (r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR) return false;
    return stream_.total_out == dstlen;
}

// The liblzma stream lives as long as the decoder, so its allocations can be reused from one
// buffer to the next.
struct LzmaDecoder::State {
    lzma_stream stream = LZMA_STREAM_INIT;
    ~State() { lzma_end(&stream); }
};

LzmaDecoder::LzmaDecoder() : state_(std::make_unique<State>()) {}
LzmaDecoder::~LzmaDecoder() = default;

bool LzmaDecoder::decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
    // No match can reach further back than the output itself, so a window of
    // the output's size is always enough.
    lzma_options_lzma options{};
    options.dict_size = std::max<uint32_t>(dstlen, LZMA_DICT_SIZE_MIN);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
#ifdef LZMA_FILTER_LZMA1EXT
    options.ext_flags = 0;
    // Raw LZMA1 data carries no size. The extended filter is told it here and so can report the
    // end of the stream itself; with ext_flags at zero an end marker is not accepted.
    options.ext_size_low = dstlen;
    options.ext_size_high = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
#else
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
#endif
    lzma_stream& s = state_->stream;
    // Initializes the same stream again for each buffer. This zeroes total_out and needs no
    // lzma_end in between; only the destructor calls that.
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) return false;
    s.next_in = src;
    s.avail_in = srclen;
    s.next_out = dst;
    s.avail_out = dstlen;
    const lzma_ret r = lzma_code(&s, LZMA_FINISH);
    // With the plain LZMA1 filter nothing marks the end, so LZMA_OK with a full output buffer
    // counts as finished too. LZMA_OK with room left means the input ran out early.
    if (r != LZMA_STREAM_END && !(r == LZMA_OK && s.avail_out == 0)) return false;
    return s.total_out == dstlen;
}

ZstdDecoder::ZstdDecoder() : context_(ZSTD_createDCtx()) {}

ZstdDecoder::~ZstdDecoder() { ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(context_)); }

bool ZstdDecoder::decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
    if (!context_) return false;
    // A frame that claims more than the buffer fails here rather than
    // writing past it; one that yields less fails the size check.
    const size_t got = ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(context_), dst, dstlen, src, srclen);
    return !ZSTD_isError(got) && got == dstlen;
}

// Everything the libFLAC callbacks need. Its address is registered with the decoder once, so later
// buffers are switched by changing these fields, never by replacing the object.
struct FlacDecoder::State {
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    uint8_t stream_header[42] = {}; // "fLaC" and a STREAMINFO block put in front of the frames
    const uint8_t* src = nullptr;
    uint32_t srclen = 0;
    uint64_t position = 0; // in the header followed by src
    uint8_t* out = nullptr;
    bool big_endian = true;
    uint32_t frames_wanted = 0; // sample frames (one sample per channel)
    uint32_t frames_got = 0;
    bool failed = false;
    bool initialised = false;

    ~State() {
        if (decoder) FLAC__stream_decoder_delete(decoder); // finishes it first
    }

    // Builds the 42 bytes libFLAC must see before any frame: 4 of signature, 4 of block header and
    // 34 of STREAMINFO. Fields left at zero, such as frame sizes and the MD5, mean unknown.
    void make_stream_header(uint32_t block_size) {
        std::memset(stream_header, 0, sizeof stream_header);
        std::memcpy(stream_header, "fLaC", 4);
        stream_header[4] = 0x80; // last metadata block, type STREAMINFO
        stream_header[7] = 34;   // its length
        // Minimum and maximum block size get the same value, which declares a stream of fixed-size
        // blocks.
        stream_header[8] = stream_header[10] = static_cast<uint8_t>(block_size >> 8);
        stream_header[9] = stream_header[11] = static_cast<uint8_t>(block_size);
        // 20 bits sample rate, 3 bits channels - 1, 5 bits bits per sample - 1,
        // then 36 bits of total samples left zero (unknown).
        constexpr uint32_t kRate = 44100, kChannelsLess1 = 1, kBitsLess1 = 15;
        // 44100 is 0xAC44, so the four bytes come out as 0A C4 42 F0: the rate's last nibble
        // shares a byte with the channel bits, and the bit depth straddles the last two bytes.
        stream_header[18] = static_cast<uint8_t>(kRate >> 12);
        stream_header[19] = static_cast<uint8_t>(kRate >> 4);
        stream_header[20] = static_cast<uint8_t>(((kRate & 0xF) << 4) | (kChannelsLess1 << 1) | (kBitsLess1 >> 4));
        stream_header[21] = static_cast<uint8_t>((kBitsLess1 & 0xF) << 4);
    }

    // Presents stream_header and src as one continuous stream. A single call may cross from one to
    // the other: the header goes out byte by byte, then the rest of the request is copied from src
    // in one block.
    static FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                 void* self_ptr) {
        auto* self = static_cast<State*>(self_ptr);
        const uint64_t total = sizeof self->stream_header + uint64_t(self->srclen);
        if (self->position >= total) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        size_t n = 0;
        while (n < *bytes && self->position < total) {
            if (self->position < sizeof self->stream_header) {
                buffer[n++] = self->stream_header[self->position++];
            } else {
                const size_t at = static_cast<size_t>(self->position - sizeof self->stream_header);
                const size_t take = std::min<size_t>(*bytes - n, self->srclen - at);
                std::memcpy(buffer + n, self->src + at, take);
                n += take;
                self->position += take;
            }
        }
        *bytes = n;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    // libFLAC subtracts the bytes it has buffered but not yet used from this position, which is
    // how decode learns where the last frame really ended.
    static FLAC__StreamDecoderTellStatus on_tell(const FLAC__StreamDecoder*, FLAC__uint64* at, void* self_ptr) {
        *at = static_cast<State*>(self_ptr)->position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const channels[], void* self_ptr) {
        auto* self = static_cast<State*>(self_ptr);
        const uint32_t n = frame->header.blocksize;
        // frames_got never exceeds frames_wanted, so the subtraction cannot wrap. A block that
        // would overflow the output is refused whole, before any of it is written.
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
            n > self->frames_wanted - self->frames_got) {
            self->failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        uint8_t* o = self->out + size_t(self->frames_got) * 4;
        const FLAC__int32* left = channels[0];
        const FLAC__int32* right = channels[1];
        uint32_t i = 0;
#if defined(__SSE2__)
        // Four sample frames a step: the low 16 bits of each sample, interleaved.
        for (; i + 4 <= n; i += 4, o += 16) {
            __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
            __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
            // Sign-extends the low 16 bits so that the saturating pack below leaves them
            // unchanged. Without it 0x18001 would be clamped to 0x7FFF; with it 0x8001 is stored,
            // as the scalar loops do.
            l = _mm_srai_epi32(_mm_slli_epi32(l, 16), 16);
            r = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
            __m128i lr = _mm_unpacklo_epi16(_mm_packs_epi32(l, l), _mm_packs_epi32(r, r));
            if (self->big_endian) lr = _mm_or_si128(_mm_slli_epi16(lr, 8), _mm_srli_epi16(lr, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), lr);
        }
#endif
        if (self->big_endian) {
            for (; i < n; ++i, o += 4) {
                o[0] = static_cast<uint8_t>(left[i] >> 8);
                o[1] = static_cast<uint8_t>(left[i]);
                o[2] = static_cast<uint8_t>(right[i] >> 8);
                o[3] = static_cast<uint8_t>(right[i]);
            }
        } else {
            for (; i < n; ++i, o += 4) {
                o[0] = static_cast<uint8_t>(left[i]);
                o[1] = static_cast<uint8_t>(left[i] >> 8);
                o[2] = static_cast<uint8_t>(right[i]);
                o[3] = static_cast<uint8_t>(right[i] >> 8);
            }
        }
        self->frames_got += n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // libFLAC may report an error here, resynchronize and still return success from the process
    // call, so the failure has to be remembered in a flag.
    static void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self_ptr) {
        static_cast<State*>(self_ptr)->failed = true;
    }
};

FlacDecoder::FlacDecoder() : state_(std::make_unique<State>()) {}
FlacDecoder::~FlacDecoder() = default;

bool FlacDecoder::decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen, bool big_endian,
                         uint32_t* consumed) {
    State& s = *state_;
    if (!s.decoder || dstlen % 4 != 0) return false;
    // The writers' block size: the sample frames of the buffer halved down to
    // at most one sector's worth.
    uint32_t block = dstlen / 4;
    while (block > 2352) block /= 2;
    // For 18816 output bytes, block starts at 4704 and is halved once to 2352, which is not above
    // the limit and stays.
    s.make_stream_header(block);
    s.src = src;
    s.srclen = srclen;
    // No seek callback is registered, so the decoder's reset cannot rewind the input; this makes
    // the next read start at the header again.
    s.position = 0;
    s.out = dst;
    s.big_endian = big_endian;
    s.frames_wanted = dstlen / 4;
    s.frames_got = 0;
    s.failed = false;
    // Initialised once; each buffer after the first only resets the
    // decoder, which keeps its allocations.
    if (!s.initialised) {
        if (FLAC__stream_decoder_init_stream(s.decoder, &State::on_read, nullptr, &State::on_tell, nullptr, nullptr,
                                             &State::on_write, nullptr, &State::on_error,
                                             &s) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        s.initialised = true;
    } else if (!FLAC__stream_decoder_reset(s.decoder)) {
        return false;
    }
    bool ok = FLAC__stream_decoder_process_until_end_of_metadata(s.decoder) && !s.failed;
    // Every frame holds at least one sample, so this bound only stops a
    // decoder that makes no progress on damaged input.
    for (uint32_t guard = 0; ok && s.frames_got < s.frames_wanted && guard <= s.frames_wanted + 16; ++guard) {
        if (!FLAC__stream_decoder_process_single(s.decoder) || s.failed)
            ok = false;
        else if (FLAC__stream_decoder_get_state(s.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    }
    ok = ok && !s.failed && s.frames_got == s.frames_wanted;
    FLAC__uint64 at = 0;
    // The decode position includes the made-up header: 1042 means that the frames took 1000 bytes
    // of src. It is asked for only after success, and consumed is left untouched on failure.
    if (ok && (!FLAC__stream_decoder_get_decode_position(s.decoder, &at) || at < sizeof s.stream_header ||
               at - sizeof s.stream_header > srclen))
        ok = false;
    if (ok && consumed) *consumed = static_cast<uint32_t>(at - sizeof s.stream_header);
    return ok;
}

HuffmanBytesDecoder::HuffmanBytesDecoder() : code_(std::make_unique<CanonicalHuffman>(256, 16)) {}
HuffmanBytesDecoder::~HuffmanBytesDecoder() = default;

bool HuffmanBytesDecoder::decode(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
    MsbBitReader bits(src, srclen);
    // The code lengths come first in the same bit stream, so they must be read before any symbol.
    // The loop is bounded by dstlen, and running past src is checked once after it.
    if (!code_->read_lengths_with_small_tree(bits)) return false;
    for (uint32_t i = 0; i < dstlen; ++i) {
        const uint32_t symbol = code_->decode(bits);
        if (symbol == CanonicalHuffman::kNoSymbol) return false;
        dst[i] = static_cast<uint8_t>(symbol);
    }
    return !bits.overrun();
}

} // namespace vdz::chd
