/* Resident packs: disc files the title's compiled code keeps in memory, read as the running
 * game sees them, with blobs its own code derives from them. Under a committed mod plan a
 * pack is cached as a PSXRES01 file that later runs verify instead of reading the disc.
 * Everything runs on the emulator thread. */
#ifndef VDZ_MODRT_RESIDENT_PACK_H
#define VDZ_MODRT_RESIDENT_PACK_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PSXResidentPack PSXResidentPack;
typedef struct PSXResidentSink PSXResidentSink;

typedef struct PSXResidentFileSpec {
    const char* path;            /* on the disc, as the disc layer looks it up */
    uint32_t expected_size;      /* 0: no expectation */
    const char* expected_sha256; /* null or 64 lowercase hex digits of the original disc's bytes */
} PSXResidentFileSpec;

/* Called once per file after it is read; non-zero for success. */
typedef int (*PSXResidentDeriveFn)(PSXResidentSink* sink, uint32_t file, const uint8_t* data, uint32_t data_size,
                                   uint32_t stock, void* user);

typedef struct PSXResidentSpec {
    uint32_t struct_size; /* at least 72 */
    const char* title;
    const char* format;
    const PSXResidentFileSpec* files;
    uint32_t file_count;
    uint32_t mode;           /* 0 tolerant, 1 strict */
    uint32_t max_file_bytes; /* 0: 737280000 */
    PSXResidentDeriveFn derive;
    void* user;
    uint32_t keep; /* other packs of the format pruning keeps; 0: 3 */
} PSXResidentSpec;

/* The pack stays valid until the next preparation of the same title and format; null when
 * the request is invalid or the preparation failed. */
PSX_EXPORT const PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec);
PSX_EXPORT int psx_resident_emit(PSXResidentSink* sink, uint32_t file, uint32_t kind, const uint32_t* params,
                                 const uint8_t* data, uint32_t size);

/* Queries hand out pointers into the pack; out-parameters are written only on success. */
PSX_EXPORT uint32_t psx_resident_file_count(const PSXResidentPack* pack);
PSX_EXPORT const uint8_t* psx_resident_file(const PSXResidentPack* pack, uint32_t index, uint32_t* size,
                                            uint32_t* data_size);
PSX_EXPORT uint32_t psx_resident_file_lba(const PSXResidentPack* pack, uint32_t index);
PSX_EXPORT uint32_t psx_resident_file_stock(const PSXResidentPack* pack, uint32_t index);
PSX_EXPORT uint32_t psx_resident_modified_files(const PSXResidentPack* pack);
PSX_EXPORT const uint8_t* psx_resident_find_lba(const PSXResidentPack* pack, uint32_t lba, uint32_t length,
                                                uint32_t* file);
PSX_EXPORT uint32_t psx_resident_derived_count(const PSXResidentPack* pack);
PSX_EXPORT const uint8_t* psx_resident_derived(const PSXResidentPack* pack, uint32_t index, uint32_t* file,
                                               uint32_t* kind, uint32_t params[4], uint32_t* size);
/* ranges: count pairs of (start, end) guest addresses, end excluded. */
PSX_EXPORT int psx_resident_guest_ranges_match(const uint32_t* ranges, uint32_t count, const char* expected_sha256);
/* op must live as long as the process (a string constant). */
PSX_EXPORT void psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int served);
/* psx_resident_status_json and psx_resident_events_json: debug/seams/mods.h. */

/* Hands resident bytes to the CD-ROM drive: a whole read completed at once, or one sector. */
PSX_EXPORT int psx_mod_resident_cd_read(uint32_t address, const uint8_t* bytes, uint32_t lba, uint32_t count);
PSX_EXPORT int psx_mod_resident_cd_sector(uint32_t lba, const uint8_t* bytes);

PSX_END_DECLS

#ifdef __cplusplus
#include <array>
#include <cstdlib>
#include <new>
#include <utility>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VAVAdadizV4::resident {
// A loaded pack's data region: filled by one read, so never zeroed first, and held in huge
// pages where the system offers them, which saves most of the page faults of up to 2 GiB.
template <typename T> struct RegionAllocator {
    using value_type = T;
    RegionAllocator() = default;
    template <typename U> RegionAllocator(const RegionAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t) { std::free(p); }
    template <typename U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... A> void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <typename U> bool operator==(const RegionAllocator<U>&) const { return true; }
};
void* allocate_region(size_t bytes);
template <typename T> T* RegionAllocator<T>::allocate(size_t n) {
    return static_cast<T*>(allocate_region(n * sizeof(T)));
}
} // namespace VAVAdadizV4::resident

struct PSXResidentPack {
    struct File {
        uint32_t lba, size, data_size, stock, blob;
    };
    struct Derived {
        uint32_t file, kind;
        uint32_t params[4];
        uint32_t blob;
    };
    struct Blob {
        uint64_t offset;
        uint32_t size;
        std::array<uint8_t, 32> sha256;
    };
    std::vector<uint8_t, VAVAdadizV4::resident::RegionAllocator<uint8_t>> data; // a loaded pack's data region
    std::vector<std::vector<uint8_t>> buffers; // a built pack: one per blob
    uint64_t total = 0;                        // a built pack's data length
    bool separate_buffers = true;
    std::vector<File> files;
    std::vector<Derived> derived;
    std::vector<Blob> blobs;
    std::vector<uint32_t> lba_index;
    uint32_t modified = 0;

    uint64_t data_length() const { return separate_buffers ? total : data.size(); }
    const uint8_t* blob_bytes(uint32_t i) const {
        return separate_buffers ? buffers[i].data() : data.data() + blobs[i].offset;
    }
};

struct PSXResidentSink {
    PSXResidentPack* pack;
    std::map<std::array<uint8_t, 32>, uint32_t> digests;
    uint32_t file_count;
    std::string error;
};

namespace VAVAdadizV4::resident {

constexpr uint64_t kPackLimit = 0x80000000ull;
using Key = std::array<uint8_t, 32>;

Key cache_key(const std::string& fingerprint, const PSXResidentSpec& spec);
// The folder packs of this title go to; nothing with *error set when there is none.
std::optional<std::filesystem::path> cache_folder(const std::string& title, std::string* error);
std::filesystem::path pack_path(const std::filesystem::path& folder, const std::string& format, const Key& key);
// A completed pack, or nothing when the file is absent, damaged, stale or too big to hold.
std::optional<PSXResidentPack> load_pack(const std::filesystem::path& path, const Key& key, uint32_t file_count);
bool write_pack(const PSXResidentPack& pack, const std::filesystem::path& path, const Key& key,
                const std::string& format, uint32_t keep, std::string& error);
void index_lba(PSXResidentPack& pack);
void prune(const std::filesystem::path& path, const std::string& format, uint32_t keep);
void put32(std::vector<uint8_t>& out, uint32_t v);

} // namespace VAVAdadizV4::resident
#endif

#endif
