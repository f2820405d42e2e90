/*
 * Builds a CHD v5 image in memory and writes it out in one go. Raw 2352-byte sectors first become
 * 2448-byte frames with zero subcode, and those frames are then cut into hunks, compressed and
 * listed in a map. The file grows in the order metadata, hunks, map behind 124 reserved bytes; the
 * header fills these last, since it needs the offsets and hashes found on the way. Both public
 * calls need the same track list, because its frame counts go into the metadata and must describe
 * the frames passed in.
 */
#include "chd_writer.h"

#include <openssl/sha.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "devices/chd/be_bytes.h"
#include "devices/chd/crc16_ccitt.h"
#include "devices/disc/cd_sector.h"

namespace disc_test {

namespace {

constexpr uint32_t kSector = 2352, kSubcode = 96, kFrame = 2448;

// Map kinds of the compressed map (see the reader's map decoder).
constexpr uint8_t kKindCodec0 = 0, kKindStored = 4, kKindCopy = 5;

Bytes deflate_raw(const uint8_t* p, size_t n) {
    z_stream z{};
    // Negative window bits give a raw deflate stream without the zlib header and checksum. The
    // bound is asked for after the init because it depends on these settings; it leaves room for
    // the single Z_FINISH call to end the stream.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    Bytes out(deflateBound(&z, uLong(n)));
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = uInt(n);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes zstd_frame(const uint8_t* p, size_t n) {
    Bytes out(ZSTD_compressBound(n));
    const size_t got = ZSTD_compress(out.data(), out.size(), p, n, 19);
    if (ZSTD_isError(got)) throw std::runtime_error("zstd");
    out.resize(got);
    return out;
}

// Sectors whose sync and parity the reader can rebuild lose them, as the CD
// codecs store them.
Bytes cd_codec_hunk(const uint8_t* hunk, uint32_t frames, uint32_t hunk_bytes, ChdCodec codec) {
    Bytes bitmap((frames + 7) / 8, 0), sectors, subcode;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* frame = hunk + size_t(f) * kFrame;
        Bytes sector(frame, frame + kSector);
        Bytes rebuilt = sector;
        PS1::cd::restore_sync_and_parity(rebuilt.data());
        // A sector is blanked only if rebuilding a copy gives back exactly the same bytes. One
        // with other sync or parity content keeps all 2352 bytes and a clear bitmap bit, so
        // nothing is lost.
        if (PS1::cd::has_sync(sector.data()) && rebuilt == sector) {
            bitmap[f / 8] |= uint8_t(1u << (f % 8));
            std::memset(sector.data(), 0, 12);
            // Bytes 2076 to 2351 are the 276 bytes of P and Q parity.
            std::memset(sector.data() + 2076, 0, kSector - 2076);
        }
        sectors.insert(sectors.end(), sector.begin(), sector.end());
        subcode.insert(subcode.end(), frame + kSector, frame + kFrame);
    }
    const bool zstd = codec == ChdCodec::Cdzs;
    const Bytes base = zstd ? zstd_frame(sectors.data(), sectors.size()) : deflate_raw(sectors.data(), sectors.size());
    const Bytes sub = zstd ? zstd_frame(subcode.data(), subcode.size()) : deflate_raw(subcode.data(), subcode.size());
    Bytes out = bitmap;
    // The width follows the unpacked hunk size, not the packed one: 8 frames are 19584 bytes and
    // take 2 length bytes, 40 frames are 97920 and take 3.
    const size_t length_bytes = hunk_bytes < 65536 ? 2 : 3;
    out.resize(out.size() + length_bytes);
    if (length_bytes == 2)
        be::put16(&out[bitmap.size()], uint16_t(base.size()));
    else
        be::put24(&out[bitmap.size()], uint32_t(base.size()));
    // Only the sector stream's length is stored; the subcode stream is whatever follows it up to
    // the end of the hunk.
    out.insert(out.end(), base.begin(), base.end());
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
}

// MSB-first bit packing.
class BitPacker {
  public:
    void put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            // A byte is added only when its first bit arrives, so unused low bits of the last byte
            // stay 0. Putting the value 4 twice in 4 bits gives 0x44.
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

