/*
 * Reads the debug switches and arms the matching recorders, in two steps that a server start calls
 * separately. The first handles switches that each stand alone and prints what it armed; the
 * second puts the function filter, write trace, read trace, watchpoints and snapshots into their
 * starting state and adds the ranges given by switches.
 */
#include "debug/server/server_arming.h"

#include <cstdio>

#include "debug/server/debug_switches.h"
#include "debug/rings/fn_filter.h"
#include "debug/rings/frame_record.h"
#include "debug/input/input_overrides.h"
#include "debug/rings/probe_traces.h"
#include "debug/rings/write_trace.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/gte/pgxp.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

namespace psx::debug {

void arm_before_socket() {
    namespace sw = psx::switches;
    // Three outcomes: unset does nothing, valid applies the pad type, and invalid is reported on
    // stderr while the remaining switches are still handled.
    if (const sw::InitialPadType pad = sw::kDebugInitialPadType.get(); pad.set) {
        if (pad.valid) {
            input_overrides_cold_boot(static_cast<int>(pad.value));
            std::printf("vavadadiz: debug cold-boot pad type=%ld\n", pad.value);
        } else {
            std::fprintf(stderr, "vavadadiz: invalid PSX_DEBUG_INITIAL_PAD_TYPE='%s' (expected 0, 1, or 2)\n",
                         pad.text.c_str());
        }
    }
    if (const auto frame = sw::kRecordFrame.get()) frame_record_arm(*frame);
    if (const auto span = sw::kReadWatch.get()) frame_record_watch_reads(span->lo, span->hi);

    const auto intro = sw::kIntroProbe.get();
    const auto list = sw::kPcProbe.get();
    if (intro || list) {
        // Both switches feed one probe list, so it is emptied once before either adds to it and
        // armed once after both. A list that is set but empty still gets here and skips only the
        // parsing.
        pc_probe_empty();
        if (intro) pc_probe_pick_defaults(*intro);
        if (list && !list->empty()) pc_probe_parse_list(list->c_str());
        pc_probe_arm();
        if (pc_probe().armed)
            std::printf("vavadadiz: pc_probe armed (%d pcs)\n", static_cast<int>(pc_probe().pcs.size()));
    }
    if (const auto cyc = sw::kCycleWatch.get()) {
        cycle_watch_arm(cyc->anchor, cyc->end, cyc->hits);
        std::printf("vavadadiz: cyc_watch armed from boot pc=0x%08X end=0x%08X n=%u\n", cyc->anchor, cyc->end,
                    cyc->hits);
    }
    // Stdout is block-buffered when it is a pipe or file, so without this the lines above could
    // appear much later.
    std::fflush(stdout);
}

void arm_after_rings() {
    namespace sw = psx::switches;
    fntrace_arm_from_env("PSX_FNTRACE_ARM");
    // The reset runs whether or not the switch is set, and must stay ahead of the arming below it.
    fn_filter_reset();
    if (const auto filter = sw::kFnFilter.get()) fn_filter_arm(filter->lo, filter->hi);
    // Addresses are handed over rather than values, and the frame counter is viewed as an unsigned
    // 32-bit word.
    pgxp_set_trace_sources(&g_debug_last_store_pc, reinterpret_cast<const uint32_t*>(&s_frame_count));
    write_trace_arm_defaults();
    if (const sw::BootWriteRanges boot = sw::kWriteTraceBootRanges.get(); boot.set) {
        // All or nothing: with any error text, none of the accepted ranges are added, and the
        // refusal is both recorded and printed.
        if (boot.error.empty()) {
            write_trace_add_boot_ranges(boot.accepted);
        } else {
            write_trace_refuse_boot_ranges(boot.error);
            std::printf("vavadadiz: PSX_WTRACE_BOOT_RANGES refused (%s); no extra write-ring ranges armed\n",
                        boot.error.c_str());
            std::fflush(stdout);
        }
    }
    read_trace_ranges_default();
    watchpoints_clear();
    frame_record_clear_snapshots();
}

} // namespace psx::debug
