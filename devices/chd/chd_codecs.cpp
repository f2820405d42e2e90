#include "devices/chd/chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "devices/chd/chd_file.h"
#include "devices/disc/cd_sector.h"

namespace vdz::chd {
namespace {

constexpr uint32_t kSector = PS1::cd::kRawSectorBytes;
constexpr uint32_t kSub = PS1::cd::kSubcodeBytes;
constexpr uint32_t kFrame = PS1::cd::kFrameBytes;

class Inflater {
  public:
    Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool run(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
        if (!ok_ || inflateReset(&z_) != Z_OK) return false;
        z_.next_in = const_cast<Bytef*>(src);
        z_.avail_in = srclen;
        z_.next_out = dst;
        z_.avail_out = dstlen;
        int r = inflate(&z_, Z_FINISH);
        if (r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR) return false;
        return z_.total_out == dstlen;
    }

  private:
    z_stream z_{};
    bool ok_ = false;
};

class LzmaRaw {
  public:
    ~LzmaRaw() { lzma_end(&s_); }
    bool run(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
        // The stream carries no properties header: the writer always uses
        // lc=3 lp=0 pb=2, and no distance can reach beyond the output itself.
        lzma_options_lzma opt{};
        opt.dict_size = std::max<uint32_t>(dstlen, LZMA_DICT_SIZE_MIN);
        opt.lc = 3;
        opt.lp = 0;
        opt.pb = 2;
#ifdef LZMA_FILTER_LZMA1EXT
        opt.ext_flags = 0;
        opt.ext_size_low = dstlen;
        opt.ext_size_high = 0;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
#else
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
#endif
        if (lzma_raw_decoder(&s_, filters) != LZMA_OK) return false;
        s_.next_in = src;
        s_.avail_in = srclen;
        s_.next_out = dst;
        s_.avail_out = dstlen;
        lzma_ret r = lzma_code(&s_, LZMA_FINISH);
        if (r != LZMA_STREAM_END && !(r == LZMA_OK && s_.avail_out == 0)) return false;
        return s_.total_out == dstlen;
    }

  private:
    lzma_stream s_ = LZMA_STREAM_INIT;
};

// FLAC frames without the stream header: a STREAMINFO block is put in front
// and the samples come out as big-endian 16-bit stereo, as the CHD keeps them.
class FlacRaw {
  public:
    FlacRaw() { dec_ = FLAC__stream_decoder_new(); }
    ~FlacRaw() {
        if (dec_) FLAC__stream_decoder_delete(dec_);
    }
    FlacRaw(const FlacRaw&) = delete;
    FlacRaw& operator=(const FlacRaw&) = delete;

    // Decodes dstlen bytes of samples; consumed is the byte length of the frames used.
    bool run(const uint8_t* src, uint32_t srclen, uint32_t block_size, uint8_t* dst, uint32_t dstlen,
             uint32_t* consumed) {
        if (!dec_) return false;
        make_header(block_size);
        src_ = src;
        srclen_ = srclen;
        pos_ = 0;
        out_ = dst;
        want_ = dstlen / 4;
        got_ = 0;
        failed_ = false;
        if (FLAC__stream_decoder_init_stream(dec_, &FlacRaw::read_cb, nullptr, &FlacRaw::tell_cb, nullptr, nullptr,
                                             &FlacRaw::write_cb, nullptr, &FlacRaw::error_cb,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        bool ok = FLAC__stream_decoder_process_until_end_of_metadata(dec_) && !failed_;
        // Each frame holds at least one sample; the bound stops a decoder that
        // makes no progress on damaged input.
        for (uint32_t guard = 0; ok && got_ < want_ && guard <= want_ + 16; ++guard) {
            if (!FLAC__stream_decoder_process_single(dec_) || failed_)
                ok = false;
            else if (FLAC__stream_decoder_get_state(dec_) == FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
        }
        ok = ok && !failed_ && got_ == want_;
        FLAC__uint64 position = 0;
        if (ok && (!FLAC__stream_decoder_get_decode_position(dec_, &position) || position < sizeof header_ ||
                   position - sizeof header_ > srclen))
            ok = false;
        FLAC__stream_decoder_finish(dec_);
        if (ok) *consumed = static_cast<uint32_t>(position - sizeof header_);
        return ok;
    }

  private:
    void make_header(uint32_t block) {
        std::memset(header_, 0, sizeof header_);
        std::memcpy(header_, "fLaC", 4);
        header_[4] = 0x80; // last metadata block, STREAMINFO
        header_[7] = 34;
        header_[8] = header_[10] = static_cast<uint8_t>(block >> 8);
        header_[9] = header_[11] = static_cast<uint8_t>(block);
        // 20 bits rate (44100), 3 bits channels-1 (1), 5 bits bits-1 (15), 36 bits total (unknown)
        const uint32_t rate = 44100;
        header_[18] = static_cast<uint8_t>(rate >> 12);
        header_[19] = static_cast<uint8_t>(rate >> 4);
        header_[20] = static_cast<uint8_t>(((rate & 0xF) << 4) | (1u << 1) | (15u >> 4));
        header_[21] = static_cast<uint8_t>((15u & 0xF) << 4);
    }

    static FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                 void* ud) {
        auto* self = static_cast<FlacRaw*>(ud);
        const uint64_t total = sizeof self->header_ + uint64_t(self->srclen_);
        if (self->pos_ >= total) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        size_t n = 0;
        while (n < *bytes && self->pos_ < total) {
            if (self->pos_ < sizeof self->header_) {
                buffer[n++] = self->header_[self->pos_++];
            } else {
                size_t off = static_cast<size_t>(self->pos_ - sizeof self->header_);
                size_t take = std::min<size_t>(*bytes - n, self->srclen_ - off);
                std::memcpy(buffer + n, self->src_ + off, take);
                n += take;
                self->pos_ += take;
            }
        }
        *bytes = n;
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderTellStatus tell_cb(const FLAC__StreamDecoder*, FLAC__uint64* absolute, void* ud) {
        *absolute = static_cast<FlacRaw*>(ud)->pos_;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[], void* ud) {
        auto* self = static_cast<FlacRaw*>(ud);
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
            frame->header.blocksize > self->want_ - self->got_) {
            self->failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        uint8_t* o = self->out_ + size_t(self->got_) * 4;
        for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const uint16_t v = static_cast<uint16_t>(buffer[ch][i]);
                *o++ = static_cast<uint8_t>(v >> 8);
                *o++ = static_cast<uint8_t>(v);
            }
        }
        self->got_ += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error_cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* ud) {
        static_cast<FlacRaw*>(ud)->failed_ = true;
    }

    FLAC__StreamDecoder* dec_ = nullptr;
    uint8_t header_[42] = {};
    const uint8_t* src_ = nullptr;
    uint32_t srclen_ = 0;
    uint64_t pos_ = 0;
    uint8_t* out_ = nullptr;
    uint32_t want_ = 0;
    uint32_t got_ = 0;
    bool failed_ = false;
};

enum class Base { Lzma, Deflate, Flac };

class CdCodec final : public HunkCodec {
  public:
    CdCodec(Base base, uint32_t hunkbytes)
        : base_(base), frames_(hunkbytes / kFrame), data_(size_t(frames_) * kSector), sub_(size_t(frames_) * kSub) {}