  private:
    Bytes bytes_;
    uint64_t used_ = 0;
};

// For a copy, offset is the number of the earlier hunk, and length and crc stay 0; otherwise
// offset is a byte position in the file.
struct MapRecord {
    uint8_t kind = 0;
    uint32_t length = 0;
    uint64_t offset = 0;
    uint16_t crc = 0;
};

std::array<uint8_t, 20> sha1(const uint8_t* p, size_t n) {
    std::array<uint8_t, 20> d{};
    SHA1(p, n, d.data());
    return d;
}

} // namespace

Bytes chd_frames_from_bin(const Bytes& bin, const std::vector<ChdTrackSpec>& tracks) {
    Bytes frames;
    size_t at = 0;
    for (const ChdTrackSpec& t : tracks) {
        // The position runs on across tracks, so they must lie in the bin in list order without
        // gaps; bytes after the last track are ignored.
        for (uint32_t i = 0; i < t.frames; ++i, at += kSector) {
            if (at + kSector > bin.size()) throw std::runtime_error("bin shorter than its tracks");
            Bytes frame(bin.begin() + at, bin.begin() + at + kSector);
            if (t.type == "AUDIO")
                for (size_t k = 0; k < kSector; k += 2) std::swap(frame[k], frame[k + 1]);
            frame.resize(kFrame, 0);
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        // 5 frames become 8, with three zero frames added; the metadata still says 5.
        const uint32_t padded = (t.frames + 3) / 4 * 4;
        frames.resize(frames.size() + size_t(padded - t.frames) * kFrame, 0);
    }
    return frames;
}

void write_cd_chd(const fs::path& out, const Bytes& frames, const std::vector<ChdTrackSpec>& tracks,
                  const ChdWriteOptions& options) {
    const uint32_t hunk_bytes = options.hunk_frames * kFrame;
    const uint64_t logical = frames.size();
    const uint32_t hunks = uint32_t((logical + hunk_bytes - 1) / hunk_bytes);

    // Metadata: one CHT2 line per track, NUL included, chained in order.
    std::vector<Bytes> lines;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const ChdTrackSpec& t = tracks[i];
        const std::string line =
            "TRACK:" + std::to_string(i + 1) + " TYPE:" + t.type + " SUBTYPE:NONE FRAMES:" + std::to_string(t.frames) +
            " PREGAP:" + std::to_string(t.pregap) + " PGTYPE:" + t.pregap_type + " PGSUB:NONE POSTGAP:0";
        lines.emplace_back(line.begin(), line.end());
        lines.back().push_back(0);
    }
    Bytes file(124, 0);
    const uint64_t meta_offset = file.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = file.size();
        file.resize(at + 16);
        be::put32(&file[at], uint32_t('C') << 24 | uint32_t('H') << 16 | uint32_t('T') << 8 | uint32_t('2'));
        file[at + 4] = 0x01; // part of the overall SHA-1
        be::put24(&file[at + 5], uint32_t(lines[i].size()));
        const uint64_t next = i + 1 < lines.size() ? at + 16 + lines[i].size() : 0;
        be::put64(&file[at + 8], next);
        file.insert(file.end(), lines[i].begin(), lines[i].end());
    }

    // Hunks: repeated ones become copies, the rest are compressed or, when
    // that does not pay, stored.
    const uint64_t first_data = file.size();
    std::vector<MapRecord> records(hunks);
    std::map<Bytes, uint32_t> seen;
    Bytes hunk(hunk_bytes);
    for (uint32_t h = 0; h < hunks; ++h) {
        // The buffer is reused, so clearing it keeps the previous hunk's bytes out of a short last
        // hunk.
        std::fill(hunk.begin(), hunk.end(), 0);
        const size_t from = size_t(h) * hunk_bytes;
        std::copy(frames.begin() + from, frames.begin() + std::min<size_t>(from + hunk_bytes, frames.size()),
                  hunk.begin());
        MapRecord& r = records[h];
        // The whole content is the key, and only first occurrences are entered, so a copy never
        // points at another copy. Repeats skip tamper as well.
        if (auto it = seen.find(hunk); it != seen.end()) {
            r.kind = kKindCopy;
            r.offset = it->second;
            continue;
        }
        seen.emplace(hunk, h);
        r.crc = vdz::chd::crc16_ccitt(hunk.data(), hunk.size(), 0xFFFF);
        Bytes packed = options.codec == ChdCodec::Zstd
                           ? zstd_frame(hunk.data(), hunk.size())
                           : cd_codec_hunk(hunk.data(), options.hunk_frames, hunk_bytes, options.codec);
        if (options.tamper) options.tamper(h, packed);
        r.offset = file.size();
        // With tamper set, even a hunk that did not shrink is written in packed form, so that the
        // changed bytes reach the reader's decoder.
        if (packed.size() >= hunk_bytes && !options.tamper) {
            r.kind = kKindStored;
            r.length = hunk_bytes;
            file.insert(file.end(), hunk.begin(), hunk.end());
        } else {
            r.kind = kKindCodec0;
            r.length = uint32_t(packed.size());
            file.insert(file.end(), packed.begin(), packed.end());
        }
    }

