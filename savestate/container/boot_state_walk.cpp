/*
 * Judges a container's bytes before a loader applies them. check_header compares the header with
 * what the run expects and lists the differences as text. walk_sections then cuts the rest into
 * sections, inflates the compressed ones and applies the size and presence rules, repeating the
 * size bounds itself so that it does not lean on the header check. Raw sections stay pointers into
 * the caller's bytes, which must therefore outlive the WalkedState. raster_records_ok goes one
 * level deeper, into the fields of one section.
 */
#include "savestate/container/boot_state_walk.h"

#include <zlib.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace psx::boot_state {

namespace {

// Appends one item to the caller's list, as far as the buffer holds.
struct ProblemList {
    char* out;
    size_t size;
    size_t used = 0;
    // Kept even when there is no buffer to write to, because check_header takes its verdict from
    // this flag and not from the text.
    bool any = false;

    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char line[96];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        const bool first = !any;
        any = true;
        if (!out || size == 0) return;
        if (!first) append(",");
        append(line);
    }
    // Stops one byte short of size, so the terminator fits even when the list is cut. The caller
    // has already ruled out a null buffer and size 0.
    void append(const char* s) {
        while (*s && used + 1 < size) out[used++] = *s++;
        out[used] = '\0';
    }
};

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

bool check_header(const uint8_t* data, size_t size, const HeaderExpectation& expect, char* message,
                  size_t message_size) {
    if (message && message_size) message[0] = '\0';
    ProblemList list{message, message_size};
    if (!data || size < kHeaderBytes) {
        list.add("missing_or_truncated");
        return false;
    }
    if (size > kMaxBytes) {
        list.add("too_large");
        return false;
    }
    const Header h = read_header(data);
    if (h.magic != kMagic) list.add("magic=%08X(want %08X)", h.magic, kMagic);
    // XOR cancels the part both cookies share and leaves the saved mod part: saved 0x53 against
    // 0x50 gives 0x03. A difference in the base profile also stays in, and so fails the match
    // below.
    const uint32_t mod_part = h.profile_cookie ^ expect.cookie_without_mods;
    if (!(expect.mod_cookie_matches ? expect.mod_cookie_matches(mod_part) : mod_part == 0)) {
        // The run's full cookie. If the saved one differs from it by exactly the RAM word, memory
        // size is the sole difference and the message can name both sizes.
        const uint32_t whole = expect.cookie_without_mods ^ expect.mod_cookie;
        if ((h.profile_cookie ^ whole) == kRam8MiBWord)
            list.add("main_ram=%uMiB(want %uMiB)", expect.ram_8mib ? 2u : 8u, expect.ram_8mib ? 8u : 2u);
        else
            list.add("enhancement_memory_layout_or_execution_profile_or_host_provider");
        // Another profile ends the check here, so the later fields are not listed; from the
        // version on, mismatches add up in one message.
        return false;
    }
    if (h.version != kVersion && h.version != kVersionWithModRecords)
        list.add("version=%u(want %u..%u)", h.version, kVersion, kVersionWithModRecords);
    if (h.bios_checksum != expect.bios_checksum) list.add("bios=%08X(want %08X)", h.bios_checksum, expect.bios_checksum);
    if (h.entry_token != expect.entry_token) list.add("entry=%08X(want %08X)", h.entry_token, expect.entry_token);
    if (h.codegen_hash != expect.codegen_hash)
        list.add("codegen_hash=%08X(want %08X)", h.codegen_hash, expect.codegen_hash);
    if (h.abi_tag != kAbiTag) list.add("abi_tag=%d(want %d)", (int)h.abi_tag, (int)kAbiTag);
    if (h.codegen_version != kCodegenVersion)
        list.add("codegen_ver=%u(want %u)", h.codegen_version, kCodegenVersion);
    return !list.any;
}

