/*
 * Opens version 5 CHD images and serves their hunks and metadata. chd_open checks the header, then
 * the parent, builds the codecs and reads the hunk map; later steps use what earlier ones stored.
 * Each read goes through read_hunk, which looks the hunk up in the map and fills it with zeros,
 * copies it, decodes it or fetches it from the parent. Reads in ascending order also start a
 * read-ahead window for stored bytes and a prefetcher for decoded hunks. That state lives in
 * chd_file without a lock here, so calls on one object must not overlap.
 */
#include "devices/chd/chd_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devices/chd/be_bytes.h"
#include "devices/chd/chd_codecs.h"
#include "devices/chd/crc16_ccitt.h"
#include "devices/chd/hunk_map.h"
#include "devices/chd/hunk_prefetch.h"
#include "devices/chd/positioned_file.h"

namespace vdz::chd {

// Everything belonging to one open image. Read calls change its buffers, position and counters,
// even though the image itself is read-only.
struct chd_file {
    PositionedFile file;
    chd_header header;
    // Not owned: the caller must keep the parent open for as long as this child is read.
    chd_file* parent = nullptr;
    std::vector<HunkLocation> map;
    // Indexed like the header's four compression slots; an empty slot stays null.
    std::unique_ptr<HunkCodec> codecs[4];
    std::vector<uint8_t> compressed;  // one hunk as stored
    std::vector<uint8_t> parent_hunk; // a parent hunk that straddles the child's
    std::vector<uint8_t> view;        // the hunk chd_read_view last gave out
    chd_stats stats;
    // Stored bytes read ahead once hunks come in file order, so a sequential
    // read takes one system call per window rather than one per hunk.
    std::vector<uint8_t> ahead;
    // ahead_start is the file offset of ahead[0]; ahead_len is the number of valid bytes, 0 when
    // the window is empty.
    uint64_t ahead_start = 0, ahead_len = 0;
    // The start value matches no real offset, so the first read does not count as sequential.
    uint64_t last_end = UINT64_MAX; // where the previous stored hunk ended
    // Hunks decoded ahead once reads run in order; started by the first such
    // run. Declared last so its workers stop before anything they read goes.
    int64_t last_hunk = -2;
    // Set before the single attempt to make a prefetcher, so it is not repeated on later reads.
    bool prefetch_tried = false;
    std::unique_ptr<HunkPrefetcher> prefetch;
};

namespace {

// The v5 header, all fields big-endian.
constexpr uint32_t kHeaderBytes = 124;
// Byte offsets within the header. The last field, a 20-byte SHA-1 at 104, ends exactly at
// kHeaderBytes.
constexpr size_t kTagAt = 0, kLengthAt = 8, kVersionAt = 12, kCodecsAt = 16, kLogicalBytesAt = 32, kMapOffsetAt = 40,
                 kMetaOffsetAt = 48, kHunkBytesAt = 56, kUnitBytesAt = 60, kRawSha1At = 64, kSha1At = 84,
                 kParentSha1At = 104;
// Each metadata entry: tag, flags, 24-bit length, offset of the next entry.
constexpr uint32_t kMetaEntryHeadBytes = 16;

// A header whose parent SHA-1 is all zeros names no parent.
bool names_parent(const chd_header& h) {
    for (uint8_t b : h.parentsha1)
        if (b != 0) return true;
    return false;
}

chd_error parse_header(chd_file& f) {
    uint8_t raw[kHeaderBytes];
    // Only the first 16 bytes are read at first: signature, length and version are enough to tell
    // whether the rest has the layout expected here.
    if (!f.file.read_at(0, raw, 16)) return CHDERR_INVALID_FILE;
    if (std::memcmp(raw + kTagAt, "MComprHD", 8) != 0) return CHDERR_INVALID_FILE;
    chd_header& h = f.header;
    h.length = be::get32(raw + kLengthAt);
    h.version = be::get32(raw + kVersionAt);
    // Tested before the length, so an image of another version is reported as unsupported and not
    // as invalid.
    if (h.version != 5) return CHDERR_UNSUPPORTED_VERSION;
    if (h.length != kHeaderBytes || !f.file.read_at(0, raw, kHeaderBytes)) return CHDERR_INVALID_FILE;
    for (int i = 0; i < 4; ++i) h.compression[i] = be::get32(raw + kCodecsAt + 4 * i);
    h.logicalbytes = be::get64(raw + kLogicalBytesAt);
    h.mapoffset = be::get64(raw + kMapOffsetAt);
    h.metaoffset = be::get64(raw + kMetaOffsetAt);
    h.hunkbytes = be::get32(raw + kHunkBytesAt);
    h.unitbytes = be::get32(raw + kUnitBytesAt);
    std::memcpy(h.rawsha1, raw + kRawSha1At, 20);
    std::memcpy(h.sha1, raw + kSha1At, 20);
    std::memcpy(h.parentsha1, raw + kParentSha1At, 20);
    // Hunks must hold a whole number of units, because read_parent_units converts between the two.
    // The upper limit bounds the buffers allocated from this field.
    if (h.hunkbytes == 0 || h.hunkbytes > kMaxHunkBytes || h.unitbytes == 0 || h.hunkbytes % h.unitbytes != 0)
        return CHDERR_INVALID_FILE;
    if (h.logicalbytes == 0) return CHDERR_INVALID_FILE;
    // Rounds up without the overflow that adding hunkbytes first could cause: 10000 bytes in hunks
    // of 4096 give 9999 / 4096 + 1 = 3. The zero test above keeps the subtraction from wrapping.
    const uint64_t hunks = (h.logicalbytes - 1) / h.hunkbytes + 1;
    if (hunks > kMaxHunkCount) return CHDERR_INVALID_FILE;
    h.totalhunks = static_cast<uint32_t>(hunks);
    return CHDERR_NONE;
}

// The need for a parent and its presence must agree: a parent passed for an image that names none
// is an error too.
chd_error check_parent(const chd_header& child, const chd_file* parent) {
    if (!names_parent(child)) return parent ? CHDERR_INVALID_PARAMETER : CHDERR_NONE;
    if (!parent) return CHDERR_REQUIRES_PARENT;
    const chd_header& p = parent->header;
    if (std::memcmp(p.sha1, child.parentsha1, sizeof p.sha1) != 0) return CHDERR_INVALID_PARENT;
    // read_parent_units uses the child's sizes to find places in the parent, and reads whole
    // parent hunks into buffers of the child's hunk size.
    if (p.hunkbytes != child.hunkbytes || p.unitbytes != child.unitbytes) return CHDERR_INVALID_PARENT;
    return CHDERR_NONE;
}

// Runs after the parent and the codecs are set, since the geometry tells the map readers which of
// them exist.
chd_error read_map(chd_file& f) {
    const chd_header& h = f.header;
    MapGeometry g;
    g.map_offset = h.mapoffset;
    g.hunk_bytes = h.hunkbytes;
    g.unit_bytes = h.unitbytes;
    g.hunk_count = h.totalhunks;
    for (int i = 0; i < 4; ++i) g.codec_present[i] = f.codecs[i] != nullptr;
    g.has_parent = f.parent != nullptr;
    // An empty first slot marks an image without compression, which stores its map in a different
    // form.
    const bool compressed = h.compression[0] != 0;
    const MapResult r = compressed ? read_compressed_map(f.file, g, f.map) : read_uncompressed_map(f.file, g, f.map);
    switch (r) {
        case MapResult::Ok: return CHDERR_NONE;
        case MapResult::ReadFailed: return CHDERR_INVALID_FILE;
        case MapResult::NeedsParent: return CHDERR_REQUIRES_PARENT;
        case MapResult::Damaged: break;
    }
    // The same damage result is reported as a decompression error only for a map that was itself
    // compressed.
    return compressed ? CHDERR_DECOMPRESSION_ERROR : CHDERR_INVALID_FILE;
}

// hunkbytes of the parent's data from its unit `first_unit` on. The span
// may straddle two parent hunks, and chdman also points children at a span
// that runs past the parent's last hunk, whose missing part reads as zeros.
chd_error read_parent_units(chd_file& child, uint64_t first_unit, uint8_t* dst) {
    // Reads use the parent's own chd_read, so they move its position and counters, and they follow
    // further if the parent has a parent itself.
    chd_file& parent = *child.parent;
    const uint64_t hunk_bytes = child.header.hunkbytes;
    const uint64_t parent_units = uint64_t(parent.header.totalhunks) * (hunk_bytes / parent.header.unitbytes);
    // Only the start must lie inside the parent; a tail beyond its last hunk is allowed and zeroed
    // below.
    if (first_unit >= parent_units) return CHDERR_INVALID_DATA;
    const uint64_t start = first_unit * child.header.unitbytes;
    const uint32_t hunk = static_cast<uint32_t>(start / hunk_bytes);
    // With hunks of 4096 and units of 512, unit 11 starts at byte 5632: hunk 1, offset 1536. The
    // first copy then takes 2560 bytes and the second the remaining 1536 from hunk 2.
    const uint32_t within = static_cast<uint32_t>(start % hunk_bytes);
    // An aligned span is exactly one parent hunk and needs no intermediate buffer.
    if (within == 0) return chd_read(&parent, hunk, dst);
    ++child.stats.hunks_parent_split;
    child.parent_hunk.resize(hunk_bytes);
    chd_error err = chd_read(&parent, hunk, child.parent_hunk.data());
    if (err != CHDERR_NONE) return err;
    std::memcpy(dst, child.parent_hunk.data() + within, hunk_bytes - within);
    if (hunk + 1 >= parent.header.totalhunks) {
        std::memset(dst + (hunk_bytes - within), 0, within);
        return CHDERR_NONE;
    }
    // Reuses the same buffer, which is possible because the first part was already copied to dst.
    err = chd_read(&parent, hunk + 1, child.parent_hunk.data());
    if (err != CHDERR_NONE) return err;
    std::memcpy(dst + (hunk_bytes - within), child.parent_hunk.data(), within);
    return CHDERR_NONE;
}

constexpr uint64_t kReadAheadBytes = 256 * 1024;

// The len stored bytes at offset: from the read-ahead window when they lie in
// it, else read (and, when they follow the previous hunk, a window read from
// them on). nullptr when the file cannot give them.
const uint8_t* stored_bytes(chd_file& f, uint64_t offset, uint32_t len) {
    // Compared before last_end moves on. last_end is updated even when the bytes come from the
    // window, so a run is still recognised once it leaves the window.
    const bool sequential = offset == f.last_end;
    f.last_end = offset + len;
    // The tests subtract instead of adding offset and len, so large values cannot wrap. With a
    // window starting at 5000, a hunk at 8000 is found 3000 bytes in.
    if (f.ahead_len != 0 && offset >= f.ahead_start && offset - f.ahead_start <= f.ahead_len &&
        len <= f.ahead_len - (offset - f.ahead_start))
        return f.ahead.data() + (offset - f.ahead_start);
    if (!f.file.fits(offset, len)) return nullptr;
    if (sequential && len <= kReadAheadBytes) {
        // Near the end of the file the window shrinks to what is left; the fits test above ensures
        // that it still covers len.
        const uint64_t n = std::min<uint64_t>(kReadAheadBytes, f.file.size() - offset);
        f.ahead.resize(kReadAheadBytes);
        // Marked empty before the read: if it fails, the buffer may be partly overwritten and must
        // not be served under its old offset.
        f.ahead_len = 0;
        if (!f.file.read_at(offset, f.ahead.data(), n)) return nullptr;
        f.ahead_start = offset;
        f.ahead_len = n;
        return f.ahead.data();
    }
    // A read out of order fetches only its own hunk and leaves the window as it was. compressed
    // holds hunkbytes, so len must not exceed that.
    if (!f.file.read_at(offset, f.compressed.data(), len)) return nullptr;
    return f.compressed.data();
}

} // namespace

// On success the caller owns *out and must pass it to chd_close. On every failure *out is null,
// provided out itself is not.
chd_error chd_open(const char* filename, int mode, chd_file* parent, chd_file** out) {
    if (out) *out = nullptr;
    if (!filename || !out) return CHDERR_INVALID_PARAMETER;
    if (mode != CHD_OPEN_READ) return CHDERR_FILE_NOT_WRITEABLE;
    // Held by a unique_ptr until the end, so each early return frees the object and closes what it
    // opened.
    std::unique_ptr<chd_file> f(new (std::nothrow) chd_file);
    if (!f) return CHDERR_OUT_OF_MEMORY;
    switch (f->file.open(filename)) {
        case PositionedFile::OpenResult::Ok: break;
        case PositionedFile::OpenResult::NotFound: return CHDERR_FILE_NOT_FOUND;
        case PositionedFile::OpenResult::NotRegular: return CHDERR_INVALID_FILE;
    }
    // The map, codecs and buffers allocate with throwing new; the catch turns that into an error
    // code.
    try {
        chd_error err = parse_header(*f);
        if (err != CHDERR_NONE) return err;
        err = check_parent(f->header, parent);
        if (err != CHDERR_NONE) return err;
        f->parent = names_parent(f->header) ? parent : nullptr;
        for (int i = 0; i < 4; ++i) {
            // Tag 0 is an unused slot. Any other tag needs a codec, so an unknown one fails the
            // open even if no hunk would use it.
            if (f->header.compression[i] == 0) continue;
            f->codecs[i] = make_hunk_codec(f->header.compression[i], f->header.hunkbytes);
            if (!f->codecs[i]) return CHDERR_UNSUPPORTED_FORMAT;
        }
        err = read_map(*f);
        if (err != CHDERR_NONE) return err;
        f->compressed.resize(f->header.hunkbytes);
    } catch (const std::bad_alloc&) {
        return CHDERR_OUT_OF_MEMORY;
    }
    *out = f.release();
    return CHDERR_NONE;
}

// Frees this image only, not its parent; null is accepted.
void chd_close(chd_file* chd) { delete chd; }

// The pointer leads into the open object and ends with chd_close.
const chd_header* chd_get_header(const chd_file* chd) { return chd ? &chd->header : nullptr; }

// Walks the linked list of entries and returns the match numbered searchindex from 0. A searchtag
// of 0 matches every entry.
chd_error chd_get_metadata(chd_file* chd, uint32_t searchtag, uint32_t searchindex, void* output, uint32_t outputlen,
                           uint32_t* resultlen, uint32_t* resulttag, uint8_t* resultflags) {
    if (!chd) return CHDERR_INVALID_PARAMETER;
    uint64_t offset = chd->header.metaoffset;
    for (uint32_t steps = 0; offset != 0; ++steps) {
        if (steps >= kMaxMetadataEntries) return CHDERR_INVALID_METADATA; // a chain that loops
        uint8_t head[kMetaEntryHeadBytes];
        if (!chd->file.read_at(offset, head, sizeof head)) return CHDERR_INVALID_METADATA;
        const uint32_t tag = be::get32(head);
        const uint8_t flags = head[4];
        const uint32_t length = be::get24(head + 5);
        // The index goes down only on a matching tag, because && skips the right side otherwise:
        // index 2 passes over two matches and takes the third.
        if ((tag == searchtag || searchtag == 0) && searchindex-- == 0) {
            if (!chd->file.fits(offset + kMetaEntryHeadBytes, length)) return CHDERR_INVALID_METADATA;
            // A short buffer gets the first outputlen bytes without an error. With outputlen 0,
            // output may be null, which lets a caller ask for the length first.
            const uint32_t n = length < outputlen ? length : outputlen;
            if (n > 0 && (!output || !chd->file.read_at(offset + kMetaEntryHeadBytes, output, n)))
                return CHDERR_READ_ERROR;
            // The full stored length, not the number of bytes copied.
            if (resultlen) *resultlen = length;
            if (resulttag) *resulttag = tag;
            if (resultflags) *resultflags = flags;
            return CHDERR_NONE;
        }
        // An offset of 0 ends the list.
        offset = be::get64(head + 8);
    }
    return CHDERR_METADATA_NOT_FOUND;
}

namespace {

// hunknum into dst (hunkbytes); with swap, a hunk decoded ahead comes by
// exchanging buffers with *swap, which then holds it and is dst's owner.
chd_error read_hunk(chd_file* chd, uint32_t hunknum, uint8_t* dst, std::vector<uint8_t>* swap) {
    if (hunknum >= chd->map.size()) return CHDERR_HUNK_OUT_OF_RANGE;
    const HunkLocation& h = chd->map[hunknum];
    const uint32_t hunk_bytes = chd->header.hunkbytes;
    // last_hunk starts at -2, so a first read of hunk 0 is not sequential; reading hunk 1 next is.
    const bool sequential = int64_t(hunknum) == chd->last_hunk + 1;
    // A jump makes the queued hunks useless. Reading the same hunk again is no jump and keeps
    // them.
    if (!sequential && int64_t(hunknum) != chd->last_hunk && chd->prefetch) chd->prefetch->drop_queued();
    chd->last_hunk = hunknum;
    if (sequential && !chd->prefetch_tried) {
        chd->prefetch_tried = true;
        chd->prefetch = HunkPrefetcher::make(chd->file, chd->header, chd->map);
    }
    bool from_ring = false;
    if (chd->prefetch) {
        // A hunk its worker could not decode is decoded again below, for the same error and counts.
        if (h.kind == HunkLocation::Kind::Codec)
        {
            HunkCodec* const codecs[4] = {chd->codecs[0].get(), chd->codecs[1].get(), chd->codecs[2].get(),
                                          chd->codecs[3].get()};
            from_ring = chd->prefetch->take(hunknum, dst, swap, chd->stats, codecs) == HunkPrefetcher::Take::Ok;
        }
        // Runs after take and only while reads go in order, so random access queues no work.
        if (sequential) chd->prefetch->ahead_of(hunknum);
    }
    switch (h.kind) {
        case HunkLocation::Kind::Zeros:
            std::memset(dst, 0, hunk_bytes);
            ++chd->stats.hunks_zero;
            break;
        case HunkLocation::Kind::Stored:
            if (!chd->file.read_at(h.offset, dst, hunk_bytes)) return CHDERR_READ_ERROR;
            // A stored hunk may come without a CRC and is then not compared.
            if (h.crc && crc16_ccitt(dst, hunk_bytes, 0xFFFF) != *h.crc) return CHDERR_DECOMPRESSION_ERROR;
            ++chd->stats.hunks_uncompressed;
            break;
        case HunkLocation::Kind::Codec: {
            // Must leave before dst is touched: after an exchange the hunk lies in *swap, and dst
            // points to the buffer given away.
            if (from_ring) break;
            const uint8_t* stored = stored_bytes(*chd, h.offset, h.length);
            if (!stored) return CHDERR_READ_ERROR;
            if (!chd->codecs[h.codec]->decompress(stored, h.length, dst, hunk_bytes, chd->stats))
                return CHDERR_DECOMPRESSION_ERROR;
            // The CRC covers the decoded bytes, so it catches damage that the decoder itself did
            // not notice.
            if (crc16_ccitt(dst, hunk_bytes, 0xFFFF) != h.crc) return CHDERR_DECOMPRESSION_ERROR;
            break;
        }
        case HunkLocation::Kind::Parent: {
            if (!chd->parent) return CHDERR_REQUIRES_PARENT;
            const chd_error err = read_parent_units(*chd, h.offset, dst);
            if (err != CHDERR_NONE) return err;
            ++chd->stats.hunks_parent;
            break;
        }
    }
    // Counted in addition to the kind's own counter, so the counters do not add up to the number
    // of reads.
    if (h.is_copy) ++chd->stats.hunks_self;
    return CHDERR_NONE;
}

} // namespace

// buffer must have room for hunkbytes; after an error its contents may be partly written.
chd_error chd_read(chd_file* chd, uint32_t hunknum, void* buffer) {
    if (!chd || !buffer) return CHDERR_INVALID_PARAMETER;
    return read_hunk(chd, hunknum, static_cast<uint8_t*>(buffer), nullptr);
}

// Lends the hunk from an internal buffer. The data stays valid until the next chd_read_view on
// this image or until it is closed.
chd_error chd_read_view(chd_file* chd, uint32_t hunknum, const uint8_t** data) {
    if (!data) return CHDERR_INVALID_PARAMETER;
    *data = nullptr;
    if (!chd) return CHDERR_INVALID_PARAMETER;
    try {
        chd->view.resize(chd->header.hunkbytes);
    } catch (const std::bad_alloc&) {
        return CHDERR_OUT_OF_MEMORY;
    }
    const chd_error err = read_hunk(chd, hunknum, chd->view.data(), &chd->view);
    // Asks the vector again, since read_hunk may have exchanged its buffer and the pointer passed
    // in would then be stale.
    if (err == CHDERR_NONE) *data = chd->view.data();
    return err;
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
        case CHDERR_INVALID_PARENT: return "invalid parent";
        case CHDERR_HUNK_OUT_OF_RANGE: return "hunk out of range";
        case CHDERR_DECOMPRESSION_ERROR: return "decompression error";
        case CHDERR_METADATA_NOT_FOUND: return "metadata not found";
        case CHDERR_UNSUPPORTED_VERSION: return "unsupported CHD version";
        case CHDERR_INVALID_METADATA: return "invalid metadata";
        case CHDERR_UNSUPPORTED_FORMAT: return "unsupported format";
    }
    // Reached for values outside the listed codes; without a default case, compilers can warn
    // about an enumerator missing above.
    return "unknown error";
}

// Copies the counters as they are now; with either pointer null, nothing is written.
void chd_get_stats(const chd_file* chd, chd_stats* out) {
    if (chd && out) *out = chd->stats;
}

} // namespace vdz::chd
