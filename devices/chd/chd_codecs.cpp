/*
 * Turns a compressor tag into a decoder object and uses it to unpack one hunk at a time.
 * make_hunk_codec checks the hunk size and picks one of two classes: CdCodec decodes sector data
 * and subcode into separate buffers and weaves them back into frames, while WholeHunkCodec decodes
 * straight into the caller's buffer. Both raise the codec's counter in the caller's stats only
 * after decoding succeeded. The objects keep decoders and scratch buffers between calls, so one
 * object must not serve two calls at once.
 */
#include "devices/chd/chd_codecs.h"

#include <cstring>
#include <vector>

#include "devices/chd/be_bytes.h"
#include "devices/chd/decoders.h"
#include "devices/disc/cd_sector.h"

namespace vdz::chd {
namespace {

constexpr uint32_t kSector = PS1::cd::kRawSectorBytes;
constexpr uint32_t kSubcode = PS1::cd::kSubcodeBytes;
constexpr uint32_t kFrame = PS1::cd::kFrameBytes;

constexpr uint32_t kTagCdlz = chd_make_tag('c', 'd', 'l', 'z');
constexpr uint32_t kTagCdzl = chd_make_tag('c', 'd', 'z', 'l');
constexpr uint32_t kTagCdzs = chd_make_tag('c', 'd', 'z', 's');
constexpr uint32_t kTagCdfl = chd_make_tag('c', 'd', 'f', 'l');
constexpr uint32_t kTagZlib = chd_make_tag('z', 'l', 'i', 'b');
constexpr uint32_t kTagLzma = chd_make_tag('l', 'z', 'm', 'a');
constexpr uint32_t kTagZstd = chd_make_tag('z', 's', 't', 'd');
constexpr uint32_t kTagHuff = chd_make_tag('h', 'u', 'f', 'f');
constexpr uint32_t kTagFlac = chd_make_tag('f', 'l', 'a', 'c');

// How the sector part is packed. The subcode is packed with zstd for Zstd and with deflate for the
// other three.
enum class SectorCoder { Lzma, Deflate, Zstd, Flac };

// Layout of a CD hunk: for LZMA, deflate and zstd, a bitmap of frames whose
// sync and parity were dropped, the byte length of the sector part (2 bytes,
// 3 for hunks of 64 KiB or more), the sector part, then the subcode part.
// FLAC has neither bitmap nor length: its frames end where they end, and the
// deflated subcode follows.
class CdCodec final : public HunkCodec {
  public:
    // The scratch buffers are sized once for the whole hunk; decompress relies on that and accepts
    // no other output size.
    CdCodec(SectorCoder coder, uint32_t hunk_bytes)
        : coder_(coder),
          frames_(hunk_bytes / kFrame),
          sectors_(size_t(frames_) * kSector),
          subcode_(size_t(frames_) * kSubcode) {
        // Only the decoders this coder uses: a decode-ahead worker makes a set of codecs
        // for every run it starts, and zstd's and FLAC's state is not small.
        if (coder != SectorCoder::Zstd) deflate_ = std::make_unique<DeflateDecoder>();
        if (coder == SectorCoder::Lzma) lzma_ = std::make_unique<LzmaDecoder>();
        if (coder == SectorCoder::Zstd) zstd_ = std::make_unique<ZstdDecoder>();
        if (coder == SectorCoder::Flac) flac_ = std::make_unique<FlacDecoder>();
    }