bool section_shape_ok(uint32_t id, uint64_t n, const RunProfile& run) {
    switch (id) {
    case kCpu: return n == kCpuBytes;
    case kMainRam: return n == run.ram_bytes;
    case kScratchpad: return n == kScratchpadBytes;
    case kInterrupts: return n == 12 || n == 8;
    case kRootCounters: return n == kRootCounterBytes;
    case kGuestCycles: return n == 8;
    case kGpu: return n == run.gpu_bytes;
    case kVram: return n == kVramBytes;
    case kSpu: return true;
    case kSpuRam: return n == run.spu_ram_bytes;
    case kCdrom: return n == run.cdrom_bytes;
    case kDma: return n == run.dma_bytes;
    // The range test comes before the cast, since a length of 2^32 + 8 would otherwise be judged
    // as 8. Without a callback the section is refused.
    case kSio: return n <= 0xFFFFFFFFu && run.sio_shape_ok && run.sio_shape_ok((uint32_t)n);
    case kDirtyBitmap: return n % 4 == 0;
    case kMdec: return true;
    case kIcache: return n == 4096 || n == 9216;
    case kModMemory: return run.mod_memory_bytes != 0 && n == run.mod_memory_bytes;
    case kGameStarted: return n == 4;
    case kCycleScale: return n == 12;
    case kSpuCdAudio: return n >= 4 && n % 4 == 0;
    case kModRecords: return n >= 4;
    case kDirtyCheckpoint: return n == 36;
    case kScheduler: return n == 16;
    case kMemoryControl: return n == run.memory_control_bytes;
    case kRaster: return n == kRasterBytes;
    case kGpuService: return n == kGpuServiceBytes;
    case kTimerSource: return n == kTimerSourceBytes;
    case kDmaSource: return n == run.dma_source_bytes && n <= kDmaSourceMaxBytes;
    case kInterruptTiming: return n == kInterruptTimingBytes;
    default: return false; // 20, 25 and the unused ids have no valid size
    }
}

