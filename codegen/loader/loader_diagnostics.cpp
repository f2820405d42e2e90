// The loader's rings, probes and JSON dumps. Nothing here changes what dispatch decides.
#include "codegen/loader/loader_diagnostics.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/bounded_text.h"
#include "machine/core/checksums.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"

namespace overlay_internal {
namespace {

// Records what native calls and dispatch did, and prints it as JSON on request. diag_native_begin
// and diag_native_end bracket a call in one ring, overlay_fp_log keeps register snapshots in
// another, and the zad probe follows a single address. Each ring is indexed by a sequence number
// that grows until a reset, so new entries overwrite the oldest and the dumps work out from the
// sequence what is still held. All of it lives in s_diag, which takes no lock here.
constexpr uint32_t kNativeRing = 16384;
// Ring sizes and kHotSlots have to be powers of two, because slots are found by masking with size
// - 1: here sequence 65537 lands in slot 1.
constexpr uint32_t kFpRing = 65536;
constexpr uint32_t kHotSlots = 256;
// Space that must be left in the buffer before a dump starts another entry. The margins go with
// the length of each entry's format, so a field added to an entry calls for a larger margin.
constexpr size_t kNativeRingMargin = 140;
constexpr size_t kCandidateMargin = 160;
constexpr size_t kCandidateAtMargin = 180;
constexpr size_t kLazyMargin = 320;

struct NativeCall {
    uint32_t entry, crc, frame;
    uint64_t seq;
    // 0 from diag_native_begin until diag_native_end sets it to 1, so a 0 in a dump marks a call
    // that has not come back through there.
    int32_t returned;
};

struct Fingerprint {
    uint64_t seq, cycle;
    uint32_t entry, in_crc, out_crc;
    int32_t native;
    // Laid out as overlay_regs_snap writes them: 32 general registers, then hi at 32 and lo at 33.
    uint32_t in[OVERLAY_FP_REGS], out[OVERLAY_FP_REGS];
};

// The entry means something only while count is above zero.
struct HotSlot {
    uint32_t entry;
    uint64_t count;
};

struct Diagnostics {
    NativeCall nring[kNativeRing];
    uint64_t nring_seq;
    std::unique_ptr<Fingerprint[]> fp; // 20 MB, taken only once fingerprints are logged
    uint64_t fp_seq;
    HotSlot hot[kHotSlots];
    OverlayZadProbe zad;
    bool zad_armed;
};
Diagnostics s_diag;

using Out = psx::BoundedText;

// Hashes the ranges as memory is now. The 0 returned on failure could also be a real checksum, so
// callers have to look at ok.
uint32_t ranges_live(const NativeCandidate& c, bool* ok) {
    uint32_t live = 0;
    *ok = ranges_live_crc(c.range_start, c.range_len, c.range_count, &live);
    return *ok ? live : 0;
}

// Checksum and generation sum are computed anew for each row printed, so the output sets the
// stored values beside the current ones. ci must be a valid row.
void put_candidate(Out& o, int ci, bool with_index) {
    const NativeCandidate& c = candidates().rows[ci];
    bool in_ram = false;
    const uint32_t live = ranges_live(c, &in_ram);
    const uint32_t gen = (uint32_t)ranges_gen_sum(c.range_start, c.range_len, c.range_count);
    if (with_index)
        o.put("{\"index\":%d,", ci);
    else
        o.put("{");
    o.put("\"addr\":\"0x%08X\",", c.entry);
    if (with_index) o.put("\"seg\":\"0x%08X\",", c.segment);
    // match also needs in_ram; otherwise a stored checksum of 0 would match a failed read. val_gen
    // and gen are both cut to their low 32 bits, so they can be compared with each other.
    o.put(
        "\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"val_gen\":%u,"
        "\"gen\":%u,\"dll\":%d,\"diff_passes\":%d",
        c.state, c.range_count, c.crc, live, (in_ram && live == c.crc) ? 1 : 0, (uint32_t)c.gen_sum, gen, c.owner,
        c.diff_passes);
    if (with_index) o.put(",\"device_touch\":%d", c.device_touch);
    o.put("}");
}

} // namespace

// Returns the slot, which the caller hands to diag_native_end once the call is back.
uint32_t diag_native_begin(uint32_t entry, uint32_t crc) {
    const uint64_t seq = s_diag.nring_seq++;
    const uint32_t slot = (uint32_t)(seq & (kNativeRing - 1));
    s_diag.nring[slot] = {entry, crc, (uint32_t)g_vblank_raise_count, seq, 0};
    if (native().perf_diag) {
        // Dividing by 4 drops the bits that are zero in a word-aligned address. The odd factor
        // gives 256 consecutive words a slot each: 0x1004 gives 1025 * 177 = 181425, slot 177,
        // which it shares with 0x1404.
        HotSlot& h = s_diag.hot[((entry / 4) * 177u) & (kHotSlots - 1)];
        if (h.entry == entry && h.count) {
            ++h.count;
        } else {
            // A different entry takes the slot over and counts from 1, so calls A, B, A in one
            // slot leave A with 1. Counts are therefore a lower bound.
            h.entry = entry;
            h.count = 1;
        }
    }
    return slot;
}

void diag_native_end(uint32_t slot) { s_diag.nring[slot & (kNativeRing - 1)].returned = 1; }

void diagnostics_reset() {
    // Moving the pointer out leaves s_diag.fp null, which makes overlay_fp_log allocate again.
    // fp_seq has to go back to 0 with it, as the file writer indexes the ring by it.
    const auto fp = std::move(s_diag.fp);
    memset(s_diag.nring, 0, sizeof s_diag.nring);
    s_diag.nring_seq = 0;
    s_diag.fp_seq = 0;
    memset(s_diag.hot, 0, sizeof s_diag.hot);
    s_diag.zad = OverlayZadProbe{};
    s_diag.zad_armed = false;
    (void)fp; // released: the next run allocates its own
}

void zad_probe_observe(uint32_t seg, uint32_t phys, int chosen) {
    // The stored address is already masked, so phys has to be a physical address too.
    if (!s_diag.zad_armed || phys != s_diag.zad.address) return;
    OverlayZadProbe& z = s_diag.zad;
    ++z.hits;
    z.chosen = chosen;
    z.chosen_entry = chosen >= 0 ? candidates().rows[chosen].entry : 0;
    z.chosen_ranges = chosen >= 0 ? candidates().rows[chosen].range_count : 0;
    int containing = 0;
    const CandidateTable& ct = candidates();
    for (int ci = 0; ci < ct.count; ++ci) {
        const NativeCandidate& c = ct.rows[ci];
        if (c.state == kCandidateBlacklisted || c.segment != seg) continue;
        // The end is computed in 64 bits, so a range of 0x1000 bytes at 0xFFFFF000 ends at
        // 0x100000000 and does not wrap to 0. The break makes containing count candidates, not
        // ranges.
        for (int r = 0; r < c.range_count; ++r)
            if (phys >= c.range_start[r] && (uint64_t)phys < (uint64_t)c.range_start[r] + c.range_len[r]) {
                ++containing;
                break;
            }
    }
    z.containing = containing;
    if (chosen >= 0) {
        bool ok = false;
        const uint32_t live = ranges_live(ct.rows[chosen], &ok);
        // 1 when memory still matches the chosen code, 0 when it differs, -1 when it could not be
        // hashed or nothing was chosen.
        z.live_match = ok ? (live == ct.rows[chosen].crc ? 1 : 0) : -1;
    } else {
        z.live_match = -1;
    }
}

void zad_probe_outcome(uint32_t phys, int outcome) {
    if (s_diag.zad_armed && phys == s_diag.zad.address) s_diag.zad.outcome = outcome;
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

void overlay_regs_snap(const CPUState* ctx, uint32_t* out34) {
    if (!ctx || !out34) return;
    memcpy(out34, ctx->gpr, 32 * sizeof(uint32_t));
    out34[32] = ctx->hi;
    out34[33] = ctx->lo;
}

uint32_t overlay_regs_crc(const CPUState* ctx) {
    uint32_t regs[OVERLAY_FP_REGS];
    overlay_regs_snap(ctx, regs);
    // Starts at register 1, since register 0 is hardwired to zero on MIPS: 31 general registers
    // plus hi and lo make 33 words.
    return crc32_compute(regs + 1, 33 * sizeof(uint32_t));
}

int overlay_fp_enabled(void) { return kSwitches.fp_log.get() ? 1 : 0; }

// in34 is the snapshot from before the run, in the layout of overlay_regs_snap; out is the state
// after it.
void overlay_fp_log(uint32_t entry, const uint32_t* in34, const CPUState* out, int native) {
    if (!in34 || !out || !overlay_fp_enabled()) return;
    // The new entries are not initialised. That holds because the file writer reads only sequences
    // below fp_seq.
    if (!s_diag.fp) s_diag.fp.reset(new Fingerprint[kFpRing]);
    const uint64_t seq = s_diag.fp_seq++;
    Fingerprint& f = s_diag.fp[seq & (kFpRing - 1)];
    f.seq = seq;
    f.cycle = psx_get_cycle_count();
    f.entry = entry;
    memcpy(f.in, in34, sizeof f.in);
    overlay_regs_snap(out, f.out);
    f.in_crc = crc32_compute(f.in + 1, 33 * sizeof(uint32_t));
    f.out_crc = crc32_compute(f.out + 1, 33 * sizeof(uint32_t));
    f.native = native;
}

uint32_t overlay_loader_write_fp_file(const char* path) {
    FILE* file = path ? fopen(path, "w") : nullptr;
    if (!file) return 0xFFFFFFFFu;
    const uint64_t total = s_diag.fp ? s_diag.fp_seq : 0;
    // The oldest entry still held: after 70000 logs the file starts at sequence 4464 and has 65536
    // entries.
    const uint64_t first = total > kFpRing ? total - kFpRing : 0;
    fputs("[\n", file);
    for (uint64_t s = first; s < total; ++s) {
        const Fingerprint& f = s_diag.fp[s & (kFpRing - 1)];
        fprintf(file,
                "%s{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\",\"native\":%d",
                s == first ? "" : ",\n", (unsigned long long)f.seq, (unsigned long long)f.cycle, f.entry, f.in_crc,
                f.out_crc, f.native);
        for (int side = 0; side < 2; ++side) {
            const uint32_t* regs = side ? f.out : f.in;
            fputs(side ? ",\"out_regs\":[" : ",\"in_regs\":[", file);
            for (int r = 0; r < OVERLAY_FP_REGS; ++r) fprintf(file, "%s\"0x%08X\"", r ? "," : "", regs[r]);
            fputs("]", file);
        }
        fputs("}", file);
    }
    fputs("\n]\n", file);
    fclose(file);
    return (uint32_t)(total - first);
}

// Reading also restarts the count, so each call reports the busiest entry since the one before. On
// a tie the lower slot wins; without perf_diag both results are 0.
void overlay_loader_take_hot_native(uint32_t* entry, uint64_t* count) {
    uint32_t e = 0;
    uint64_t n = 0;
    if (native().perf_diag) {
        for (const HotSlot& h : s_diag.hot)
            if (h.count > n) {
                n = h.count;
                e = h.entry;
            }
        // The entry stays, but a zero count is enough to free the slot for the next call that
        // lands there.
        for (HotSlot& h : s_diag.hot) h.count = 0;
    }
    if (entry) *entry = e;
    if (count) *count = n;
}

void overlay_loader_zad_probe_set(uint32_t address) {
    s_diag.zad = OverlayZadProbe{};
    s_diag.zad.address = address & kPhysMask;
    // Until the first hit chosen reads -2, and live_match and outcome read -1.
    s_diag.zad.chosen = -2;
    s_diag.zad.live_match = -1;
    s_diag.zad.outcome = -1;
    s_diag.zad_armed = true;
}

void overlay_loader_zad_probe_get(OverlayZadProbe* out) {
    if (out) *out = s_diag.zad;
}

int overlay_loader_dump_native_ring(char* buf, size_t size) {
    Out o(buf, size);
    const uint64_t total = s_diag.nring_seq;
    uint64_t calls = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &calls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    o.put("{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
          overlay_loader_get_native_exec(), (unsigned long long)total, (unsigned long long)would_run_count(),
          overlay_loader_native_inprogress());
    const uint64_t kept = total < kNativeRing ? total : kNativeRing;
    for (uint64_t k = 0; k < kept && o.left() >= kNativeRingMargin; ++k) {
        // Newest first: with 20000 calls made, k runs from sequence 19999 down to 3616.
        const NativeCall& c = s_diag.nring[(total - 1 - k) & (kNativeRing - 1)];
        o.put("%s{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%d}", k ? "," : "",
              c.entry, c.crc, c.frame, (unsigned long long)c.seq, c.returned);
    }
    o.put("]}");
    return o.done();
}

int overlay_loader_dump_candidates(char* buf, size_t size) {
    Out o(buf, size);
    o.put("[");
    const CandidateTable& ct = candidates();
    // Ends early when the buffer runs low, so the list can be shorter than the table and still
    // close properly.
    for (int ci = 0, n = 0; ci < ct.count && o.left() >= kCandidateMargin; ++ci, ++n) {
        if (n) o.put(",");
        put_candidate(o, ci, false);
    }
    o.put("]");
    return o.done();
}

int overlay_loader_dump_candidates_at(uint32_t address, char* buf, size_t size) {
    Out o(buf, size);
    o.put("[");
    const uint32_t phys = address & kPhysMask;
    bool first = true;
    for (int ci = idx_head(phys); ci >= 0 && o.left() >= kCandidateAtMargin; ci = candidates().rows[ci].next) {
        // A chain can also hold rows with other entry addresses, so each row is checked.
        if (candidates().rows[ci].entry != phys) continue;
        if (!first) o.put(",");
        first = false;
        put_candidate(o, ci, true);
    }
    o.put("]");
    return o.done();
}

int overlay_loader_dump_lazy_at(uint32_t address, char* buf, size_t size) {
    Out o(buf, size);
    const uint32_t phys = address & kPhysMask;
    o.put("{\"recovered_region\":\"0x%08X\",\"entries\":[", recovered_region_of(phys));
    const LazyIndex& lz = lazy();
    bool first = true;
    for (int r = 0; r < lz.count && o.left() >= kLazyMargin; ++r) {
        const LazyManifest& lm = lz.rows[r];
        if ((lm.rec.entry & kPhysMask) != phys) continue;
        const ShardCacheEntry& sh = cache().rows[lm.owner];
        uint32_t starts[kMaxRanges];
        bool contains = false;
        for (int k = 0; k < lm.rec.range_count && k < kMaxRanges; ++k) {
            starts[k] = lm.rec.range_start[k] & kPhysMask;
            contains |= phys >= starts[k] && (uint64_t)phys < (uint64_t)starts[k] + lm.rec.range_len[k];
        }
        uint32_t live = 0;
        // A range count outside 1 to kMaxRanges gives n = 0: nothing is hashed, and live and match
        // print as 0. This also keeps the hash to the starts filled in above.
        const int n = lm.rec.range_count > 0 && lm.rec.range_count <= kMaxRanges ? lm.rec.range_count : 0;
        const bool ok = n && ranges_live_crc(starts, lm.rec.range_len, n, &live);
        const char* slash = strrchr(sh.path, '/');
        o.put(
            "%s{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"entry\":\"0x%08X\",\"file\":\"%s\",\"funcs\":%d,"
            "\"indexed\":%d,\"loaded\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"contains\":%d}",
            first ? "" : ",", r, lm.owner, sh.region_base, lm.rec.entry, slash ? slash + 1 : sh.path, sh.function_count,
            sh.indexed, path_is_loaded(sh.path) ? 1 : 0, lm.rec.crc, ok ? live : 0, (ok && live == lm.rec.crc) ? 1 : 0,
            contains ? 1 : 0);
        first = false;
    }
    o.put("]}");
    return o.done();
}

} // extern "C"
