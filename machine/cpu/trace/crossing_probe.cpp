/*
 * Records calls and returns reported at watched guest addresses in a detail ring, sums them per
 * frame in a summary ring, and halts the run when a frame's count passes the armed threshold.
 * Control enters through dirty_ram_xprobe_call_note, which filters by the watch list, reads the
 * thresholds once, closes the previous frame when the frame number has moved, and only then
 * counts. The state shared by these steps sits in s_xp and the exported thresholds. Arming or
 * setting a list first keeps the switches from replacing those values. dirty_ram_xprobe_json
 * renders both rings, oldest entry first.
 */
#include "machine/cpu/trace/crossing_probe.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/core/bounded_text.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/cpu_switches.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/seams/frontend.h"

extern "C" {
uint32_t g_xprobe_frame_trip = 0;
uint32_t g_xprobe_stk_kb = 0;
uint32_t g_xprobe_warmup = 0;
int32_t g_mixed_depth = 0;
// Starts at 0 although no list is loaded yet, so a caller that tests it still makes the first
// note, and that note loads the list.
uint32_t g_xprobe_unwatched = 0;
}

namespace {

// Both ring sizes must stay powers of two, because slots are picked by masking the sequence number
// with size - 1.
constexpr uint32_t kDetailRing = 16384;
constexpr uint32_t kSummaryRing = 512;
constexpr uint32_t kA954 = 0x0001A954u;
constexpr uint8_t kSiteBase = 20;
constexpr uint8_t kOpIndex = 6;
constexpr size_t kItemRoom = 220;

const char* const kOpNames[] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};

struct Detail {
    uint32_t frame;
    uint64_t cycle;
    uint32_t op, pc, value, sp, ra, zero, istat, imask;
    uint16_t depth;
    uint8_t op_index;
    uint8_t site;
};
// The fields take 52 bytes, counting 4 of padding before cycle, and its 8-byte alignment rounds
// the record up to 56.
static_assert(sizeof(Detail) == 56, "detail record");

struct Summary {
    uint32_t frame, crossings, a954, depth_max, zero;
    uint64_t cycles;
};
static_assert(sizeof(Summary) == 32, "summary record");

struct Probe {
    bool env_read;
    bool watch_loaded;
    bool tripped;
    uint32_t trip_frame;
    uint32_t watch[PSX_XPROBE_WATCH_CAP];
    uint32_t watch_n;
    // Highest nesting over the whole run. A new frame does not clear it, so a summary's depth_max
    // never falls from one entry to the next.
    int32_t depth_max;
    bool depth_seen;
    uint32_t first_depth_frame;
    uint64_t first_depth_cycle;
    // The frame being counted.
    bool frame_seen;
    uint32_t frame, crossings, a954;
    uint64_t frame_start_cycle;
    Detail detail[kDetailRing];
    uint64_t detail_seq;
    Summary summary[kSummaryRing];
    uint64_t summary_seq;
};
Probe s_xp;

// The cycle span runs from the frame's first watched note to this call, which normally comes at
// the first watched note of a later frame. Frames without a watched note get no entry, and their
// time falls into the span before them.
void push_summary() {
    if (!s_xp.frame_seen) return;
    Summary& s = s_xp.summary[s_xp.summary_seq++ & (kSummaryRing - 1)];
    s = {s_xp.frame, s_xp.crossings,
         s_xp.a954,  (uint32_t)s_xp.depth_max,
         0,          psx_get_cycle_count() - s_xp.frame_start_cycle};
}

void read_env_thresholds() {
    if (s_xp.env_read) return;
    s_xp.env_read = true;
    namespace sw = psx::switches;
    if (auto v = sw::kXprobeFrameTrip.get()) g_xprobe_frame_trip = (uint32_t)*v;
    if (auto v = sw::kXprobeStkKb.get()) g_xprobe_stk_kb = (uint32_t)*v;
    if (auto v = sw::kXprobeWarmup.get()) g_xprobe_warmup = (uint32_t)*v;
}

bool is_separator(char c) { return c == '\t' || c == ' ' || c == ',' || c == ';'; }