// Needs a fresh `out`, because a section already marked present counts as a duplicate. On false,
// `out` may be partly filled and must not be used.
bool walk_sections(const uint8_t* data, size_t size, const RunProfile& run, WalkedState& out) {
    if (!data || size < kHeaderBytes || size > kMaxBytes) return false;
    out.header = read_header(data);
    const uint32_t count = out.header.section_count;
    if (count < 1 || count > kMaxSections) return false;
    uint64_t pos = kHeaderBytes;
    uint64_t inflated_total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - pos < kSectionHeaderBytes) return false;
        const uint8_t* h = data + pos;
        const uint32_t id = get32(h), encoding = get32(h + 4);
        const uint64_t stored = get64(h + 8);
        pos += kSectionHeaderBytes;
        // Compared by subtraction, since pos + stored could wrap for a huge stored length. pos
        // never passes size, so size - pos cannot wrap either.
        if (stored > kMaxBytes || stored > size - pos) return false;
        const uint8_t* payload = data + pos;
        pos += stored;
        const uint8_t* body = payload;
        uint64_t body_size = stored;
        std::unique_ptr<uint8_t[]> block;
        if (encoding == kZlib) {
            if (stored < 4) return false;
            const uint32_t want = get32(payload);
            // The claimed length is bounded before it is allocated, so a tiny section cannot ask
            // for gigabytes.
            if (want == 0 || want > kMaxBytes) return false;
            // The sum is bounded too, and it counts sections with unknown ids, which are inflated
            // before they are skipped.
            inflated_total += want;
            if (inflated_total > kMaxBytes) return false;
            block.reset(new (std::nothrow) uint8_t[want]);
            if (!block) return false;
            const auto t0 = std::chrono::steady_clock::now();
            uLongf got = want;
            const int rc = uncompress(block.get(), &got, payload + 4, (uLong)(stored - 4));
            out.inflate_ms += ms_since(t0);
            // Z_BUF_ERROR: the stream wants more room than U, so it is longer than U.
            if (rc != Z_OK || got != want) return false;
            body = block.get();
            body_size = want;
        } else if (encoding != kRaw) {
            return false;
        }
        // Unknown ids are passed over rather than refused, but their framing and compression had
        // to be valid to get here.
        if (id < 1 || id > kLastKnownId) continue;
        Section& s = out.sections[id];
        if (s.present) return false;
        s = {body, body_size, true};
        // Moving the pointer does not move the array, so s.data stays valid.
        out.inflated[id] = std::move(block);
    }
    // Bytes left over after the last counted section make the container invalid.
    if (pos != size) return false;

    auto has = [&](uint32_t id) { return out.sections[id].present; };
    // The comparison models change the size of other sections (the GPU's carries the raster
    // model's record), so a state of another profile is named as such before any size check.
    if (has(kRaster) != run.raster || has(kGpuService) != run.gpu_service || has(kTimerSource) != run.timer_source ||
        has(kDmaSource) != run.dma_source) {
        std::printf("boot_state: reject \u2014 comparison-profile section presence does not match the active profile "
                    "(raster=%u service=%u timers=%u dma_src=%u)\n",
                    (unsigned)has(kRaster), (unsigned)has(kGpuService), (unsigned)has(kTimerSource),
                    (unsigned)has(kDmaSource));
        return false;
    }
    for (uint32_t id = 1; id <= kLastKnownId; ++id)
        if (has(id) && !section_shape_ok(id, out.sections[id].size, run)) return false;
    for (uint32_t id = 1; id <= 16; ++id)
        if (id != kModMemory && !has(id)) return false;
    for (uint32_t id : {kGameStarted, kSpuCdAudio, kDirtyCheckpoint, kScheduler, kMemoryControl, kInterruptTiming})
        if (!has(id)) return false;
    if (run.mod_memory_bytes != 0 && !has(kModMemory)) return false;
    // The version and the section must agree: mod records under the plain version are refused, and
    // so is the mod version without them.
    if ((out.header.version == kVersionWithModRecords) != has(kModRecords)) return false;
    if (run.mod_records_required && !has(kModRecords)) return false;
    if (has(kCycleScale) != run.cycle_scaled) return false;
    return true;
}

bool raster_records_ok(const uint8_t* data, uint64_t size, bool gpu_model_records) {
    if (!data || size != kRasterBytes) return false;
    // The first record is checked in either case, the other two just when the GPU model runs.
    for (uint32_t r = 0; r < (gpu_model_records ? 3u : 1u); ++r) {
        const uint8_t* p = data + r * kRasterRecordBytes;
        auto w = [p](uint32_t off) { return get32(p + off); };
        const uint64_t cycle = get64(p);
        if (get64(p + 8) > cycle) return false;
        // The fraction follows from the cycle, so it can be recomputed. Cycle 1 gives 38360; cycle
        // 2 gives 76720, which keeps its low 16 bits, 11184. Cutting the cycle to 32 bits changes
        // nothing, as the mask keeps low bits only.
        const uint32_t want = ((uint32_t)cycle * 38360u) & 0xFFF8u;
        if (w(16) != want) {
            std::printf("[raster-wire] refusing raster state: fraction %u inconsistent with cycle %llu (want %u)\n",
                        w(16), (unsigned long long)cycle, want);
            return false;
        }
        if (w(20) < 1 || w(20) > 3213) return false;
        if (w(24) > 1 || (w(24) == 1 && w(20) > 200)) return false;
        if (w(28) > 1) return false;
        if (w(36) != 262 && w(36) != 263) return false;
        if (w(32) >= w(36)) return false;
        // The mask leaves out bit 3, so 0x10 passes at offset 44 and 0x08 is refused.
        if (w(40) > 1 || (w(44) & ~0xF7u)) return false;
        if (w(48) > 1023 || w(52) > 1023 || w(56) > 1) return false;
        if (w(64) > 511 || w(68) > 511 || w(72) > 511 || w(76) > 1) return false;
    }
    return true;
}

} // namespace psx::boot_state
