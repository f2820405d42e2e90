// The fatal freeze dump: the run's progress counters, device state, ring sections and the
// guest CPU, written once per process by the thread that failed. It is built in a static
// buffer and written with plain system calls, so a crash signal can write it too.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "debug/reports/crash_rings.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "debug/reports/freeze_detect.h"
#include "debug/reports/guest_peeks.h"
#include "debug/reports/last_run_report.h"
#include "debug/reports/report_text.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_trace.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/seams/frontend.h"

namespace {

using psx::debug::ReportText;
using ull = unsigned long long;

// Set on entry, before any work, so a later call returns at once even when the first attempt
// failed to open or write its file. This also covers a crash while the dump is being built, whose
// signal handler calls the dump again.
uint8_t s_dump_done = 0;
uint32_t s_dump_seq = 0;
// Held from before the path is formed until the file is closed, since both text buffers below are
// static and shared. Each way out after it is taken must store 0 again.
std::atomic<uint64_t> s_busy{0};
char s_dump_text[65536];
// The CPU part is built here by itself and appended whole. At two hex digits a byte, the 1,024
// scratchpad bytes take 2,048 characters and the four peeks, at most 240 bytes, take 480, which
// leaves ample room for the registers.
char s_cpu_text[6144];

// Ties a JSON key to the section that writes its value; the capacity is handed over as the
// section's record count.
struct Caps {
    const char* key;
    psx::debug::DumpSection section;
    uint32_t capacity;
};
// Table order is the key order in the dump. The capacities are repeated by hand in the "caps"
// object, so a change here has to be made there as well.
const Caps kSections[] = {
    {"wtrace_all", psx::debug::DumpSection::WriteTraceAll, 262144},
    {"wtrace", psx::debug::DumpSection::WriteTrace, 65536},
    {"frame_history", psx::debug::DumpSection::FrameHistory, 3600},
    {"sio_pc_trace", psx::debug::DumpSection::SioPc, 65536},
    {"thread_trace", psx::debug::DumpSection::ThreadTrace, 65536},
    {"restore_trace", psx::debug::DumpSection::RestoreTrace, 65536},
    {"fn_entry", psx::debug::DumpSection::FnEntry, 65536},
    {"dirty_block", psx::debug::DumpSection::DirtyBlock, 262144},
};

// "cpu", "scratchpad" and "ram_peeks", each fragment left out when the 6 KiB area is full.
void cpu_part(ReportText& out) {
    // With no CPU the keys stay in place and the registers read as 0, so the layout does not
    // depend on how far start-up got.
    const CPUState* cpu = debug_cpu_ptr;
    const uint32_t sr = cpu ? cpu->cop0[12] : 0;
    // Register 12 of cop0 is the status register: bit 0 is the current interrupt enable and bit 10
    // one interrupt mask bit. A status of 0x00000401 therefore gives iec 1 and im2 1.
    out.fmt("  \"cpu\":{\"pc\":\"0x%08X\",\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"sr\":\"0x%08X\",\"cause\":\"0x%08X\","
            "\"epc\":\"0x%08X\",\"iec\":%u,\"im2\":%u,\"gpr\":[",
            cpu ? cpu->pc : 0, cpu ? cpu->hi : 0, cpu ? cpu->lo : 0, sr, cpu ? cpu->cop0[13] : 0,
            cpu ? cpu->cop0[14] : 0, sr & 1u, (sr >> 10) & 1u);
    for (int r = 0; r < 32; ++r) out.fmt("%s\"0x%08X\"", r ? "," : "", cpu ? cpu->gpr[r] : 0);
    out.put("]},\n  \"scratchpad\":\"");
    // An unavailable scratchpad leaves an empty string rather than dropping the key.
    const psx::debug::PeekSpan pad = psx::debug::guest_peek_span(0x1F800000u, 1024);
    if (pad.len) out.hex(pad.bytes, pad.len);
    out.put("\",\n  \"ram_peeks\":{");
    psx::debug::PeekPlan plan[5];
    psx::debug::guest_peek_plan(cpu, plan);
    // The plan fills five entries, so the array needs all five, but the last is the scratchpad,
    // already written in full under its own key.
    for (int i = 0; i < 4; ++i) psx::debug::append_peek(out, plan[i], i == 0);
    out.put("}");
}

} // namespace

