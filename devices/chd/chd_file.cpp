#include "devices/chd/chd_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devices/chd/chd_codecs.h"

namespace vdz::chd {
namespace {

constexpr uint32_t kHeaderBytesV5 = 124;

// Map entry kinds of a compressed v5 map.
enum : uint8_t {
    kTypeCodec0 = 0, // 0..3 pick one of the header's four compressors
    kTypeCodec3 = 3,
    kTypeNone = 4,
    kTypeSelf = 5,
    kTypeParent = 6,
    kTypeRleSmall = 7,
    kTypeRleLarge = 8,
    kTypeSelf0 = 9,
    kTypeSelf1 = 10,
    kTypeParentSelf = 11,
    kTypeParent0 = 12,
    kTypeParent1 = 13,
    kTypeZero = 0xFE, // raw map: a hunk that was never written
};

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint64_t be64(const uint8_t* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }
uint64_t be48(const uint8_t* p) { return (uint64_t(p[0]) << 40) | (uint64_t(p[1]) << 32) | be32(p + 2); }

uint16_t crc16_ccitt(const uint8_t* data, size_t len, uint16_t crc = 0xFFFF) {
    static const auto table = [] {
        std::vector<uint16_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i << 8);
            for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < len; ++i) crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

// MSB-first bit reader; bits past the end read as zero and mark overflow.
class BitReader {
  public:
    BitReader(const uint8_t* data, size_t len) : data_(data), bits_(uint64_t(len) * 8) {}
    uint32_t peek(int n) const {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t b = pos_ + i;
            uint32_t bit = b < bits_ ? (data_[b >> 3] >> (7 - (b & 7))) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    }
    void remove(int n) {
        pos_ += n;
        if (pos_ > bits_) overflow_ = true;
    }
    uint32_t read(int n) {
        uint32_t v = peek(n);
        remove(n);
        return v;
    }
    bool overflow() const { return overflow_; }

  private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t pos_ = 0;
    bool overflow_ = false;
};

// Canonical Huffman decoder of the map's entry kinds: 16 codes of at most 8 bits.
class MapHuffman {
  public:
    bool import_tree_rle(BitReader& br) {
        int cur = 0;
        while (cur < kCodes) {
            uint32_t bits = br.read(4);
            if (bits != 1) {
                len_[cur++] = static_cast<uint8_t>(bits);
                continue;
            }
            bits = br.read(4);
            if (bits == 1) {
                len_[cur++] = 1;
                continue;
            }
            uint32_t rep = br.read(4) + 3;
            if (rep > uint32_t(kCodes - cur)) return false;
            while (rep--) len_[cur++] = static_cast<uint8_t>(bits);
        }
        return assign_codes() && !br.overflow();
    }
    uint32_t decode(BitReader& br) const {
        uint16_t e = lookup_[br.peek(kMaxBits)];
        br.remove(e & 0x1F);
        return e >> 6;
    }

  private:
    static constexpr int kCodes = 16;
    static constexpr int kMaxBits = 8;

    bool assign_codes() {
        uint32_t histo[kMaxBits + 1] = {};
        for (int i = 0; i < kCodes; ++i) {
            if (len_[i] > kMaxBits) return false;
            histo[len_[i]]++;
        }
        uint32_t start = 0;
        for (int len = kMaxBits; len > 0; --len) {
            uint32_t next = (start + histo[len]) >> 1;
            if (len != 1 && next * 2 != start + histo[len]) return false;
            histo[len] = start;
            start = next;
        }
        std::memset(lookup_, 0, sizeof lookup_);
        for (int i = 0; i < kCodes; ++i) {
            if (len_[i] == 0) continue;
            uint32_t code = histo[len_[i]]++;
            int shift = kMaxBits - len_[i];
            if (((code + 1) << shift) > (1u << kMaxBits)) return false; // over-full code
            for (uint32_t j = code << shift; j < ((code + 1) << shift); ++j)
                lookup_[j] = static_cast<uint16_t>((i << 6) | len_[i]);
        }
        return true;
    }

    uint8_t len_[kCodes] = {};
    uint16_t lookup_[1 << kMaxBits] = {};
};

struct MapEntry {
    uint64_t offset = 0;
    uint32_t length = 0;
    uint16_t crc = 0;
    uint8_t type = 0;
    bool self_copy = false;
};

} // namespace

struct chd_file {
    int fd = -1;
    uint64_t file_size = 0;
    chd_header header;
    std::vector<MapEntry> map;
    std::unique_ptr<HunkCodec> codecs[4];
    std::vector<uint8_t> compressed;
    chd_stats stats;

    ~chd_file() {
        if (fd >= 0) ::close(fd);
    }