// The flag is set before the switch is read, so an absent switch is looked up only once, and a
// list set explicitly beforehand is kept.
void load_watch_from_env() {
    if (s_xp.watch_loaded) return;
    s_xp.watch_loaded = true;
    if (auto text = psx::switches::kXprobeWatch.get()) dirty_ram_xprobe_watch_set(text->c_str());
    g_xprobe_unwatched = s_xp.watch_n == 0;
}

using Out = psx::BoundedText;

} // namespace

namespace psx {
// Zeroing s_xp also clears env_read and watch_loaded, so the next note consults the switches
// again.
void crossing_probe_reset_for_tests() {
    std::memset(&s_xp, 0, sizeof s_xp);
    g_xprobe_frame_trip = g_xprobe_stk_kb = g_xprobe_warmup = 0;
    g_mixed_depth = 0;
    g_xprobe_unwatched = 0; // the list is read again
    switches::kXprobeWatch.reset();
    switches::kXprobeFrameTrip.reset();
    switches::kXprobeStkKb.reset();
    switches::kXprobeWarmup.reset();
}
} // namespace psx

extern "C" {

void dirty_ram_xprobe_arm(uint32_t frame_trip, uint32_t stk_kb, uint32_t warmup) {
    g_xprobe_frame_trip = frame_trip;
    g_xprobe_stk_kb = stk_kb;
    g_xprobe_warmup = warmup;
    s_xp.env_read = true; // armed values win over the environment
    s_xp.tripped = false;
}

// Replaces the whole list; null or empty text clears it. Entries past the cap are dropped, and
// duplicates each take a slot.
int dirty_ram_xprobe_watch_set(const char* text) {
    s_xp.watch_loaded = true;
    s_xp.watch_n = 0;
    const char* p = text ? text : "";
    while (*p && s_xp.watch_n < PSX_XPROBE_WATCH_CAP) {
        while (is_separator(*p)) ++p;
        if (!*p) break;
        char* end = nullptr;
        // Base 0 accepts 0x for hexadecimal and a leading 0 for octal, with decimal otherwise.
        const unsigned long v = std::strtoul(p, &end, 0);
        if (end == p || (*end && !is_separator(*end))) break; // not a number: the list ends here
        // Dropping the top three bits makes the segment mirrors of an address match: 0x8001A954
        // and 0xA001A954 both become 0x0001A954. g_xprobe_watch masks the pc the same way.
        s_xp.watch[s_xp.watch_n++] = (uint32_t)v & 0x1FFFFFFFu;
        p = end;
    }
    g_xprobe_unwatched = s_xp.watch_n == 0;
    return (int)s_xp.watch_n;
}

int dirty_ram_xprobe_watch_get(uint32_t i, uint32_t* out) {
    load_watch_from_env();
    if (i >= s_xp.watch_n || !out) return 0;
    *out = s_xp.watch[i];
    return 1;
}

uint32_t dirty_ram_xprobe_watch_count(void) {
    load_watch_from_env();
    return s_xp.watch_n;
}

int g_xprobe_watch(uint32_t pc) {
    load_watch_from_env();
    const uint32_t phys = pc & 0x1FFFFFFFu;
    for (uint32_t i = 0; i < s_xp.watch_n; ++i)
        if (s_xp.watch[i] == phys) return 1;
    return 0;
}

void dirty_ram_xprobe_call_note(CPUState* ctx, uint32_t pc, uint32_t op, int is_return) {
    if (!g_xprobe_watch(pc)) return;
    read_env_thresholds();
    const uint32_t frame = (uint32_t)s_frame_count;
    const uint64_t now = psx_get_cycle_count();
    // The old frame must be pushed before its counters are overwritten here.
    if (!s_xp.frame_seen || frame != s_xp.frame) {
        push_summary();
        s_xp.frame_seen = true;
        s_xp.frame = frame;
        s_xp.crossings = 0;
        s_xp.a954 = 0;
        s_xp.frame_start_cycle = now;
    }
    ++s_xp.crossings;
    if ((pc & 0x1FFFFFFFu) == kA954) ++s_xp.a954;
    if (g_mixed_depth > s_xp.depth_max) s_xp.depth_max = g_mixed_depth;
    if (g_mixed_depth >= 1 && !s_xp.depth_seen) {
        s_xp.depth_seen = true;
        s_xp.first_depth_frame = frame;
        s_xp.first_depth_cycle = now;
    }
    Detail& d = s_xp.detail[s_xp.detail_seq++ & (kDetailRing - 1)];
    const uint32_t depth = g_mixed_depth < 0 ? 0 : (uint32_t)g_mixed_depth;
    // The value is v0 for a return and a0, the first argument, for a call. A null ctx records
    // zeros for the registers. Site is 20 for a call and 21 for a return.
    d = {frame,
         now,
         op,
         pc,
         ctx ? ctx->gpr[is_return ? 2 : 4] : 0,
         ctx ? ctx->gpr[29] : 0,
         ctx ? ctx->gpr[31] : 0,
         0,
         i_stat,
         i_mask,
         (uint16_t)(depth > 0xFFFF ? 0xFFFF : depth),
         kOpIndex,
         (uint8_t)(kSiteBase + (is_return ? 1 : 0))};
    // The comparison is strict: with a threshold of 3, the fourth crossing in a frame trips. A
    // threshold of 0 disables the trip, and frames numbered below the warmup are recorded but
    // cannot trip. The detail entry is already written, so the ring includes the crossing that
    // caused the halt.
    if (!s_xp.tripped && frame >= g_xprobe_warmup && g_xprobe_frame_trip >= 1 && s_xp.crossings > g_xprobe_frame_trip) {
        s_xp.tripped = true;
        s_xp.trip_frame = frame;
        psx_fatal_halt(
            "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed "
            "threshold \xE2\x80\x94 see xprobe rings)");
    }
}

// Counting goes on after the report, so a frame read midway appears in the summaries again when it
// is next pushed, with its later totals.
int dirty_ram_xprobe_json(char* buf, size_t size) {
    // The frame in progress counts as closed for the report.
    push_summary();
    Out o(buf, size);
    o.put(
        "{\"tripped\":%d,\"trip_frame\":%u,\"mixed_depth_now\":%d,\"first_depth_frame\":%u,"
        "\"first_depth_cycle\":%llu,\"frame_trip\":%u,\"stk_kb_trip\":%u,\"warmup\":%u,\"watched\":[",
        s_xp.tripped ? 1 : 0, s_xp.trip_frame, g_mixed_depth, s_xp.first_depth_frame,
        (unsigned long long)s_xp.first_depth_cycle, g_xprobe_frame_trip, g_xprobe_stk_kb, g_xprobe_warmup);
    for (uint32_t i = 0; i < s_xp.watch_n; ++i) o.put("%s\"0x%08X\"", i ? "," : "", s_xp.watch[i]);
    o.put("],\"summary\":[");
    const uint64_t sums = s_xp.summary_seq < kSummaryRing ? s_xp.summary_seq : kSummaryRing;
    // Each item is started only with room for a whole one, so a small buffer drops the newest
    // entries instead of cutting one short.
    for (uint64_t k = 0; k < sums && o.left() >= kItemRoom; ++k) {
        // With 600 entries pushed, 512 remain and the walk starts at sequence 88, the oldest still
        // held.
        const Summary& s = s_xp.summary[(s_xp.summary_seq - sums + k) & (kSummaryRing - 1)];
        o.put("%s{\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%u,\"stk\":%u,\"cyc\":%llu}", k ? "," : "", s.frame,
              s.crossings, s.a954, s.depth_max, s.zero, (unsigned long long)s.cycles);
    }
    o.put("],\"detail\":[");
    const uint64_t dets = s_xp.detail_seq < kDetailRing ? s_xp.detail_seq : kDetailRing;
    for (uint64_t k = 0; k < dets && o.left() >= kItemRoom; ++k) {
        const Detail& d = s_xp.detail[(s_xp.detail_seq - dets + k) & (kDetailRing - 1)];
        o.put(
            "%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\",\"ds\":%u,"
            "\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u,\"ist\":\"0x%08X\",\"imk\":\"0x%08X\"}",
            k ? "," : "", d.frame, (unsigned long long)d.cycle, d.op < 6 ? kOpNames[d.op] : "?", d.site, d.pc, d.value,
            d.op_index, d.sp, d.ra, d.depth, d.zero, d.istat, d.imask);
    }
    o.put("]}");
    return (int)o.len;
}

} // extern "C"
