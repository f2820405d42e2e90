/*
 * Turns a CHD file's hunk map into one HunkLocation per hunk, telling where its bytes lie and how
 * they are packed. The compressed form is one bit stream read in a fixed order: code lengths, the
 * kinds of all hunks, then the fields of each hunk. Its checksum is verified on the references as
 * stored, and only then are copies resolved and ranges checked. The uncompressed form is a plain
 * array of block numbers. Both readers replace the contents of map, which may be relied on only
 * when the result is Ok.
 */
#include "devices/chd/hunk_map.h"

#include "devices/chd/be_bytes.h"
#include "devices/chd/canonical_huffman.h"
#include "devices/chd/crc16_ccitt.h"

namespace vdz::chd {
namespace {

// Hunk kinds as the compressed map codes them.
enum StoredKind : uint32_t {
    kCodecSlot0 = 0, // 0..3: the header's codec slots
    kCodecSlot3 = 3,
    kUncompressed = 4,
    kCopyOfHunk = 5,         // explicit number of an earlier hunk
    kParentUnits = 6,        // explicit first unit in the parent
    kShortRun = 7,           // previous kind, 3..18 hunks
    kLongRun = 8,            // previous kind, 19..274 hunks
    kCopySameAsLast = 9,     // same source hunk as the last copy
    kCopyNextAfterLast = 10, // the hunk after the last copy's source
    kParentSamePlace = 11,   // the parent's units at this hunk's own place
    kParentSameAsLast = 12,
    kParentNextAfterLast = 13,
};

// Packed size (4 bytes), offset of the first hunk's data (6), checksum (2) and three field widths
// (1 each); the last byte is not read.
constexpr uint32_t kMapHeaderBytes = 16;
// Sixteen symbols, so that a symbol can also stand for a 4-bit digit of a run length.
constexpr uint32_t kKindSymbols = 16;
constexpr int kKindMaxBits = 8;

// The map checksum covers each hunk as a 12-byte record: kind (copies and
// parent references folded into their explicit forms), 24-bit length, 48-bit
// offset and the hunk's CRC-16.
uint16_t add_to_map_crc(uint16_t crc, uint8_t kind, uint32_t length, uint64_t offset, uint16_t hunk_crc) {
    uint8_t record[12];
    record[0] = kind;
    be::put24(record + 1, length);
    be::put48(record + 4, offset);
    be::put16(record + 10, hunk_crc);
    return crc16_ccitt(record, sizeof record, crc);
}

// Expands runs so that kinds holds one entry per hunk and never a run symbol. A run before any
// other symbol repeats codec slot 0.
bool expand_kinds(MsbBitReader& bits, const CanonicalHuffman& code, uint32_t hunks, std::vector<uint8_t>& kinds) {
    kinds.assign(hunks, 0);
    uint8_t previous = kCodecSlot0;
    for (uint32_t i = 0; i < hunks;) {
        const uint32_t symbol = code.decode(bits);
        if (symbol == CanonicalHuffman::kNoSymbol) return false;
        uint32_t count = 1;
        if (symbol == kShortRun) {
            const uint32_t n = code.decode(bits);
            if (n == CanonicalHuffman::kNoSymbol) return false;
            // The symbol after kShortRun is a number, not a kind: 0 gives 3 hunks and 15 gives 18.
            count = 3 + n;
        } else if (symbol == kLongRun) {
            const uint32_t high = code.decode(bits);
            const uint32_t low = code.decode(bits);
            if (high == CanonicalHuffman::kNoSymbol || low == CanonicalHuffman::kNoSymbol) return false;
            // Two symbols form the high and low digit: 2 then 5 gives 19 + 32 + 5 = 56 hunks.
            count = 19 + (high << 4) + low;
        } else {
            previous = static_cast<uint8_t>(symbol);
        }
        // A run that claims more hunks than remain is cut off at the end of the map.
        for (; count > 0 && i < hunks; --count) kinds[i++] = previous;
        if (bits.overrun()) return false;
    }
    return true;
}

} // namespace

MapResult read_compressed_map(const PositionedFile& file, const MapGeometry& g, std::vector<HunkLocation>& map) {
    uint8_t head[kMapHeaderBytes];
    if (!file.read_at(g.map_offset, head, sizeof head)) return MapResult::ReadFailed;
    const uint32_t packed_bytes = be::get32(head);
    uint64_t next_data = be::get48(head + 4);
    const uint16_t expected_crc = be::get16(head + 10);
    const int length_bits = head[12], copy_bits = head[13], parent_bits = head[14];
    // The widths come from the file, and the values they describe are read as at most 32 bits.
    if (length_bits > 32 || copy_bits > 32 || parent_bits > 32) return MapResult::Damaged;
    // The claimed size is compared with the file before it is used for the allocation.
    if (!file.fits(g.map_offset + kMapHeaderBytes, packed_bytes)) return MapResult::ReadFailed;
    std::vector<uint8_t> packed(packed_bytes);
    if (!file.read_at(g.map_offset + kMapHeaderBytes, packed.data(), packed.size())) return MapResult::ReadFailed;

    MsbBitReader bits(packed.data(), packed.size());
    CanonicalHuffman kind_code(kKindSymbols, kKindMaxBits);
    if (!kind_code.read_lengths_nibble_runs(bits)) return MapResult::Damaged;
    std::vector<uint8_t> kinds;
    if (!expand_kinds(bits, kind_code, g.hunk_count, kinds)) return MapResult::Damaged;

    const uint64_t units_per_hunk = g.hunk_bytes / g.unit_bytes;
    map.assign(g.hunk_count, HunkLocation{});
    // Running references that the short kinds build on, so hunks must be visited in order. An
    // explicit copy of 100 followed by kCopyNextAfterLast and kCopySameAsLast gives sources 100,
    // 101 and 101.
    uint64_t last_copy = 0, last_parent = 0;
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < g.hunk_count; ++i) {
        HunkLocation& h = map[i];
        uint8_t folded = static_cast<uint8_t>(kinds[i]);
        switch (kinds[i]) {
            case kCodecSlot0:
            case kCodecSlot0 + 1:
            case kCodecSlot0 + 2:
            case kCodecSlot3:
                h.kind = HunkLocation::Kind::Codec;
                h.codec = kinds[i];
                h.length = bits.read(length_bits);
                // Offsets are not stored; data lies back to back in hunk order. From 1000, lengths
                // 300 and 200 give offsets 1000 and 1300 and leave next_data at 1500. Copies and
                // parent references do not advance it.
                h.offset = next_data;
                next_data += h.length;
                h.crc = static_cast<uint16_t>(bits.read(16));
                break;
            case kUncompressed:
                h.kind = HunkLocation::Kind::Stored;
                h.length = g.hunk_bytes;
                h.offset = next_data;
                next_data += h.length;
                h.crc = static_cast<uint16_t>(bits.read(16));
                break;
            case kCopyOfHunk:
            case kCopySameAsLast:
            case kCopyNextAfterLast:
                if (kinds[i] == kCopyOfHunk) last_copy = bits.read(copy_bits);
                if (kinds[i] == kCopyNextAfterLast) ++last_copy;
                folded = kCopyOfHunk;
                h.is_copy = true;
                h.offset = last_copy;
                break;
            case kParentUnits:
            case kParentSamePlace:
            case kParentSameAsLast:
            case kParentNextAfterLast:
                if (kinds[i] == kParentUnits) last_parent = bits.read(parent_bits);
                // Counted in units, not hunks: with 8 units per hunk, hunk 10 starts at unit 80,
                // and a following kParentNextAfterLast means unit 88.
                if (kinds[i] == kParentSamePlace) last_parent = uint64_t(i) * units_per_hunk;
                if (kinds[i] == kParentNextAfterLast) last_parent += units_per_hunk;
                folded = kParentUnits;
                h.kind = HunkLocation::Kind::Parent;
                h.offset = last_parent;
                break;
            // Symbols 14 and 15 can be coded but have no meaning.
            default: return MapResult::Damaged;
        }
        // Must run before copies are resolved, since that overwrites the offsets the checksum
        // covers. Kinds without a CRC of their own count as 0.
        crc = add_to_map_crc(crc, folded, h.length, h.offset, h.crc.value_or(0));
    }
    if (bits.overrun() || crc != expected_crc) return MapResult::Damaged;