    bool read_at(uint64_t offset, void* dst, uint64_t len) const {
        if (offset > file_size || len > file_size - offset) return false;
        auto* p = static_cast<uint8_t*>(dst);
        while (len > 0) {
            ssize_t n = ::pread(fd, p, len, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            offset += uint64_t(n);
            len -= uint64_t(n);
        }
        return true;
    }
    bool fits(uint64_t offset, uint64_t len) const { return offset <= file_size && len <= file_size - offset; }
};

namespace {

chd_error parse_header(chd_file& f) {
    uint8_t raw[kHeaderBytesV5];
    if (!f.read_at(0, raw, 16)) return CHDERR_INVALID_FILE;
    if (std::memcmp(raw, "MComprHD", 8) != 0) return CHDERR_INVALID_FILE;
    chd_header& h = f.header;
    h.length = be32(raw + 8);
    h.version = be32(raw + 12);
    if (h.version != 5) return CHDERR_UNSUPPORTED_VERSION;
    if (h.length != kHeaderBytesV5 || !f.read_at(0, raw, kHeaderBytesV5)) return CHDERR_INVALID_FILE;
    for (int i = 0; i < 4; ++i) h.compression[i] = be32(raw + 16 + 4 * i);
    h.logicalbytes = be64(raw + 32);
    h.mapoffset = be64(raw + 40);
    h.metaoffset = be64(raw + 48);
    h.hunkbytes = be32(raw + 56);
    h.unitbytes = be32(raw + 60);
    std::memcpy(h.rawsha1, raw + 64, 20);
    std::memcpy(h.sha1, raw + 84, 20);
    std::memcpy(h.parentsha1, raw + 104, 20);
    if (h.hunkbytes == 0 || h.hunkbytes > kMaxHunkBytes || h.unitbytes == 0 || h.hunkbytes % h.unitbytes != 0)
        return CHDERR_INVALID_FILE;
    if (h.logicalbytes == 0) return CHDERR_INVALID_FILE;
    const uint64_t hunks = (h.logicalbytes - 1) / h.hunkbytes + 1;
    if (hunks > kMaxHunkCount) return CHDERR_INVALID_FILE;
    h.totalhunks = static_cast<uint32_t>(hunks);
    for (uint8_t b : h.parentsha1)
        if (b != 0) return CHDERR_REQUIRES_PARENT;
    return CHDERR_NONE;
}

chd_error read_raw_map(chd_file& f) {
    const uint32_t hunks = f.header.totalhunks;
    if (!f.fits(f.header.mapoffset, uint64_t(hunks) * 4)) return CHDERR_INVALID_FILE;
    std::vector<uint8_t> raw(size_t(hunks) * 4);
    if (!f.read_at(f.header.mapoffset, raw.data(), raw.size())) return CHDERR_READ_ERROR;
    f.map.resize(hunks);
    for (uint32_t i = 0; i < hunks; ++i) {
        const uint64_t block = be32(&raw[size_t(i) * 4]);
        MapEntry& e = f.map[i];
        e.offset = block * f.header.hunkbytes;
        e.length = f.header.hunkbytes;
        e.type = block == 0 ? kTypeZero : kTypeNone;
        if (block != 0 && !f.fits(e.offset, e.length)) return CHDERR_INVALID_FILE;
    }
    return CHDERR_NONE;
}

chd_error read_compressed_map(chd_file& f) {
    const chd_header& h = f.header;
    uint8_t mh[16];
    if (!f.read_at(h.mapoffset, mh, sizeof mh)) return CHDERR_INVALID_FILE;
    const uint32_t mapbytes = be32(mh);
    const uint64_t firstoffs = be48(mh + 4);
    const uint16_t mapcrc = static_cast<uint16_t>((mh[10] << 8) | mh[11]);
    const int lengthbits = mh[12], selfbits = mh[13], parentbits = mh[14];
    if (lengthbits > 32 || selfbits > 32 || parentbits > 32) return CHDERR_INVALID_FILE;
    if (!f.fits(h.mapoffset + 16, mapbytes)) return CHDERR_INVALID_FILE;
    std::vector<uint8_t> packed(mapbytes);
    if (!f.read_at(h.mapoffset + 16, packed.data(), mapbytes)) return CHDERR_READ_ERROR;

    BitReader br(packed.data(), packed.size());
    MapHuffman huff;
    if (!huff.import_tree_rle(br)) return CHDERR_DECOMPRESSION_ERROR;

    const uint32_t hunks = h.totalhunks;
    f.map.assign(hunks, MapEntry{});
    uint8_t last = 0;
    uint32_t rep = 0;
    for (uint32_t i = 0; i < hunks; ++i) {
        if (rep > 0) {
            f.map[i].type = last;
            --rep;
            continue;
        }
        uint32_t v = huff.decode(br);
        if (v == kTypeRleSmall) {
            f.map[i].type = last;
            rep = 2 + huff.decode(br);
        } else if (v == kTypeRleLarge) {
            f.map[i].type = last;
            rep = 2 + 16 + (huff.decode(br) << 4);
            rep += huff.decode(br);
        } else {
            f.map[i].type = last = static_cast<uint8_t>(v);
        }
    }

    uint64_t cur = firstoffs;
    uint64_t last_self = 0, last_parent = 0;
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < hunks; ++i) {
        MapEntry& e = f.map[i];
        uint64_t offset = cur;
        uint32_t length = 0;
        uint16_t hcrc = 0;
        switch (e.type) {
            case 0:
            case 1:
            case 2:
            case 3:
                length = br.read(lengthbits);
                cur += length;
                hcrc = static_cast<uint16_t>(br.read(16));
                break;
            case kTypeNone:
                length = h.hunkbytes;
                cur += length;
                hcrc = static_cast<uint16_t>(br.read(16));
                break;
            case kTypeSelf: last_self = offset = br.read(selfbits); break;
            case kTypeParent: last_parent = offset = br.read(parentbits); break;
            case kTypeSelf1: ++last_self; [[fallthrough]];
            case kTypeSelf0:
                e.type = kTypeSelf;
                offset = last_self;
                break;
            case kTypeParentSelf:
                e.type = kTypeParent;
                last_parent = offset = uint64_t(i) * h.hunkbytes / h.unitbytes;
                break;
            case kTypeParent1: last_parent += h.hunkbytes / h.unitbytes; [[fallthrough]];
            case kTypeParent0:
                e.type = kTypeParent;
                offset = last_parent;
                break;
            default: return CHDERR_DECOMPRESSION_ERROR;
        }
        e.offset = offset;
        e.length = length;
        e.crc = hcrc;
        uint8_t rec[12] = {e.type,
                           uint8_t(length >> 16),
                           uint8_t(length >> 8),
                           uint8_t(length),
                           uint8_t(offset >> 40),
                           uint8_t(offset >> 32),
                           uint8_t(offset >> 24),
                           uint8_t(offset >> 16),
                           uint8_t(offset >> 8),
                           uint8_t(offset),
                           uint8_t(hcrc >> 8),
                           uint8_t(hcrc)};
        crc = crc16_ccitt(rec, sizeof rec, crc);
    }
    if (br.overflow() || crc != mapcrc) return CHDERR_DECOMPRESSION_ERROR;