extern "C" {

// Collects the counters first, then claims the buffers, opens the file, builds the whole text in
// memory and writes it in one go. The reason parameter is unnamed because the dump does not use
// it.
void freeze_heartbeat_fatal_dump(const char*) {
    if (s_dump_done) return;
    s_dump_done = 1;

    uint64_t total_checks = 0, exc_entries = 0, reentry_blocks = 0, cooldown = 0;
    uint32_t dispatches = 0;
    int in_exception = 0;
    psx_get_freeze_diag(&total_checks, &dispatches, &in_exception, &cooldown, &exc_entries, &reentry_blocks);
    int32_t irq_pending = 0, irq_countdown = 0, card_busy = 0;
    uint32_t sio_stat = 0, sio_ctrl = 0;
    sio_get_freeze_diag(&irq_pending, &irq_countdown, &sio_stat, &sio_ctrl, &card_busy);
    const long long seconds = static_cast<long long>(std::time(nullptr));

    uint64_t expected = 0;
    // Does not wait: a caller that finds the buffers taken gives up, since a signal handler that
    // waited on the thread it interrupted would never return. The acquire pairs with the release
    // stores below.
    if (!s_busy.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
    char path[128];
    // The name has no directory, so the file lands in the working directory. The sequence number
    // is used up even when the path does not fit.
    if (!freeze_dump_format_path(path, sizeof path, freeze_heartbeat_name(), seconds, s_dump_seq++)) {
        s_busy.store(0, std::memory_order_release);
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        s_busy.store(0, std::memory_order_release);
        return;
    }

    ReportText out(s_dump_text, sizeof s_dump_text);
    const psx::debug::RunReportSources& src = psx::debug::run_report_sources();
    // The ull casts match %llu whatever 64-bit type a counter has, and the SIO registers are cut
    // to 16 bits so that %04X prints exactly four digits.
    out.fmt("{\n  \"backend\":\"%s\",\n  \"wall_clock_epoch\":%lld,\n  \"frame_count\":%llu,\n  \"psx_cycle_count\":%llu,\n"
            "  \"current_func\":\"0x%08X\",\n  \"last_store_pc\":\"0x%08X\",\n  \"total_checks\":%llu,\n"
            "  \"dispatch_count\":%u,\n  \"in_exception\":%d,\n  \"exception_entries\":%llu,\n"
            "  \"exception_reentry_blocks\":%llu,\n  \"sio_stat\":\"0x%04X\",\n  \"sio_ctrl\":\"0x%04X\",\n"
            "  \"sio_card_active\":%d,\n  \"i_stat\":\"0x%08X\",\n  \"i_mask\":\"0x%08X\",\n  \"mc_max_state\":%d,\n"
            "  \"tx_writes\":%d,\n",
            freeze_heartbeat_name(), seconds, ull(s_frame_count), ull(psx_get_cycle_count()), g_debug_current_func_addr,
            g_debug_last_store_pc, ull(total_checks), dispatches, in_exception, ull(exc_entries), ull(reentry_blocks),
            sio_stat & 0xFFFFu, sio_ctrl & 0xFFFFu, card_busy ? 1 : 0, i_stat, i_mask,
            static_cast<int>(sio_get_mc_max_state()), static_cast<int>(sio_get_tx_writes()));
    // The presentation counters are reached through pointers that may be null, in which case 0 is
    // written.
    out.fmt("  \"dirty_ram_blocks\":%llu,\n  \"dirty_ram_insns\":%llu,\n  \"dirty_pump_max_gap_insns\":%llu,\n"
            "  \"dirty_pump_count\":%llu,\n  \"tcp_send_stall_ms\":%llu,\n  \"tcp_clients_dropped\":0,\n"
            "  \"bail_first\":%llu,\n  \"bail_resolved\":%llu,\n  \"bail_flattened\":%llu,\n  \"bail_anomaly\":0,\n"
            "  \"present_slow_count\":%u,\n  \"present_vsync_disabled\":%d,\n  \"wedge_kind\":%d,\n"
            "  \"wedge_kind_name\":\"fatal\",\n",
            ull(g_dirty_ram_blocks_run), ull(g_dirty_ram_insns_run), ull(g_dirty_pump_max_gap_insns),
            ull(g_dirty_pump_count), ull(debug_server_get_tcp_stall_ms()), ull(g_psx_bail_first),
            ull(g_psx_bail_resolved), ull(g_psx_bail_flattened),
            src.present_slow_count ? *src.present_slow_count : 0u,
            src.present_vsync_disabled ? *src.present_vsync_disabled : 0, PSX_WEDGE_FATAL);
    out.put("  \"caps\":{\"wtrace_all\":262144,\"wtrace\":65536,\"frames\":3600,\"sio_pc\":65536,\"thread\":65536,"
            "\"restore\":65536,\"fn_entry\":65536,\"dirty_block\":262144},\n");
    out.put("  \"heartbeat_ring\":[\n  ],\n");
    // Each section supplies the JSON value for its key. The comma after the last one is correct
    // because "main_stack" follows.
    for (const Caps& c : kSections) {
        out.fmt("  \"%s\":", c.key);
        psx::debug::dump_section(out, c.section, c.capacity);
        out.put(",\n");
    }
    out.put("  \"main_stack\":[]\n,\n");
    ReportText cpu(s_cpu_text, sizeof s_cpu_text);
    cpu_part(cpu);
    out.put(cpu.buf, cpu.len);
    out.put("\n}\n");

    // The close comes first in the test below so that the descriptor is released even after a
    // failed write. Either failure removes the file, leaving no partial dump behind.
    const bool ok = psx::debug::write_whole(fd, out.buf, out.len);
    if (::close(fd) != 0 || !ok) ::unlink(path);
    s_busy.store(0, std::memory_order_release);
}

} // extern "C"

namespace psx::debug {
// Also restarts the numbering, so the next dump ends in _0 again.
void freeze_dump_reset() {
    s_dump_done = 0;
    s_dump_seq = 0;
}
} // namespace psx::debug
