#include "debug/reports/crash_rings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "debug/rings/frame_history.h"
#include "machine/dma/dma_diagnostics.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kBiosUnique = 2048;
struct BiosPair {
    uint32_t table, index;
    uint64_t count;
};
// Static arrays: their pages cost nothing until a call is recorded.
PsxBiosCallEntry s_bios_ring[PSX_CRASH_RING_SIZE];
uint64_t s_bios_seq = 0;
BiosPair s_bios_unique[kBiosUnique];
uint32_t s_bios_unique_count = 0;

uint32_t bios_home(uint32_t table, uint32_t index) {
    return (static_cast<uint16_t>(index * 433u) ^ (table >> 2)) & (kBiosUnique - 1);
}

// The sections that record nothing in this build, and the dirty-block log this build does
// not keep, are empty lists.
void empty_list(psx::debug::ReportText& out) { out.put("[]"); }

// A FILE* section goes out through a text area of its own.
template <typename Fill>
void to_file(FILE* f, Fill fill) {
    if (!f) return;
    static char area[4096];
    psx::debug::ReportText text(area, sizeof area);
    fill(text);
    std::fwrite(text.buf, 1, text.len, f);
}

} // namespace

extern "C" {

PsxUnknownDispatchEntry crash_trace_unknown_get(uint64_t index) {
    return psx_unknown_dispatch_ring()[index & (PSX_CRASH_RING_SIZE - 1)];
}
uint64_t crash_trace_unknown_seq_get(void) { return psx_unknown_dispatch_seq(); }

uint64_t crash_trace_dispatch_seq_get(void) { return 0; }
const uint32_t* crash_trace_dispatch_ring_get(void) { return nullptr; }

void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2,
                         uint32_t a3, uint32_t ra) {
    const uint64_t s = s_bios_seq++;
    s_bios_ring[s & (PSX_CRASH_RING_SIZE - 1)] = {s,  table, index, function, a0, a1, a2, a3, ra,
                                                 g_debug_current_func_addr, static_cast<uint32_t>(s_frame_count),
                                                 static_cast<uint8_t>(psx_get_in_exception() != 0)};
    const uint32_t home = bios_home(table, index);
    for (uint32_t i = 0; i < kBiosUnique; ++i) {
        BiosPair& p = s_bios_unique[(home + i) & (kBiosUnique - 1)];
        if (p.count && p.table == table && p.index == index) {
            ++p.count;
            return;
        }
        if (!p.count) {
            p = {table, index, 1};
            ++s_bios_unique_count;
            return;
        }
    }
}

PsxBiosCallEntry crash_trace_bioscall_get(uint64_t index) { return s_bios_ring[index & (PSX_CRASH_RING_SIZE - 1)]; }
uint64_t crash_trace_bioscall_seq_get(void) { return s_bios_seq; }
uint32_t crash_trace_bioscall_unique(void) { return s_bios_unique_count; }
uint64_t crash_trace_bioscall_count(uint32_t table, uint32_t index) {
    const uint32_t home = bios_home(table, index);
    for (uint32_t i = 0; i < kBiosUnique; ++i) {
        const BiosPair& p = s_bios_unique[(home + i) & (kBiosUnique - 1)];
        if (!p.count) return 0;
        if (p.table == table && p.index == index) return p.count;
    }
    return 0;
}

uint64_t crash_trace_bioscall_slot(uint32_t i, uint32_t* table, uint32_t* index) {
    const BiosPair& p = s_bios_unique[i & (kBiosUnique - 1)];
    if (table) *table = p.table;
    if (index) *index = p.index;
    return p.count;
}

int ce_profile_json(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    psx::debug::ReportText out(buffer, static_cast<size_t>(size));
    out.fmt("{\"cur_frame\":%u,\"cur_entries\":%u,\"cur_max_kb\":%u,\"trip\":{\"frame\":%u,\"kb\":%u,\"base\":\"0x%llX\","
            "\"dealloc\":\"0x%llX\",\"sp\":\"0x%llX\"},\"frames\":[",
            4294967295u, 0u, 0u, 0u, 0u, 0ull, 0ull, 0ull);
    if (out.dropped || !out.put("]}")) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<int>(out.len);
}

#define VDZ_SECTION_TO_FILE(fn, section)                                                                      \
    void fn(FILE* f, uint32_t count) {                                                                        \
        to_file(f, [&](psx::debug::ReportText& t) { psx::debug::dump_section(t, section, count); });          \
    }
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_wtrace_all_json, psx::debug::DumpSection::WriteTraceAll)
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_wtrace_json, psx::debug::DumpSection::WriteTrace)
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_sio_pc_json, psx::debug::DumpSection::SioPc)
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_thread_trace_json, psx::debug::DumpSection::ThreadTrace)
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_restore_trace_json, psx::debug::DumpSection::RestoreTrace)
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_fn_entry_json, psx::debug::DumpSection::FnEntry)
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_frame_history_json, psx::debug::DumpSection::FrameHistory)
VDZ_SECTION_TO_FILE(debug_server_freeze_dump_dirty_block_json, psx::debug::DumpSection::DirtyBlock)
#undef VDZ_SECTION_TO_FILE

