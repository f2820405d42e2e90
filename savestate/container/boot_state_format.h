// The machine-state container's byte layout: a 36-byte header, then sections of a 16-byte
// header and their stored payload, back to back. Little-endian throughout. Shared by the
// writer, the header checker, the section walk and the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace psx::boot_state {

constexpr uint32_t kMagic = 0x50535842u; // "BXSP"
constexpr uint32_t kVersion = 17;
constexpr uint32_t kVersionWithModRecords = 18; // section 22 present
constexpr uint32_t kAbiTag = 37;
constexpr uint32_t kCodegenVersion = 19;
constexpr size_t kHeaderBytes = 36;
constexpr size_t kSectionHeaderBytes = 16;
constexpr uint64_t kMaxBytes = 64ull << 20;
constexpr uint32_t kMaxSections = 256;
// Sections below this size are stored raw: deflating them costs more than it saves.
constexpr uint64_t kCompressFrom = 256;
constexpr uint64_t kRawGrain = 64ull << 10;
constexpr uint64_t kCompressedFirstGrowth = 256ull << 10;

// Profile cookie words. Any change to what a state means for this build changes the
// identity word, so old states stop loading instead of loading wrongly.
constexpr uint32_t kBuildIdentityWord = 0x5644A211u;
constexpr uint32_t kRam8MiBWord = 0x00800000u ^ 0x3C6EF372u;

enum Encoding : uint32_t { kRaw = 0, kZlib = 1 };

enum SectionId : uint32_t {
    kCpu = 1,
    kMainRam = 2,
    kScratchpad = 3,
    kInterrupts = 4,
    kRootCounters = 5,
    kGuestCycles = 6,
    kGpu = 7,
    kVram = 8,
    kSpu = 9,
    kSpuRam = 10,
    kCdrom = 11,
    kDma = 12,
    kSio = 13,
    kDirtyBitmap = 14,
    kMdec = 15,
    kIcache = 16,
    kModMemory = 17,
    kGameStarted = 18,
    kCycleScale = 19,
    kSpuCdAudio = 21,
    kModRecords = 22,
    kDirtyCheckpoint = 23,
    kScheduler = 24,
    kMemoryControl = 26,
    kRaster = 27,
    kGpuService = 28,
    kTimerSource = 29,
    kDmaSource = 30,
    kInterruptTiming = 31,
};
// Ids 1..31 are known; 0 and 32 and above are stepped over on load.
constexpr uint32_t kLastKnownId = 31;

constexpr uint32_t kCpuBytes = 592;
constexpr uint32_t kScratchpadBytes = 1024;
constexpr uint32_t kVramBytes = 1024 * 512 * 2;
constexpr uint32_t kVramRows = 512;
constexpr uint32_t kVramRowBytes = 2048;
constexpr uint32_t kRasterRecordBytes = 80;
constexpr uint32_t kRasterBytes = 3 * kRasterRecordBytes;
constexpr uint32_t kGpuServiceBytes = 384;
constexpr uint32_t kTimerSourceBytes = 60;
constexpr uint32_t kDmaSourceMaxBytes = 512;
constexpr uint32_t kInterruptTimingBytes = 64;
constexpr uint32_t kRootCounterBytes = 48;

inline uint32_t get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t get64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

struct Header {
    uint32_t magic, version, bios_checksum, entry_token, codegen_hash, abi_tag, codegen_version, section_count,
        profile_cookie;
};
inline Header read_header(const uint8_t* p) {
    return {get32(p),      get32(p + 4),  get32(p + 8),  get32(p + 12), get32(p + 16),
            get32(p + 20), get32(p + 24), get32(p + 28), get32(p + 32)};
}
inline void write_header(uint8_t* p, const Header& h) {
    const uint32_t w[9] = {h.magic,  h.version,          h.bios_checksum, h.entry_token,   h.codegen_hash,
                           h.abi_tag, h.codegen_version, h.section_count, h.profile_cookie};
    for (int i = 0; i < 9; ++i) put32(p + 4 * i, w[i]);
}
inline void write_section_header(uint8_t* p, uint32_t id, uint32_t encoding, uint64_t stored) {
    put32(p, id);
    put32(p + 4, encoding);
    put64(p + 8, stored);
}

// The root-counter section's kRootCounterBytes, from the live timers (the state digests
// hash the same bytes).
void write_root_counters(uint8_t* dst);

// 32-bit FNV-1a, one byte at a time.
inline uint32_t fnv1a32(const char* s, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; ++i) {
        h ^= (uint8_t)s[i];
        h *= 16777619u;
    }
    return h;
}

} // namespace psx::boot_state
