/*
 * Models a direct-mapped instruction cache of 1024 words in lines of four, kept as parallel arrays
 * of tags, data and held flags. A fetch runs the step boundary, then compares the tag; a miss
 * fills the line from the fetched word onward and charges the cycles. Isolated stores change tags
 * without touching RAM, and the shadow calls swap whole copies of the cache around a lockstep
 * replay. RAM has to be attached before fills can copy instruction words; until then they only set
 * tags and cost time.
 */
#include "machine/memory/icache.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/memory/le_bytes.h"
#include "machine/memory/memory_switches.h"
#include "machine/seams/debug.h"

extern "C" {
// A word is valid when its tag equals its full address, segment bits included. Invalid words have
// bit 0 or 1 set, which no word-aligned pc can match.
uint32_t g_psx_icache_tv[PSX_ICACHE_WORDS];
uint32_t g_psx_icache_data[PSX_ICACHE_WORDS];
// Set to 1 when the data array has a copy of the word from RAM. A tag can hit while this is 0.
uint8_t g_psx_icache_held[PSX_ICACHE_WORDS];
int g_psx_icache_active = -1;
}

namespace {

struct CacheCopy {
    uint32_t tv[PSX_ICACHE_WORDS];
    uint32_t data[PSX_ICACHE_WORDS];
    uint8_t held[PSX_ICACHE_WORDS];
};

// The attached RAM and the copies kept for lockstep shadow runs.
struct IcacheState {
    uint8_t* ram = nullptr;
    uint32_t ram_size = 0;
    uint32_t ram_mask = 0; // ram_size - 1 for a power of two, which spares a division per fill
    CacheCopy recorded = {};
    CacheCopy suspended = {};
    // 0 is idle, 1 means recorded is filled, 2 means a replay is running on that copy and the live
    // cache waits in suspended.
    int shadow_state = 0;
};
IcacheState s_icache;

int read_switch() { return psx::switches::kIcache.get() ? 1 : 0; }

bool copyable(uint32_t addr) { return addr <= 0x9FFFFFFFu && (addr & 0x1FFFFFFFu) < 0x800000u && s_icache.ram; }

// The modulo mirrors RAM through the 8 MB window: with 2 MB attached, 0x80200010 reads offset
// 0x10.
uint32_t ram_word(uint32_t addr) { return psx::le::load(s_icache.ram + ((addr & 0x1FFFFFFCu) % s_icache.ram_size), 4); }

// During a replay the cache may change only once the recorded copy has been loaded; otherwise the
// replay would disturb the live contents.
bool blocked_by_lockstep() { return g_ls_replay_active && s_icache.shadow_state != 2; }

void save_to(CacheCopy& c) {
    std::memcpy(c.tv, g_psx_icache_tv, sizeof c.tv);
    std::memcpy(c.data, g_psx_icache_data, sizeof c.data);
    std::memcpy(c.held, g_psx_icache_held, sizeof c.held);
}
void load_from(const CacheCopy& c) {
    std::memcpy(g_psx_icache_tv, c.tv, sizeof c.tv);
    std::memcpy(g_psx_icache_data, c.data, sizeof c.data);
    std::memcpy(g_psx_icache_held, c.held, sizeof c.held);
}

} // namespace

namespace psx {
// The answer already in g_psx_icache_active stays in force until psx_icache_reset reads the switch
// again.
void icache_reread_switch_for_tests() { switches::kIcache.reset(); }
} // namespace psx