    // Check every entry against the file and resolve copies to their source
    // once, so reads never chase chains.
    for (uint32_t i = 0; i < hunks; ++i) {
        MapEntry& e = f.map[i];
        if (e.type <= kTypeCodec3) {
            if (!f.codecs[e.type] || e.length == 0 || e.length > h.hunkbytes || !f.fits(e.offset, e.length))
                return CHDERR_INVALID_DATA;
        } else if (e.type == kTypeNone) {
            if (!f.fits(e.offset, e.length)) return CHDERR_INVALID_DATA;
        } else if (e.type == kTypeSelf) {
            if (e.offset >= i) return CHDERR_INVALID_DATA;
            e = f.map[e.offset];
            e.self_copy = true;
        } else {
            return CHDERR_REQUIRES_PARENT; // parent references in an image without a parent
        }
    }
    return CHDERR_NONE;
}

} // namespace

chd_error chd_open(const char* filename, int mode, chd_file* parent, chd_file** out) {
    if (out) *out = nullptr;
    if (!filename || !out) return CHDERR_INVALID_PARAMETER;
    if (mode != CHD_OPEN_READ) return CHDERR_FILE_NOT_WRITEABLE;
    if (parent) return CHDERR_NOT_SUPPORTED;
    std::unique_ptr<chd_file> f(new (std::nothrow) chd_file);
    if (!f) return CHDERR_OUT_OF_MEMORY;
    // Non-blocking so that a FIFO cannot stall the open; it fails the check below.
    f->fd = ::open(filename, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f->fd < 0) return CHDERR_FILE_NOT_FOUND;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return CHDERR_INVALID_FILE;
    f->file_size = static_cast<uint64_t>(st.st_size);
    try {
        chd_error err = parse_header(*f);
        if (err != CHDERR_NONE) return err;
        const bool compressed = f->header.compression[0] != 0;
        for (int i = 0; i < 4; ++i) {
            if (f->header.compression[i] == 0) continue;
            f->codecs[i] = make_cd_codec(f->header.compression[i], f->header.hunkbytes);
            if (!f->codecs[i]) return CHDERR_UNSUPPORTED_FORMAT;
        }
        err = compressed ? read_compressed_map(*f) : read_raw_map(*f);
        if (err != CHDERR_NONE) return err;
        f->compressed.resize(f->header.hunkbytes);
    } catch (const std::bad_alloc&) {
        return CHDERR_OUT_OF_MEMORY;
    }
    *out = f.release();
    return CHDERR_NONE;
}

void chd_close(chd_file* chd) { delete chd; }

const chd_header* chd_get_header(const chd_file* chd) { return chd ? &chd->header : nullptr; }

chd_error chd_get_metadata(chd_file* chd, uint32_t searchtag, uint32_t searchindex, void* output, uint32_t outputlen,
                           uint32_t* resultlen, uint32_t* resulttag, uint8_t* resultflags) {
    if (!chd) return CHDERR_INVALID_PARAMETER;
    uint64_t offset = chd->header.metaoffset;
    for (uint32_t steps = 0; offset != 0; ++steps) {
        if (steps >= kMaxMetadataEntries) return CHDERR_INVALID_METADATA; // a chain that loops
        uint8_t raw[16];
        if (!chd->read_at(offset, raw, sizeof raw)) return CHDERR_INVALID_METADATA;
        const uint32_t tag = be32(raw);
        const uint32_t length = be32(raw + 4) & 0x00FFFFFF;
        const uint8_t flags = raw[4];
        if (tag == searchtag || searchtag == 0) {
            if (searchindex-- == 0) {
                if (!chd->fits(offset + 16, length)) return CHDERR_INVALID_METADATA;
                const uint32_t n = length < outputlen ? length : outputlen;
                if (n > 0 && (!output || !chd->read_at(offset + 16, output, n))) return CHDERR_READ_ERROR;
                if (resultlen) *resultlen = length;
                if (resulttag) *resulttag = tag;
                if (resultflags) *resultflags = flags;
                return CHDERR_NONE;
            }
        }
        offset = be64(raw + 8);
    }
    return CHDERR_METADATA_NOT_FOUND;
}

chd_error chd_read(chd_file* chd, uint32_t hunknum, void* buffer) {
    if (!chd || !buffer) return CHDERR_INVALID_PARAMETER;
    if (hunknum >= chd->map.size()) return CHDERR_HUNK_OUT_OF_RANGE;
    const MapEntry& e = chd->map[hunknum];
    const uint32_t hb = chd->header.hunkbytes;
    auto* dst = static_cast<uint8_t*>(buffer);
    const bool compressed_map = chd->header.compression[0] != 0;
    switch (e.type) {
        case kTypeZero:
            std::memset(dst, 0, hb);
            ++chd->stats.hunks_zero;
            break;
        case kTypeNone:
            if (!chd->read_at(e.offset, dst, hb)) return CHDERR_READ_ERROR;
            if (compressed_map && crc16_ccitt(dst, hb) != e.crc) return CHDERR_DECOMPRESSION_ERROR;
            ++chd->stats.hunks_uncompressed;
            break;
        default: {
            if (e.type > kTypeCodec3 || !chd->codecs[e.type]) return CHDERR_INVALID_DATA;
            if (!chd->read_at(e.offset, chd->compressed.data(), e.length)) return CHDERR_READ_ERROR;
            if (!chd->codecs[e.type]->decompress(chd->compressed.data(), e.length, dst, hb, chd->stats))
                return CHDERR_DECOMPRESSION_ERROR;
            if (crc16_ccitt(dst, hb) != e.crc) return CHDERR_DECOMPRESSION_ERROR;
            break;
        }
    }
    if (e.self_copy) ++chd->stats.hunks_self;
    return CHDERR_NONE;
}

const char* chd_error_string(chd_error err) {
    switch (err) {
        case CHDERR_NONE: return "no error";
        case CHDERR_OUT_OF_MEMORY: return "out of memory";
        case CHDERR_INVALID_FILE: return "invalid file";
        case CHDERR_INVALID_PARAMETER: return "invalid parameter";
        case CHDERR_INVALID_DATA: return "invalid data";
        case CHDERR_FILE_NOT_FOUND: return "file not found";
        case CHDERR_REQUIRES_PARENT: return "requires parent";
        case CHDERR_FILE_NOT_WRITEABLE: return "file not writeable";
        case CHDERR_READ_ERROR: return "read error";
        case CHDERR_HUNK_OUT_OF_RANGE: return "hunk out of range";
        case CHDERR_DECOMPRESSION_ERROR: return "decompression error";
        case CHDERR_NOT_SUPPORTED: return "not supported";
        case CHDERR_METADATA_NOT_FOUND: return "metadata not found";
        case CHDERR_UNSUPPORTED_VERSION: return "unsupported CHD version";
        case CHDERR_INVALID_METADATA: return "invalid metadata";
        case CHDERR_UNSUPPORTED_FORMAT: return "unsupported format";
        default: return "unknown error";
    }
}

void chd_get_stats(const chd_file* chd, chd_stats* out) {
    if (chd && out) *out = chd->stats;
}

} // namespace vdz::chd
