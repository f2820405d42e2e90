// Where each hunk of a CHD v5 file lives: the map, read once at open. The
// compressed map packs every hunk's kind with a Huffman code and its length,
// offset and checksum in bit fields; the uncompressed map is one 32-bit
// block number per hunk.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "devices/chd/positioned_file.h"

namespace vdz::chd {

struct HunkLocation {
    enum class Kind : uint8_t {
        Codec,  // compressed by one of the header's four codecs
        Stored, // hunk bytes as they are
        Zeros,  // never written
        Parent, // units of the parent image
    };
    Kind kind = Kind::Zeros;
    uint8_t codec = 0;           // slot 0..3 for Codec
    bool is_copy = false;        // the map pointed at another hunk's data
    uint32_t length = 0;         // bytes in the file (Codec and Stored)
    std::optional<uint16_t> crc; // of the decoded hunk, when the compressed map carries one
    uint64_t offset = 0;         // file offset, or first parent unit for Parent
};

struct MapGeometry {
    uint64_t map_offset = 0;
    uint32_t hunk_bytes = 0;
    uint32_t unit_bytes = 0;
    uint32_t hunk_count = 0;
    bool codec_present[4] = {};
    bool has_parent = false; // the header names a parent image
};

enum class MapResult {
    Ok,
    Damaged,    // bits, checksum or references do not hold together
    ReadFailed, // the map itself lies outside the file or cannot be read
    NeedsParent // parent references, but the header names no parent
};

MapResult read_compressed_map(const PositionedFile& file, const MapGeometry& g, std::vector<HunkLocation>& map);
MapResult read_uncompressed_map(const PositionedFile& file, const MapGeometry& g, std::vector<HunkLocation>& map);

} // namespace vdz::chd