extern "C" {

int psx_icache_enabled(void) {
    if (g_psx_icache_active < 0) g_psx_icache_active = read_switch();
    return g_psx_icache_active;
}

void psx_icache_reset(void) {
    for (auto& t : g_psx_icache_tv) t = 1;
    std::memset(g_psx_icache_data, 0, sizeof g_psx_icache_data);
    std::memset(g_psx_icache_held, 0, sizeof g_psx_icache_held);
    g_psx_icache_active = read_switch();
}

void psx_icache_attach_ram(uint8_t* ram, uint32_t size) {
    s_icache.ram = ram;
    s_icache.ram_size = size;
    // A size that is zero or not a power of two gives mask 0, which sends every fill through
    // fill_any and its modulo.
    s_icache.ram_mask = size && !(size & (size - 1)) ? size - 1 : 0;
}

int psx_icache_hit(uint32_t pc) { return g_psx_icache_tv[(pc >> 2) & 0x3FF] == pc; }

int psx_icache_held_word(uint32_t pc, uint32_t* out) {
    // Segment numbers above 4 begin at 0xA0000000, so uncached addresses are refused before the
    // lookup.
    if (!psx_icache_enabled() || (pc >> 29) > 4) return 0;
    uint32_t i = (pc >> 2) & 0x3FF;
    if (g_psx_icache_tv[i] != pc || !g_psx_icache_held[i]) return 0;
    if (out) *out = g_psx_icache_data[i];
    return 1;
}

namespace {

// A miss also drops the load credit in the selected slot and returns the selector to 0. A null ctx
// skips this and the cost still comes back.
uint32_t fill_cost(CPUState* ctx, uint32_t cost) {
    if (ctx) {
        ctx->ld_credit[ctx->ld_credit_sel] = 0;
        ctx->ld_credit_sel = 0;
    }
    return cost;
}

// Every fill the straight path below leaves: the cache off or its switch not read yet, lockstep
// replay, the uncached segment, lines outside RAM, RAM of another size.
uint32_t fill_any(CPUState* ctx, uint32_t pc) {
    if (!psx_icache_enabled() || blocked_by_lockstep()) return 0;
    const uint32_t index = (pc >> 2) & 0x3FF;
    if (g_psx_icache_tv[index] == pc) return 0;
    if (pc > 0x9FFFFFFFu) return fill_cost(ctx, 4); // uncached segment
    const uint32_t line = pc & ~0xFu, w = (pc >> 2) & 3, base = index & ~3u;
    // The words of a line share their region: one test for the line, and one offset into RAM
    // for as long as the line does not run past its end.
    const bool held = copyable(line);
    const uint32_t off = held ? (line & 0x1FFFFFFCu) % s_icache.ram_size : 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t addr = line | (k << 2);
        // For pc 0x80010008, w is 2: words 0 and 1 get the invalid tags 0x80010002 and 0x80010006,
        // words 2 and 3 are filled, and the cost is 7 - 2 = 5 cycles.
        if (k < w) {
            g_psx_icache_tv[base + k] = addr | 2u;
            g_psx_icache_held[base + k] = 0;
            continue;
        }
        g_psx_icache_tv[base + k] = addr;
        if (held)
            g_psx_icache_data[base + k] =
                off + 4 * k < s_icache.ram_size ? psx::le::load(s_icache.ram + off + 4 * k, 4) : ram_word(addr);
        g_psx_icache_held[base + k] = held ? 1 : 0;
    }
    return fill_cost(ctx, 7 - w);
}

} // namespace

uint32_t psx_icache_fill(CPUState* ctx, uint32_t pc) {
    // A cold cache fills a line every few instructions: the common line (cache on, no lockstep
    // replay, cached RAM of a power-of-two size, which a line never runs past) is straight code.
    const uint32_t phys = pc & 0x1FFFFFF0u;
    // An active value of -1 also leaves here, since fill_any is what reads the switch on first
    // use. Both paths must give the same tags, data, flags and cost.
    if (g_psx_icache_active <= 0 || g_ls_replay_active || pc > 0x9FFFFFFFu || phys >= 0x800000u ||
        !s_icache.ram || !s_icache.ram_mask)
        return fill_any(ctx, pc);
    const uint32_t index = (pc >> 2) & 0x3FF;
    if (g_psx_icache_tv[index] == pc) return 0;
    const uint32_t line = pc & ~0xFu, w = (pc >> 2) & 3, base = index & ~3u;
    // The words before the fetched one are left invalid and keep their data; the rest hold
    // the line. The four words at once: tags, then data merged under a mask, then the flags.
    typedef uint32_t Words __attribute__((vector_size(16)));
    static constexpr Words kBefore[4] = {{0, 0, 0, 0}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}};
    static constexpr uint8_t kHeld[4][4] = {{1, 1, 1, 1}, {0, 1, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}};
    const Words before = kBefore[w];
    // Adding bit 1 to the tags of the earlier words makes them invalid, matching the scalar loop
    // in fill_any.
    const Words tags = ((Words{} + line) | Words{0, 4, 8, 12}) | (before & 2u);
    static_assert(std::endian::native == std::endian::little, "RAM words are copied as they lie");
    Words old, fresh;
    std::memcpy(&old, g_psx_icache_data + base, sizeof old);
    std::memcpy(&fresh, s_icache.ram + (phys & s_icache.ram_mask), sizeof fresh);
    const Words data = (old & before) | (fresh & ~before);
    std::memcpy(g_psx_icache_tv + base, &tags, sizeof tags);
    std::memcpy(g_psx_icache_data + base, &data, sizeof data);
    std::memcpy(g_psx_icache_held + base, kHeld[w], 4);
    return fill_cost(ctx, 7 - w);
}

void psx_icache_fetch_miss(CPUState* ctx, uint32_t pc) {
    if (const uint32_t cost = psx_icache_fill(ctx, pc)) psx_advance_cycles(cost);
}

void psx_icache_fetch(CPUState* ctx, uint32_t pc) {
    // The step boundary comes before the lookup, so the miss is judged on the cache as that call
    // leaves it.
    psx_cpu_step_boundary_fn(ctx, pc);
    if (g_input_instruction_histogram_active && g_input_instruction_histogram_callback) g_input_instruction_histogram_callback(pc);
    psx_icache_fetch_miss(ctx, pc);
}

void psx_icache_fetch_fn(CPUState* ctx, uint32_t pc) { psx_icache_fetch(ctx, pc); }