    bool decompress(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen, chd_stats& stats) override {
        // This equality also bounds the copy loop below, which writes frames_ * kFrame bytes to
        // dst.
        if (dstlen != frames_ * kFrame || frames_ == 0) return false;
        const uint32_t sector_bytes = frames_ * kSector;
        const uint32_t subcode_bytes = frames_ * kSubcode;
        const uint8_t* rebuilt_bitmap = nullptr;
        if (coder_ == SectorCoder::Flac) {
            uint32_t used = 0;
            // true asks for big-endian samples. used receives the number of stored bytes the FLAC
            // data took, which is the only way to find where the subcode starts.
            if (!flac_->decode(src, srclen, sectors_.data(), sector_bytes, true, &used)) return false;
            if (!deflate_->decode(src + used, srclen - used, subcode_.data(), subcode_bytes)) return false;
            ++stats.hunks_cdfl;
        } else {
            // One bit per frame, rounded up to whole bytes: 8 frames need 1 byte, 9 need 2. With 8
            // frames and a 2-byte length, the sector part starts at byte 3.
            const uint32_t bitmap_bytes = (frames_ + 7) / 8;
            const uint32_t length_bytes = dstlen < 65536 ? 2 : 3;
            const uint32_t head = bitmap_bytes + length_bytes;
            // This test must come first: it ensures that the length field can be read and that
            // srclen - head below cannot wrap around.
            if (srclen < head) return false;
            const uint32_t base_len = length_bytes == 2 ? be::get16(src + bitmap_bytes) : be::get24(src + bitmap_bytes);
            if (base_len > srclen - head) return false;
            const uint8_t* base = src + head;
            const uint8_t* sub = base + base_len;
            // Whatever follows the sector part is subcode; its length is not stored.
            const uint32_t sub_len = srclen - head - base_len;
            bool ok = false;
            // Chosen with the coder but raised only after both parts decoded, so a damaged hunk is
            // not counted.
            uint64_t* counter = nullptr;
            switch (coder_) {
                case SectorCoder::Lzma:
                    ok = lzma_->decode(base, base_len, sectors_.data(), sector_bytes) &&
                         deflate_->decode(sub, sub_len, subcode_.data(), subcode_bytes);
                    counter = &stats.hunks_cdlz;
                    break;
                case SectorCoder::Deflate:
                    ok = deflate_->decode(base, base_len, sectors_.data(), sector_bytes) &&
                         deflate_->decode(sub, sub_len, subcode_.data(), subcode_bytes);
                    counter = &stats.hunks_cdzl;
                    break;
                case SectorCoder::Zstd:
                    ok = zstd_->decode(base, base_len, sectors_.data(), sector_bytes) &&
                         zstd_->decode(sub, sub_len, subcode_.data(), subcode_bytes);
                    counter = &stats.hunks_cdzs;
                    break;
                // Handled in the branch above; listed here so that the switch names every coder.
                case SectorCoder::Flac: break;
            }
            if (!ok) return false;
            ++*counter;
            // The bitmap is the very start of the stored hunk, so src must stay readable through
            // the loop below. For FLAC the pointer stays null and no frame is rebuilt.
            rebuilt_bitmap = src;
        }
        // The decoders deliver all sectors and then all subcode; the output wants each sector
        // followed by its own subcode.
        for (uint32_t f = 0; f < frames_; ++f) {
            uint8_t* frame = dst + size_t(f) * kFrame;
            std::memcpy(frame, sectors_.data() + size_t(f) * kSector, kSector);
            std::memcpy(frame + kSector, subcode_.data() + size_t(f) * kSubcode, kSubcode);
            // Bits count from the lowest up: frame 10 is bit 2 of byte 1. The sector must already
            // be in place, since the restore works on the output frame.
            if (rebuilt_bitmap && (rebuilt_bitmap[f / 8] & (1u << (f % 8)))) {
                PS1::cd::restore_sync_and_parity(frame);
                ++stats.frames_ecc_rebuilt;
            }
        }
        return true;
    }