// The DMA trace can hold 16,384 entries: it goes out entry by entry.
void debug_server_freeze_dump_dma_trace_json(FILE* f, uint32_t count) {
    if (!f) return;
    static char area[1 << 16];
    psx::debug::ReportText text(area, sizeof area);
    psx::debug::dma_trace_section(text, count);
    std::fwrite(text.buf, 1, text.len, f);
}

} // extern "C"

namespace psx::debug {

// The last n frames of the frame history, oldest first, skipping slots already reused. The
// area is fixed (the dump is written from a crash handler): when it cannot hold n records the
// newest that fit are kept, leaving room for what follows the section.
void frame_history_section(ReportText& out, uint32_t n) {
    constexpr size_t kRecordMax = 480;
    const size_t reserve = out.cap >= 32768 ? 8192 : 2;
    const uint64_t count = history_count();
    const size_t room = out.cap > out.len + reserve ? out.cap - out.len - reserve : 0;
    const uint64_t fit = std::min<uint64_t>(n, room / kRecordMax);
    if (fit == 0 || count == 0 || !history_ring_allocated()) return empty_list(out);
    const uint64_t from = std::max(history_oldest(), count > fit ? count - fit : 0);
    out.put("[");
    bool first = true;
    for (uint64_t f = from; f < count; ++f) {
        const FrameHistoryRecord* r = history_frame(f, nullptr);
        if (!r) continue;
        char name[sizeof r->last_func * 2];
        escape_json_text(name, sizeof name, r->last_func, false);
        out.fmt("%s{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"cause\":\"0x%08X\",\"epc\":\"0x%08X\","
                "\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pad\":\"0x%04X\",\"sio_stat\":\"0x%04X\","
                "\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
                "\"disp\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"off\":%u},\"last_func\":\"%s\"}",
                first ? "" : ",", r->frame, r->verify, r->sr, r->cause, r->epc, r->i_stat, r->i_mask, r->pad,
                r->sio_stat, r->sio_ctrl, r->dispatch_count, static_cast<unsigned long long>(r->total_dispatches),
                r->disp_x, r->disp_y, r->disp_w, r->disp_h, r->disp_off, name);
        first = false;
    }
    out.put("]");
}

void dump_section(ReportText& out, DumpSection section, uint32_t count) {
    if (section == DumpSection::FrameHistory) return frame_history_section(out, count);
    empty_list(out);
}

void dma_trace_section(ReportText& out, uint32_t count) {
    const DmaTraceRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    constexpr uint64_t kRing = 16384;
    const uint64_t oldest = total > kRing ? total - kRing : 0;
    const uint64_t want = count < kRing ? count : kRing;
    uint64_t from = total > want ? total - want : 0;
    if (from < oldest) from = oldest;
    out.fmt("{\"total\":%llu,\"oldest\":%llu,\"entries\":[", static_cast<unsigned long long>(total),
            static_cast<unsigned long long>(oldest));
    unsigned emitted = 0;
    for (uint64_t s = from; ring && s < total; ++s) {
        const DmaTraceRecord& e = ring[s % kRing];
        if (e.seq != s) continue;
        const char* kind = e.kind == 'W' ? "write" : e.kind == 'S' ? "start" : e.kind == 'C' ? "complete" : "unknown";
        if (out.fmt("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"addr\":\"0x%08X\","
                    "\"val\":\"0x%08X\",\"mask\":\"0x%08X\",\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\","
                    "\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\",\"dicr_after\":\"0x%08X\","
                    "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                    emitted ? "," : "", static_cast<unsigned long long>(e.seq), e.frame, kind, e.channel, e.arg,
                    e.address, e.value, e.mask, e.madr, e.bcr, e.chcr, e.dpcr, e.dicr_before, e.dicr_after,
                    e.istat_before, e.istat_after, e.func, e.last_store_pc))
            ++emitted;
    }
    out.fmt("],\"emitted\":%u}", emitted);
}

void crash_rings_reset() {
    std::memset(s_bios_ring, 0, sizeof s_bios_ring);
    std::memset(s_bios_unique, 0, sizeof s_bios_unique);
    s_bios_seq = 0;
    s_bios_unique_count = 0;
}

} // namespace psx::debug