// Rebuilds data from the tags, so RAM must already hold its restored contents. Words with invalid
// tags or outside RAM keep their old data but lose the held flag.
void psx_icache_rederive_data(void) {
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) {
        uint32_t tag = g_psx_icache_tv[i];
        if ((tag & 3) == 0 && copyable(tag)) {
            g_psx_icache_data[i] = ram_word(tag);
            g_psx_icache_held[i] = 1;
        } else {
            g_psx_icache_held[i] = 0;
        }
    }
}

void psx_icache_isolated_store(uint32_t addr, uint32_t cache_control) {
    if (blocked_by_lockstep()) return;
    // Both bits of 0x804 must be set. The whole line is then invalidated: address 0x1238 gives
    // word 0x48E, masked to base 0x08C, and four tags from there become 2.
    if ((cache_control & 0x804u) == 0x804u) {
        uint32_t base = (addr >> 2) & 0x3FC;
        for (uint32_t k = 0; k < 4; ++k) g_psx_icache_tv[base + k] = 2;
    }
}

void psx_icache_isc_store(uint32_t cache_control, uint32_t addr, uint32_t value) {
    if (!psx_icache_enabled() || blocked_by_lockstep()) return;
    if (!(cache_control & 7) || !(cache_control & 0x800u)) return;
    const uint32_t base = (addr >> 2) & 0x3FC, line = addr & ~0xFu & ~3u;
    // The value is moved to its byte lane, and only the low four bits are tested below. An aligned
    // store of 5 in tag-test mode validates words 0 and 2; at an odd address those bits are zero
    // and the line ends up invalid.
    const uint32_t bits = value << (8 * (addr & 3));
    for (uint32_t k = 0; k < 4; ++k) {
        // No instruction word was copied, so a tag validated here hits without
        // psx_icache_held_word offering data.
        g_psx_icache_held[base + k] = 0;
        // Tag-test mode validates the words whose bit is set; a plain isolated store invalidates.
        bool valid = (cache_control & 4) && ((bits >> k) & 1);
        g_psx_icache_tv[base + k] = valid ? ((line & ~0xFu) | (k << 2)) : ((line & ~0xFu) | (k << 2) | 2u);
    }
}

// The shadow calls run in the order record, replay begin, replay end. One made out of turn returns
// 0 and changes nothing.
int psx_icache_shadow_record_begin(void) {
    if (s_icache.shadow_state != 0) return 0;
    save_to(s_icache.recorded);
    s_icache.shadow_state = 1;
    return 1;
}

int psx_icache_shadow_replay_begin(void) {
    if (s_icache.shadow_state != 1) return 0;
    // The live cache is put aside before the recorded copy overwrites it, so the replay starts
    // from the same contents as the recorded run and its end can bring the live ones back.
    save_to(s_icache.suspended);
    load_from(s_icache.recorded);
    s_icache.shadow_state = 2;
    return 1;
}

int psx_icache_shadow_replay_end(void) {
    if (s_icache.shadow_state != 2) return 0;
    load_from(s_icache.suspended);
    s_icache.shadow_state = 0;
    return 1;
}

int psx_icache_shadow_abort(void) {
    // Only a running replay has displaced the live cache; from state 1 there is nothing to
    // restore.
    if (s_icache.shadow_state == 2) load_from(s_icache.suspended);
    s_icache.shadow_state = 0;
    return 1;
}

size_t psx_icache_snapshot_bytes(void) { return PSX_ICACHE_SECTION_SIZE; }

// The buffer needs 9216 bytes: tags at 0, data at 4096, held flags at 8192.
void psx_icache_snapshot_write(uint8_t* buf) {
    if (!buf) return;
    std::memcpy(buf, g_psx_icache_tv, 4096);
    std::memcpy(buf + 4096, g_psx_icache_data, 4096);
    std::memcpy(buf + 8192, g_psx_icache_held, 1024);
}

int psx_icache_snapshot_validate(const uint8_t* buf, size_t size) {
    if (!buf) return 0;
    if (size == PSX_ICACHE_SECTION_SIZE_TAGS_ONLY) return 1;
    if (size != PSX_ICACHE_SECTION_SIZE) return 0;
    // Held flags must be 0 or 1. Tags and data may have any value, so they go unchecked.
    for (size_t i = 0; i < 1024; ++i)
        if (buf[8192 + i] > 1) return 0;
    return 1;
}

int psx_icache_snapshot_read(const uint8_t* buf, size_t size) {
    // Validation comes before the first write, so a rejected section leaves the cache as it was.
    if (!psx_icache_snapshot_validate(buf, size)) return 0;
    for (size_t i = 0; i < PSX_ICACHE_WORDS; ++i) g_psx_icache_tv[i] = psx::le::get32(buf + 4 * i);
    if (size == PSX_ICACHE_SECTION_SIZE_TAGS_ONLY) {
        psx_icache_rederive_data();
    } else {
        for (size_t i = 0; i < PSX_ICACHE_WORDS; ++i) g_psx_icache_data[i] = psx::le::get32(buf + 4096 + 4 * i);
        std::memcpy(g_psx_icache_held, buf + 8192, 1024);
    }
    return 1;
}

} // extern "C"