  private:
    SectorCoder coder_;
    uint32_t frames_;
    std::vector<uint8_t> sectors_;
    std::vector<uint8_t> subcode_;
    // Only the pointers that coder_ needs are set; the others stay null.
    std::unique_ptr<DeflateDecoder> deflate_;
    std::unique_ptr<LzmaDecoder> lzma_;
    std::unique_ptr<ZstdDecoder> zstd_;
    std::unique_ptr<FlacDecoder> flac_;
};

// Codecs that take the hunk as one buffer; each builds only its own decoder.
class WholeHunkCodec final : public HunkCodec {
  public:
    // A tag outside the five leaves every decoder null, and decompress then returns false without
    // touching one.
    explicit WholeHunkCodec(uint32_t tag) : tag_(tag) {
        switch (tag) {
            case kTagZlib: deflate_ = std::make_unique<DeflateDecoder>(); break;
            case kTagLzma: lzma_ = std::make_unique<LzmaDecoder>(); break;
            case kTagZstd: zstd_ = std::make_unique<ZstdDecoder>(); break;
            case kTagHuff: huffman_ = std::make_unique<HuffmanBytesDecoder>(); break;
            case kTagFlac: flac_ = std::make_unique<FlacDecoder>(); break;
            default: break;
        }
    }

    bool decompress(const uint8_t* src, uint32_t srclen, uint8_t* dst, uint32_t dstlen, chd_stats& stats) override {
        // Each case uses the decoder built for the same tag, so a new tag must be added here, in
        // the constructor and in make_hunk_codec.
        switch (tag_) {
            case kTagZlib: return count(deflate_->decode(src, srclen, dst, dstlen), stats.hunks_zlib);
            case kTagLzma: return count(lzma_->decode(src, srclen, dst, dstlen), stats.hunks_lzma);
            case kTagZstd: return count(zstd_->decode(src, srclen, dst, dstlen), stats.hunks_zstd);
            case kTagHuff: return count(huffman_->decode(src, srclen, dst, dstlen), stats.hunks_huff);
            case kTagFlac:
                // One byte names the sample byte order the writer found smaller.
                if (srclen < 1 || (src[0] != 'L' && src[0] != 'B')) return false;
                return count(flac_->decode(src + 1, srclen - 1, dst, dstlen, src[0] == 'B', nullptr), stats.hunks_flac);
            default: return false;
        }
    }

  private:
    // Passes the decoder's result through, so each case above can count and return in one
    // expression.
    static bool count(bool ok, uint64_t& counter) {
        if (ok) ++counter;
        return ok;
    }

    uint32_t tag_;
    std::unique_ptr<DeflateDecoder> deflate_;
    std::unique_ptr<LzmaDecoder> lzma_;
    std::unique_ptr<ZstdDecoder> zstd_;
    std::unique_ptr<HuffmanBytesDecoder> huffman_;
    std::unique_ptr<FlacDecoder> flac_;
};

} // namespace

// Null stands for an unknown tag as well as an unsuitable hunk size; the caller cannot tell which.
std::unique_ptr<HunkCodec> make_hunk_codec(uint32_t tag, uint32_t hunk_bytes) {
    if (hunk_bytes == 0) return nullptr;
    // CdCodec divides the hunk into frames, so a remainder would leave bytes that no frame covers.
    const bool whole_frames = hunk_bytes % kFrame == 0;
    switch (tag) {
        case kTagCdlz: return whole_frames ? std::make_unique<CdCodec>(SectorCoder::Lzma, hunk_bytes) : nullptr;
        case kTagCdzl: return whole_frames ? std::make_unique<CdCodec>(SectorCoder::Deflate, hunk_bytes) : nullptr;
        case kTagCdzs: return whole_frames ? std::make_unique<CdCodec>(SectorCoder::Zstd, hunk_bytes) : nullptr;
        case kTagCdfl: return whole_frames ? std::make_unique<CdCodec>(SectorCoder::Flac, hunk_bytes) : nullptr;
        // A stereo pair of 16-bit samples takes 4 bytes, so the hunk must hold whole pairs.
        case kTagFlac: return hunk_bytes % 4 == 0 ? std::make_unique<WholeHunkCodec>(tag) : nullptr;
        case kTagZlib:
        case kTagLzma:
        case kTagZstd:
        case kTagHuff: return std::make_unique<WholeHunkCodec>(tag);
        default: return nullptr;
    }
}

} // namespace vdz::chd