    // The map: every kind coded in 4 bits (all 16 lengths 4), then each
    // hunk's fields; its CRC covers the expanded 12-byte records.
    constexpr int kLengthBits = 24, kCopyBits = 24;
    BitPacker bits;
    // Sixteen codes of equal length are numbered in symbol order, so a kind is its own code and
    // can be put as it stands.
    for (int i = 0; i < 16; ++i) bits.put(4, 4);
    for (const MapRecord& r : records) bits.put(r.kind, 4);
    uint16_t map_crc = 0xFFFF;
    for (const MapRecord& r : records) {
        // File offsets are left out: hunks lie back to back from first_data, so the reader can add
        // up lengths. A stored hunk omits its length too, as it equals hunk_bytes.
        if (r.kind == kKindCodec0) {
            bits.put(r.length, kLengthBits);
            bits.put(r.crc, 16);
        } else if (r.kind == kKindStored) {
            bits.put(r.crc, 16);
        } else {
            bits.put(r.offset, kCopyBits);
        }
        uint8_t rec[12];
        rec[0] = r.kind;
        be::put24(rec + 1, r.length);
        be::put48(rec + 4, r.offset);
        be::put16(rec + 10, r.crc);
        map_crc = vdz::chd::crc16_ccitt(rec, sizeof rec, map_crc);
    }
    const uint64_t map_offset = file.size();
    uint8_t map_head[16] = {};
    be::put32(map_head, uint32_t(bits.bytes().size()));
    be::put48(map_head + 4, first_data);
    be::put16(map_head + 10, map_crc);
    map_head[12] = kLengthBits;
    map_head[13] = kCopyBits;
    map_head[14] = 0;
    file.insert(file.end(), map_head, map_head + 16);
    file.insert(file.end(), bits.bytes().begin(), bits.bytes().end());

    // SHA-1 of the data, and of the data's SHA-1 with each metadata entry's
    // tag and SHA-1, sorted.
    const auto raw_sha1 = sha1(frames.data(), frames.size());
    std::vector<Bytes> meta_hashes;
    for (const Bytes& line : lines) {
        Bytes e = {'C', 'H', 'T', '2'};
        const auto d = sha1(line.data(), line.size());
        e.insert(e.end(), d.begin(), d.end());
        meta_hashes.push_back(e);
    }
    // Sorting makes the result independent of entry order; three tracks give 20 + 3 * 24 = 92
    // bytes to hash.
    std::sort(meta_hashes.begin(), meta_hashes.end());
    Bytes overall(raw_sha1.begin(), raw_sha1.end());
    for (const Bytes& e : meta_hashes) overall.insert(overall.end(), e.begin(), e.end());
    const auto sha1_all = sha1(overall.data(), overall.size());

    // Taken only now, because growing the vector earlier could have moved its storage.
    uint8_t* h = file.data();
    std::memcpy(h, "MComprHD", 8);
    be::put32(h + 8, 124);
    be::put32(h + 12, 5);
    const char* tag = options.codec == ChdCodec::Cdzl ? "cdzl" : options.codec == ChdCodec::Cdzs ? "cdzs" : "zstd";
    std::memcpy(h + 16, tag, 4);
    be::put64(h + 32, logical);
    be::put64(h + 40, map_offset);
    be::put64(h + 48, meta_offset);
    be::put32(h + 56, hunk_bytes);
    be::put32(h + 60, kFrame);
    std::memcpy(h + 64, raw_sha1.data(), 20);
    std::memcpy(h + 84, sha1_all.data(), 20);
    std::ofstream(out, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

} // namespace disc_test
