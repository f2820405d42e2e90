// The input instruction histogram: program counters fetched through the instruction cache
// in each frame of a short window, counted in a fixed open-addressed table, written as
// tab-separated files per frame into the route observer's output folder.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/reports/crash_rings.h"
#include "debug/reports/crash_trace.h"
#include "debug/input/input_route_switches.h"
#include "debug/input/input_update.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/icache.h"
#include "machine/seams/debug.h"
#include "savestate/routes/route_observer.h"

namespace {

constexpr uint32_t kRows = 16384;
constexpr uint32_t kSiteRows = 8192;
constexpr uint32_t kMaxSelected = 16;
// Counted per window, since the counters restart whenever one opens; fetches past it are tallied
// as dropped.
constexpr uint64_t kMaxObservations = 1000000;

// One distinct pc in the hash table. used marks an occupied slot, so a pc of 0 stays a valid key.
// The first_ values, tag and cache_active describe the fetch that created the row; later fetches
// raise count alone.
struct Row {
    uint32_t pc;
    uint32_t count;
    bool used;
    uint64_t first_seq, first_cycle, first_effective;
    uint32_t tag;
    int32_t cache_active;
};
// One fetch at a selected pc. Row n here and row n of the context table describe the same fetch,
// so both are written together and share the sites count.
struct SiteRow {
    uint32_t pc;
    uint64_t seq, cycle, effective;
    uint32_t tag;
    int32_t cache_active;
};
struct ContextRow {
    uint32_t pc;
    uint64_t seq;
    int32_t precise, in_exception;
    uint32_t i_stat, i_mask, slice_block, slice_committed;
    uint64_t slices, takes;
};

// configured means the switches were accepted; active means a window is open and fetches count.
// Only one window is open at a time, and observations doubles as the sequence number of the next
// counted fetch.
struct Histogram {
    uint32_t first = 0, last = 0;
    bool configured = false, active = false, partial = false, exit_registered = false;
    uint32_t start_frame = 0;
    uint64_t start_cycle = 0;
    uint32_t selected[kMaxSelected] = {};
    uint32_t selected_count = 0;
    uint64_t observations = 0, dropped = 0;
    uint32_t sites = 0, sites_dropped = 0;
};
Histogram s_hist;
// Fixed tables: the fetch callback never allocates.
Row s_instruction_rows[kRows];
SiteRow s_instruction_site_rows[kSiteRows];
ContextRow s_instruction_context_rows[kSiteRows];

// strtoull would accept leading spaces and a sign, so the text is checked first; an empty number
// fails too.
bool digits_only(const char* p, const char* end) {
    if (p == end) return false;
    for (; p < end; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

bool parse_range(const std::string& text, uint32_t* first, uint32_t* last) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    const char* s = text.c_str();
    if (!digits_only(s, s + comma) || !digits_only(s + comma + 1, s + text.size())) return false;
    errno = 0;
    const unsigned long long a = std::strtoull(s, nullptr, 10);
    const unsigned long long b = std::strtoull(s + comma + 1, nullptr, 10);
    // At most eight frames: 100,107 passes and 100,108 does not. errno catches numbers too large
    // for strtoull.
    if (errno || a > b || b > 60000 || b - a > 7) return false;
    *first = static_cast<uint32_t>(a);
    *last = static_cast<uint32_t>(b);
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes 1 to 16 addresses of exactly eight hex digits with single commas between, such as
// 80010000,80010004. A trailing comma fails because the next round needs eight more characters.
bool parse_sites(const std::string& text, uint32_t* out, uint32_t* count) {
    *count = 0;
    size_t at = 0;
    for (;;) {
        if (*count == kMaxSelected || at + 8 > text.size()) return false;
        uint32_t v = 0;
        for (size_t i = 0; i < 8; ++i) {
            const int d = hex_digit(text[at + i]);
            if (d < 0) return false;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        if (v % 4) return false;
        // A repeated address is refused: the recorder stops at the first match, so a second copy
        // would never record anything.
        for (uint32_t i = 0; i < *count; ++i)
            if (out[i] == v) return false;
        out[(*count)++] = v;
        at += 8;
        if (at == text.size()) return true;
        if (text[at] != ',') return false;
        ++at;
    }
}

void exit_handler() { input_instruction_histogram_exit(); }

[[noreturn]] void close_failed(const char* message) {
    std::fputs(message, stderr);
    std::fflush(stderr);
    psx_crash_trace_set_exit_origin("input_histogram_close_failed");
    // _Exit skips the atexit handlers. The window is still marked active while its files are being
    // written, so a normal exit would run the exit handler and start writing them again.
    std::_Exit(4);
}

std::FILE* open_output(const char* format, const char* prefix, uint32_t frame) {
    char name[96];
    std::snprintf(name, sizeof name, format, prefix, frame);
    return input_route_observer_output(name);
}

void finish(std::FILE* f, const char* message) {
    // Buffered output may first reach the disk here, so a full disk can show up as a failed close.
    if (std::fclose(f) != 0) close_failed(message);
}

void write_files() {
    const char* prefix = s_hist.partial ? "partial-" : "";
    const uint32_t S = s_hist.start_frame;
    std::FILE* f = open_output("%sinstructions-%06u.tsv", prefix, S);
    std::fprintf(f, "# retained=%llu dropped=%llu start_cycle=%llu end_cycle=%llu\npc\tcount\n",
                 static_cast<unsigned long long>(s_hist.observations), static_cast<unsigned long long>(s_hist.dropped),
                 static_cast<unsigned long long>(s_hist.start_cycle),
                 static_cast<unsigned long long>(psx_get_cycle_count()));
    // Rows come out in table order, which follows the hash and not the address.
    for (const Row& r : s_instruction_rows)
        if (r.used) std::fprintf(f, "%08X\t%u\n", r.pc, r.count);
    finish(f, "instruction histogram close failed\n");

    f = open_output("%sinstruction-first-%06u.tsv", prefix, S);
    std::fputs("# first observed cache-fetch site per PC; not complete retired execution; effective clock includes "
               "unpublished charges\npc\tfirst_sequence\tfirst_cycle\teffective_cycle\tcache_tag\tcache_active\n",
               f);
    for (const Row& r : s_instruction_rows)
        if (r.used)
            std::fprintf(f, "%08X\t%llu\t%llu\t%llu\t%08X\t%d\n", r.pc, static_cast<unsigned long long>(r.first_seq),
                         static_cast<unsigned long long>(r.first_cycle),
                         static_cast<unsigned long long>(r.first_effective), r.tag, r.cache_active);
    finish(f, "histogram first-site close failed\n");

    if (s_hist.selected_count) {
        f = open_output("%sinstruction-sites-%06u.tsv", prefix, S);
        std::fprintf(f,
                     "# selected cache-fetch sites; retained=%u dropped=%u; cycles before fetch; effective clock "
                     "includes unpublished charges\npc\tsequence\tcycle\teffective_cycle\tcache_tag\tcache_active\n",
                     s_hist.sites, s_hist.sites_dropped);
        for (uint32_t i = 0; i < s_hist.sites; ++i) {
            const SiteRow& r = s_instruction_site_rows[i];
            std::fprintf(f, "%08X\t%llu\t%llu\t%llu\t%08X\t%d\n", r.pc, static_cast<unsigned long long>(r.seq),
                         static_cast<unsigned long long>(r.cycle), static_cast<unsigned long long>(r.effective), r.tag,
                         r.cache_active);
        }
        finish(f, "instruction sites close failed\n");
        f = open_output("%sinstruction-context-%06u.tsv", prefix, S);
        std::fputs("# passive context at selected pre-fetch sites; same sequence as instruction-sites; no device "
                   "service\npc\tsequence\tprecise\tin_exception\ti_stat\ti_mask\tslice_block\tslice_committed\t"
                   "slices\ttakes\n",
                   f);
        for (uint32_t i = 0; i < s_hist.sites; ++i) {
            const ContextRow& r = s_instruction_context_rows[i];
            std::fprintf(f, "%08X\t%llu\t%d\t%d\t%08X\t%08X\t%08X\t%08X\t%llu\t%llu\n", r.pc,
                         static_cast<unsigned long long>(r.seq), r.precise, r.in_exception, r.i_stat, r.i_mask,
                         r.slice_block, r.slice_committed, static_cast<unsigned long long>(r.slices),
                         static_cast<unsigned long long>(r.takes));
        }
        finish(f, "instruction context close failed\n");
    }

    f = open_output("%sdma-at-%06u.json", prefix, S);
    debug_server_freeze_dump_dma_trace_json(f, 128);
    finish(f, "histogram DMA context close failed\n");
    f = open_output("%ssio-at-%06u.json", prefix, S);
    std::fputs("[]", f);
    finish(f, "histogram SIO context close failed\n");
}

// Indexed by word address and wrapped with a mask, which works only while PSX_ICACHE_WORDS is a
// power of two.
uint32_t cache_tag(uint32_t pc) { return g_psx_icache_tv[(pc >> 2) & (PSX_ICACHE_WORDS - 1)]; }

} // namespace

namespace psx::debug {

void input_update_reset() {
    update_forget();
    // The flag outlives the reset because atexit has no undo; losing it would register the handler
    // a second time on the next configure.
    const bool registered = s_hist.exit_registered;
    s_hist = Histogram{};
    s_hist.exit_registered = registered;
    g_input_instruction_histogram_active = 0;
    g_input_instruction_histogram_callback = nullptr;
}

uint64_t histogram_dropped() { return s_hist.dropped; }
uint64_t histogram_observations() { return s_hist.observations; }
bool histogram_active() { return s_hist.active; }

} // namespace psx::debug

extern "C" {

int input_instruction_histogram_configure(void) {
    const auto range = psx::switches::kHistogramRange.get();
    const auto sites = psx::switches::kHistogramSites.get();
    // No range means the histogram is off, which counts as success; sites without a range are
    // refused.
    if (!range) return sites ? 0 : 1;
    uint32_t first = 0, last = 0;
    if (!parse_range(*range, &first, &last)) return 0;
    // Parsed into locals, so a refused switch leaves the stored settings as they were.
    uint32_t selected[kMaxSelected] = {};
    uint32_t count = 0;
    if (sites && !parse_sites(*sites, selected, &count)) return 0;
    if (!s_hist.exit_registered) {
        if (std::atexit(exit_handler) != 0) return 0;
        s_hist.exit_registered = true;
    }
    s_hist.first = first;
    s_hist.last = last;
    std::memcpy(s_hist.selected, selected, sizeof selected);
    s_hist.selected_count = count;
    s_hist.configured = true;
    // Installing the callback counts nothing yet: the recorder returns at once until a boundary
    // opens a window.
    g_input_instruction_histogram_callback = input_instruction_histogram_record;
    // The preload comes before the first frame, so a range starting at 0 opens its window here
    // instead of waiting for a boundary.
    if (first == 0) input_instruction_histogram_boundary(0);
    return 1;
}

void input_instruction_histogram_record(uint32_t pc) {
    if (!s_hist.active || psx_lockstep_replay_active()) return;
    // The cap is tested before the site tables, so past it a selected pc is no longer recorded
    // either.
    if (s_hist.observations >= kMaxObservations) {
        ++s_hist.dropped;
        return;
    }
    const uint64_t cycle = psx_get_cycle_count();
    // Adds the cycles held in the local accumulator, when there is one, which the cycle count does
    // not yet include.
    const uint64_t effective = cycle + (g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0);
    for (uint32_t i = 0; i < s_hist.selected_count; ++i) {
        if (s_hist.selected[i] != pc) continue;
        // A full site table drops just the site entry; the fetch still goes on to the hash table.
        if (s_hist.sites == kSiteRows) {
            ++s_hist.sites_dropped;
        } else {
            const uint32_t n = s_hist.sites++;
            s_instruction_site_rows[n] = {pc, s_hist.observations, cycle, effective, cache_tag(pc), g_psx_icache_active};
            s_instruction_context_rows[n] = {pc, s_hist.observations, 0, 0, i_stat, i_mask, g_psx_last_block, 0, 0, 0};
        }
        break;
    }
    // The odd multiplier gives each of 16384 consecutive words its own starting slot: 0x80010000
    // starts at 0, 0x80010004 at 14769 and 0x80010008 at 29538 - 16384 = 13154.
    uint32_t slot = static_cast<uint32_t>((uint64_t(pc >> 2) * 14769u) % kRows);
    // Linear probing. Rows are never removed inside a window, so the first empty slot proves the
    // pc is new. If every slot holds another pc, the loop runs out and the fetch is dropped.
    for (uint32_t probe = 0; probe < kRows; ++probe, slot = (slot + 1) % kRows) {
        Row& r = s_instruction_rows[slot];
        if (!r.used) {
            r = {pc, 0, true, s_hist.observations, cycle, effective, cache_tag(pc), g_psx_icache_active};
        } else if (r.pc != pc) {
            continue;
        }
        ++r.count;
        ++s_hist.observations;
        return;
    }
    ++s_hist.dropped;
}

// Closes the open window before opening the next, so each frame gets its own files. With range 10
// to 12, the call for 10 opens, 11 writes frame 10 and opens again, and 13 writes frame 12 and
// opens nothing.
void input_instruction_histogram_boundary(uint32_t frame) {
    if (s_hist.active) {
        write_files();
        s_hist.active = false;
        g_input_instruction_histogram_active = 0;
    }
    if (s_hist.configured && frame >= s_hist.first && frame <= s_hist.last) {
        // The site tables need no clearing, as their count bounds every read.
        std::memset(s_instruction_rows, 0, sizeof s_instruction_rows);
        s_hist.start_frame = frame;
        s_hist.observations = s_hist.dropped = 0;
        s_hist.sites = s_hist.sites_dropped = 0;
        s_hist.start_cycle = psx_get_cycle_count();
        s_hist.active = true;
        g_input_instruction_histogram_active = 1;
    }
}

void input_instruction_histogram_exit(void) {
    if (!s_hist.active) return;
    s_hist.partial = true;
    // This frame number lies above 60000, the largest last frame accepted, so the open window is
    // written under partial- names and no new one opens.
    input_instruction_histogram_boundary(0xFFFFFFFFu);
}

} // extern "C"