    bool decompress(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen, chd_stats& stats) override {
        if (dstlen != frames_ * kFrame || frames_ == 0) return false;
        const uint32_t data_len = frames_ * kSector;
        const uint32_t sub_len = frames_ * kSub;
        const uint8_t* ecc_bits = nullptr;
        if (base_ == Base::Flac) {
            uint32_t block = data_len / 4;
            while (block > kSector) block /= 2;
            uint32_t used = 0;
            if (!flac_.run(src, srclen, block, data_.data(), data_len, &used)) return false;
            if (!inflater_.run(src + used, srclen - used, sub_.data(), sub_len)) return false;
            ++stats.hunks_cdfl;
        } else {
            const uint32_t ecc_bytes = (frames_ + 7) / 8;
            const uint32_t len_bytes = dstlen < 65536 ? 2 : 3;
            const uint32_t header = ecc_bytes + len_bytes;
            if (srclen < header) return false;
            uint32_t base_len = (uint32_t(src[ecc_bytes]) << 8) | src[ecc_bytes + 1];
            if (len_bytes > 2) base_len = (base_len << 8) | src[ecc_bytes + 2];
            if (base_len > srclen - header) return false;
            const uint8_t* base = src + header;
            bool ok = base_ == Base::Lzma ? lzma_.run(base, base_len, data_.data(), data_len)
                                          : inflater_.run(base, base_len, data_.data(), data_len);
            if (!ok) return false;
            if (!inflater_.run(base + base_len, srclen - header - base_len, sub_.data(), sub_len)) return false;
            ecc_bits = src;
            ++(base_ == Base::Lzma ? stats.hunks_cdlz : stats.hunks_cdzl);
        }
        for (uint32_t f = 0; f < frames_; ++f) {
            uint8_t* sector = dst + size_t(f) * kFrame;
            std::memcpy(sector, data_.data() + size_t(f) * kSector, kSector);
            std::memcpy(sector + kSector, sub_.data() + size_t(f) * kSub, kSub);
            // The writer drops sync and parity of sectors whose parity it could
            // regenerate; put them back.
            if (ecc_bits && (ecc_bits[f / 8] & (1u << (f % 8)))) {
                std::memcpy(sector, PS1::cd::kSync, sizeof PS1::cd::kSync);
                PS1::cd::ecc_generate(sector);
                ++stats.frames_ecc_rebuilt;
            }
        }
        return true;
    }

  private:
    Base base_;
    uint32_t frames_;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> sub_;
    Inflater inflater_;
    LzmaRaw lzma_;
    FlacRaw flac_;
};

} // namespace

bool inflate_exact(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen) {
    Inflater inf;
    return inf.run(src, srclen, dst, dstlen);
}

std::unique_ptr<HunkCodec> make_cd_codec(uint32_t tag, uint32_t hunkbytes) {
    if (hunkbytes == 0 || hunkbytes % kFrame != 0) return nullptr;
    if (tag == chd_make_tag('c', 'd', 'l', 'z')) return std::make_unique<CdCodec>(Base::Lzma, hunkbytes);
    if (tag == chd_make_tag('c', 'd', 'z', 'l')) return std::make_unique<CdCodec>(Base::Deflate, hunkbytes);
    if (tag == chd_make_tag('c', 'd', 'f', 'l')) return std::make_unique<CdCodec>(Base::Flac, hunkbytes);
    return nullptr;
}

} // namespace vdz::chd