    // Check every entry against the file, and point copies straight at their
    // source so a read never follows a chain.
    for (uint32_t i = 0; i < g.hunk_count; ++i) {
        HunkLocation& h = map[i];
        if (h.is_copy) {
            // Only earlier hunks may be sources. Those entries are already checked and resolved,
            // so one step is enough: if 7 copies 5 and 5 copies 2, entry 5 already holds the
            // location of 2.
            if (h.offset >= i) return MapResult::Damaged;
            h = map[h.offset];
            // The assignment brought over the source's flag, so it is set again.
            h.is_copy = true;
            continue;
        }
        switch (h.kind) {
            case HunkLocation::Kind::Codec:
                // The slot must be one the header fills, and packed data may not be longer than
                // the hunk it yields.
                if (!g.codec_present[h.codec] || h.length == 0 || h.length > g.hunk_bytes) return MapResult::Damaged;
                [[fallthrough]];
            case HunkLocation::Kind::Stored:
                if (!file.fits(h.offset, h.length)) return MapResult::Damaged;
                break;
            case HunkLocation::Kind::Parent:
                if (!g.has_parent) return MapResult::NeedsParent;
                break;
            case HunkLocation::Kind::Zeros: break;
        }
    }
    return MapResult::Ok;
}

MapResult read_uncompressed_map(const PositionedFile& file, const MapGeometry& g, std::vector<HunkLocation>& map) {
    // Widened first so that the product cannot wrap in 32 bits.
    const uint64_t map_bytes = uint64_t(g.hunk_count) * 4;
    if (!file.fits(g.map_offset, map_bytes)) return MapResult::ReadFailed;
    std::vector<uint8_t> blocks(map_bytes);
    if (!file.read_at(g.map_offset, blocks.data(), blocks.size())) return MapResult::ReadFailed;
    map.assign(g.hunk_count, HunkLocation{});
    for (uint32_t i = 0; i < g.hunk_count; ++i) {
        const uint64_t block = be::get32(&blocks[size_t(i) * 4]);
        HunkLocation& h = map[i];
        // Block 0 would be the start of the file, where the header lies, so it can mark a hunk
        // without data. Without a parent the entry keeps its defaults.
        if (block == 0) {
            // An unwritten hunk of a child image is the parent's hunk.
            if (g.has_parent) {
                h.kind = HunkLocation::Kind::Parent;
                h.offset = uint64_t(i) * (g.hunk_bytes / g.unit_bytes);
            }
            continue;
        }
        h.kind = HunkLocation::Kind::Stored;
        // Block numbers count in hunk sizes: block 3 with hunks of 19584 bytes starts at 58752.
        // This form has no checksum per hunk, so crc stays unset.
        h.offset = block * g.hunk_bytes;
        h.length = g.hunk_bytes;
        if (!file.fits(h.offset, h.length)) return MapResult::Damaged;
    }
    return MapResult::Ok;
}

} // namespace vdz::chd
