// Reader of CHD v5 (Compressed Hunks of Data) CD-ROM images, with the C
// interface of the usual CHD library: open (optionally over an open parent),
// header, metadata, one hunk at a time, close. Nothing outside this folder
// knows the CHD layout.
// Every size taken from the file is bounded before it is used, so damaged or
// hostile images end in an error code rather than a crash or a huge buffer.
#pragma once

#include <cstdint>

namespace vdz::chd {

// The values are the library's, which callers compare against.
enum chd_error : int {
    CHDERR_NONE = 0,
    CHDERR_OUT_OF_MEMORY = 2,
    CHDERR_INVALID_FILE = 3,
    CHDERR_INVALID_PARAMETER = 4,
    CHDERR_INVALID_DATA = 5,
    CHDERR_FILE_NOT_FOUND = 6,
    CHDERR_REQUIRES_PARENT = 7,
    CHDERR_FILE_NOT_WRITEABLE = 8,
    CHDERR_READ_ERROR = 9,
    CHDERR_INVALID_PARENT = 12,
    CHDERR_HUNK_OUT_OF_RANGE = 13,
    CHDERR_DECOMPRESSION_ERROR = 14,
    CHDERR_METADATA_NOT_FOUND = 19,
    CHDERR_UNSUPPORTED_VERSION = 21,
    CHDERR_INVALID_METADATA = 23,
    CHDERR_UNSUPPORTED_FORMAT = 27,
};

inline constexpr int CHD_OPEN_READ = 1;

constexpr uint32_t chd_make_tag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

inline constexpr uint32_t CDROM_TRACK_METADATA2_TAG = chd_make_tag('C', 'H', 'T', '2');
inline constexpr uint32_t CDROM_TRACK_METADATA_TAG = chd_make_tag('C', 'H', 'T', 'R');

// Limits on what a file may claim. A CD of 99 minutes is about 450,000 frames.
inline constexpr uint32_t kMaxHunkBytes = 8u << 20;
inline constexpr uint32_t kMaxHunkCount = 1u << 21;
inline constexpr uint32_t kMaxMetadataEntries = 4096;

struct chd_header {
    uint32_t length = 0;
    uint32_t version = 0;
    uint32_t compression[4] = {};
    uint64_t logicalbytes = 0;
    uint64_t mapoffset = 0;
    uint64_t metaoffset = 0;
    uint32_t hunkbytes = 0;
    uint32_t unitbytes = 0;
    uint32_t totalhunks = 0;
    uint8_t rawsha1[20] = {};
    uint8_t sha1[20] = {};
    uint8_t parentsha1[20] = {};
};

// Counts of decoded hunks, for tests and diagnostics.
struct chd_stats {
    uint64_t hunks_uncompressed = 0; // stored as they are
    uint64_t hunks_zero = 0;         // never written
    uint64_t hunks_cdlz = 0;
    uint64_t hunks_cdzl = 0;
    uint64_t hunks_cdzs = 0;
    uint64_t hunks_cdfl = 0;
    uint64_t hunks_zlib = 0;
    uint64_t hunks_lzma = 0;
    uint64_t hunks_zstd = 0;
    uint64_t hunks_huff = 0;
    uint64_t hunks_flac = 0;
    uint64_t hunks_self = 0;         // served as a copy of an earlier hunk
    uint64_t hunks_parent = 0;       // read from the parent image
    uint64_t hunks_parent_split = 0; // of those, spanning two parent hunks
    uint64_t frames_ecc_rebuilt = 0; // frames whose sync and parity were regenerated
};

struct chd_file;

// Opens read-only. An image that names a parent needs that parent open and
// passed in: without it CHDERR_REQUIRES_PARENT; a parent whose SHA-1 is not
// the one the image names, or whose hunk or unit size differs,
// CHDERR_INVALID_PARENT. The parent must stay open while the child is.
chd_error chd_open(const char* filename, int mode, chd_file* parent, chd_file** chd);
void chd_close(chd_file* chd);
const chd_header* chd_get_header(const chd_file* chd);
// Copies the searchindex-th entry with searchtag (at most outputlen bytes).
chd_error chd_get_metadata(chd_file* chd, uint32_t searchtag, uint32_t searchindex, void* output, uint32_t outputlen,
                           uint32_t* resultlen, uint32_t* resulttag, uint8_t* resultflags);
// Decodes one whole hunk (hunkbytes long) into buffer.
chd_error chd_read(chd_file* chd, uint32_t hunknum, void* buffer);
// The same into a buffer the file owns, so a hunk decoded ahead is handed over
// without a copy: *data points at hunkbytes bytes that stay as they are until
// the next chd_read_view on this file or its close. On an error *data is null.
chd_error chd_read_view(chd_file* chd, uint32_t hunknum, const uint8_t** data);
const char* chd_error_string(chd_error err);
void chd_get_stats(const chd_file* chd, chd_stats* out);

} // namespace vdz::chd
