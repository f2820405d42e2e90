// The instruments on guest execution over the command dispatcher: the cycle watch, the PC
// probe and the I/O trace rings, the dirty-RAM logs and the function-entry trace, the
// watchpoints and write-trace ranges, the run-time code loader's switches and the
// changed-RAM dump, and the guest watches.
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "debug/commands/command_table.h"
#include "debug/reports/crash_rings.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_path.h"
#include "debug/rings/probe_traces.h"
#include "debug/server/server_rings.h"
#include "debug/rings/write_trace.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/trace/insn_log.h"
#include "machine/cpu/interpreter/interpreter_diagnostics.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/debug.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using psx::debug::run_request;

// Sends one request line through the dispatcher and parses the whole reply as a single JSON
// document. The false argument turns off parse exceptions, so malformed text comes back as a
// discarded value and is reported here together with the raw reply. Because the result is not
// const, indexing a temporary such as ask(...)["slot"] with an absent key yields null, and the
// comparison fails cleanly. A reply stored as const auto lacks that protection: operator[] on a
// const object requires the key to exist.
nlohmann::json ask(const std::string& line) {
    const std::string out = run_request(line.c_str());
    const auto j = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << out;
    return j;
}

// Reads a file byte for byte; binary mode stops newline translation, which matters because dumps
// are compared with exact strings and raw RAM. A file that cannot be opened gives an empty string,
// not an error, so a missing dump shows up as a mismatch against the expected contents.
std::string slurp(const std::filesystem::path& p) {
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
}

// Gives each test a fresh CPU context and temporary folder, and puts the process-wide rings and
// range tables back to a known start. Several tests depend on exact starting counts, such as two
// read-trace ranges and 22 write-trace ranges, so a new default range also changes the slot
// numbers they expect. Globals not reset in SetUp have to be put back by the test that changes
// them.
class ExecutionInstruments : public ::testing::Test {
  protected:
    // The machine is reset before the debug server receives the context pointer, so no command can
    // see a half-prepared CPU.
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        debug_server_set_cpu(&ctx);
        // A failed assertion here is fatal, so GoogleTest skips the test body, which would
        // otherwise index rings that have no storage. TearDown still runs.
        ASSERT_TRUE(psx::debug::server_rings_allocate());
        psx::debug::probe_traces_reset();
        // Arms the two default read ranges, which is why the first range a test adds lands in slot
        // 2.
        psx::debug::read_trace_ranges_default();
        // The reset has to come before the defaults are armed: it clears what an earlier test left
        // in the table, and arming then brings it to 22 ranges. In the other order the defaults
        // would be at risk of being wiped.
        psx::debug::write_trace_reset();
        psx::debug::write_trace_arm_defaults();
        // Relative paths in dump commands resolve below this folder, so the files a test writes
        // can be found through dir.
        psx::debug::output_folder_set(dir.path());
    }
    // Runs before the fixture's members are destroyed, so the server lets go of the pointer while
    // ctx still exists. Without it the global would point into a dead object between tests.
    void TearDown() override { debug_server_set_cpu(nullptr); }
    CPUState ctx{};
    vdz_test::TempDir dir;
};

// The Part's names, typed in its order: the table holds the built families' rows in this
// order, and nothing else.
const char* const kProtocolNames[] = {"phase_profile",
                                      "starv_ring",
                                      "data_shards",
                                      "vsync_query_hle",
                                      "warm_cd_route",
                                      "phase_hot",
                                      "gcp_ring",
                                      "idle_skip",
                                      "lockstep",
                                      "lockstep_func",
                                      "ping",
                                      "xlate",
                                      "parity_dump",
                                      "parity_ctl",
                                      "devtrace_dump",
                                      "devtrace_ctl",
                                      "latency",
                                      "vk_perf",
                                      "game_options",
                                      "stack_profile",
                                      "xprobe",
                                      "xprobe_arm",
                                      "xprobe_watch",
                                      "ce_profile",
                                      "frame",
                                      "frame_fingerprint",
                                      "record_frame",
                                      "record_frame_dump",
                                      "record_reads_dump",
                                      "get_registers",
                                      "read_ram",
                                      "dump_ram",
                                      "write_ram",
                                      "gpu_state",
                                      "geom_correction",
                                      "pgxp",
                                      "pgxp_tri_ring",
                                      "pgxp_store_ring",
                                      "pgxp_shadow",
                                      "host_profile",
                                      "host_span_ring",
                                      "frame_wall_ring",
                                      "pgxp_miss_ring",
                                      "ws_aspect_cone_site",
                                      "ws_margin",
                                      "ws_hud_mode",
                                      "ws_tag_stats",
                                      "mod_counters",
                                      "mod_cmd",
                                      "host_launch_timings",
                                      "resident_status",
                                      "netplay_status",
                                      "resident_events",
                                      "capture_mark",
                                      "present_image_ring_stats",
                                      "render_thread",
                                      "frame_gen",
                                      "present_image_ring_get",
                                      "kernel_bless",
                                      "ws_aspect",
                                      "display_aspect",
                                      "perf",
                                      "hd_uploads",
                                      "fmv_hd",
                                      "window_size",
                                      "ws_nw",
                                      "debug_key",
                                      "host_pause",
                                      "host_key",
                                      "host_button",
                                      "menu_host",
                                      "host_mouse",
                                      "scanline",
                                      "ws_backdrop_ring",
                                      "ws_ui_groups",
                                      "ws_backdrop_margin",
                                      "ws_backdrop_stretch",
                                      "ws_dbg_stretch",
                                      "ws_far_threshold",
                                      "ws_dome",
                                      "ws_dome_probe",
                                      "ws_census",
                                      "ktr6_freshfix",
                                      "mem_words",
                                      "vram_peek",
                                      "func_override",
                                      "gl_coh_ring",
                                      "gl_present_ring",
                                      "present_ring",
                                      "gpu_timeline",
                                      "nclip_stats",
                                      "frame_perf",
                                      "batch_sites",
                                      "post_aa",
                                      "post_shader",
                                      "fmv_chroma",
                                      "texture_lod",
                                      "accurate_blending",
                                      "texture_filter",
                                      "bloom",
                                      "dithering",
                                      "gl_ws_ablate",
                                      "gl_interp",
                                      "render_pass_stats",
                                      "openxr_stats",
                                      "openxr_views",
                                      "openxr_control",
                                      "openxr_input",
                                      "openxr_hands",
                                      "stereo_stats",
                                      "frame_trace",
                                      "stereo_dump",
                                      "render_pass_dump",
                                      "render_pass_refuse",
                                      "gl_wide_fast",
                                      "gl_texwin_batch",
                                      "synth_recurse",
                                      "gl_fbo_peek",
                                      "gl_vram_diff",
                                      "irq_state",
                                      "vblank_rate",
                                      "cycles_to_next_event",
                                      "timers_state",
                                      "cdrom_state",
                                      "cdrom_sector_dump",
                                      "cdrom_sector_history",
                                      "cdrom_sector_history_clear",
                                      "cdrom_command_history",
                                      "cdrom_command_history_clear",
                                      "cdrom_trace_dump",
                                      "cdrom_trace_clear",
                                      "dma_state",
                                      "dma_trace_dump",
                                      "dma_trace_clear",
                                      "dma_cdrom_history",
                                      "sio_state",
                                      "mc_status",
                                      "spu_status",
                                      "spu_voices",
                                      "spu_ram",
                                      "spu_events",
                                      "spu_events_reset",
                                      "audio_stats",
                                      "audio_wav",
                                      "audio_events",
                                      "card_buffer_dump",
                                      "sio_arm_audit",
                                      "sio_burst_stats",
                                      "pace_state",
                                      "chain_trace",
                                      "sio_trace",
                                      "sio_trace_window",
                                      "sio_pc_trace",
                                      "sio_pc_window",
                                      "sio_ctrl_reg_trace",
                                      "sio_ctrl_reg_window",
                                      "sio_ctrl_reg_clear",
                                      "restore_trace",
                                      "restore_trace_window",
                                      "restore_trace_clear",
                                      "thread_trace",
                                      "thread_trace_clear",
                                      "thread_ctx_ring",
                                      "sreg_trace_dump",
                                      "sreg_trace_find",
                                      "sreg_trace_stats",
                                      "sreg_trace_clear",
                                      "probe_trace",
                                      "probe_clear",
                                      "dirty_ram_stats",
                                      "dirty_ram_unsupported",
                                      "dirty_block_log",
                                      "dirty_flow_log",
                                      "dirty_insn_log",
                                      "dirty_insn_dump_file",
                                      "dirty_block_dump_file",
                                      "fntrace_arm",
                                      "fntrace_arm_clear",
                                      "fntrace_armed",
                                      "fntrace_clear",
                                      "fntrace_dump",
                                      "unknown_dispatch_log",
                                      "bioscall_dump",
                                      "guest_tty_dump",
                                      "bios_info",
                                      "hle_dump",
                                      "card_trace_dump",
                                      "card_txn_dump",
                                      "card_read_summary",
                                      "card_read_summary_reset",
                                      "card_data_writes",
                                      "card_data_writes_reset",
                                      "sio_irq_dump",
                                      "sio_irq_window",
                                      "evcb_snapshot",
                                      "evcb_walk_dump",
                                      "evcb_walk_stats",
                                      "imask_trace",
                                      "card_handoff",
                                      "watch",
                                      "unwatch",
                                      "wtrace_arm",
                                      "wtrace_disarm",
                                      "wtrace_disarm_all",
                                      "wtrace_reset",
                                      "wtrace_ranges",
                                      "wtrace_dump",
                                      "cdrom_timing_dump",
                                      "wtrace_stats",
                                      "wtrace_boot_dump",
                                      "wtrace_boot_summary",
                                      "wtrace_boot_stats",
                                      "wtrace_boot_reset",
                                      "wtrace_all_dump",
                                      "wtrace_all_stats",
                                      "wtrace_all_reset",
                                      "wtrace_trans_dump",
                                      "wtrace_trans_stats",
                                      "wtrace_trans_reset",
                                      "call_focus_dump",
                                      "call_focus_stats",
                                      "call_focus_reset",
                                      "wtrace_range",
                                      "wtrace_add",
                                      "wtrace_del",
                                      "wtrace_clear",
                                      "freeze_check",
                                      "d44_ring",
                                      "irqctx_ring",
                                      "irq_exc_stats",
                                      "dma_hold_stats",
                                      "dma_hold_ring",
                                      "sp_ring",
                                      "disp_ring",
                                      "cyc_watch",
                                      "cyc_watch_dump",
                                      "cyc_watch_clear",
                                      "pc_probe_arm",
                                      "pc_probe_dump",
                                      "pc_probe_clear",
                                      "mmio_dump",
                                      "mmio_clear",
                                      "capture_freeze",
                                      "rtrace_dump",
                                      "rtrace_clear",
                                      "rtrace_arm",
                                      "rtrace_ranges",
                                      "rtrace_stats",
                                      "gp1_dump",
                                      "mdec_state",
                                      "mdec_trace",
                                      "fmv_state",
                                      "mdec_trace_clear",
                                      "set_input",
                                      "press",
                                      "pad_status",
                                      "rewind_status",
                                      "overlay_status",
                                      "overlay_image",
                                      "clear_input",
                                      "input_route_clear",
                                      "input_route_append",
                                      "input_route_start",
                                      "input_route_stop",
                                      "input_route_status",
                                      "savestate",
                                      "savestate_status",
                                      "snapshot_status",
                                      "turbo",
                                      "turbo_state",
                                      "pause",
                                      "continue",
                                      "step",
                                      "run_to_frame",
                                      "dirty_break_range",
                                      "dirty_break_clear",
                                      "dirty_break_state",
                                      "history",
                                      "get_frame",
                                      "frame_range",
                                      "frame_timeseries",
                                      "first_failure",
                                      "read_frame_ram",
                                      "set_snapshot",
                                      "get_snapshots",
                                      "screenshot",
                                      "screenshot_file",
                                      "screenshot_hires",
                                      "present_shot",
                                      "present_shot_seq",
                                      "host_osd_shot",
                                      "display_ring_get",
                                      "display_ring_aux",
                                      "display_ring_stats",
                                      "dump_buffer",
                                      "wide_full",
                                      "video_info",
                                      "video_set",
                                      "display_timing",
                                      "hd_textures",
                                      "dynres",
                                      "dynres_force",
                                      "dynres_check",
                                      "screenshot_wide_hires",
                                      "wide_shot",
                                      "gpu_opcodes",
                                      "gpu_ring_stats",
                                      "gpu_frame_dump",
                                      "a0_history",
                                      "c0_history",
                                      "capture_quads",
                                      "get_quads",
                                      "gte_state",
                                      "gte_ring_dump",
                                      "gte_intpl_dump",
                                      "gte_frame_stats",
                                      "gte_latch_dump",
                                      "quit",
                                      "dispatch_stats",
                                      "segment_misses",
                                      "dispatch_check",
                                      "dispatch_tail",
                                      "card_mgr_trace",
                                      "card_mgr_clear",
                                      "fn_filter",
                                      "fn_disable",
                                      "fn_clear",
                                      "fn_stats",
                                      "fn_entry_dump",
                                      "fn_entry_tail",
                                      "fn_exit_dump",
                                      "overlay_dump",
                                      "cd_read_log",
                                      "runtime_menu",
                                      "disc_tray_log",
                                      "disc_select",
                                      "cd_reinsert",
                                      "overlay_loader_status",
                                      "overlay_candidates",
                                      "overlay_static_entries",
                                      "overlay_native_ring",
                                      "overlay_irq_suppress_on",
                                      "overlay_irq_suppress_off",
                                      "overlay_irq_ratelimit",
                                      "overlay_native_event_granularity",
                                      "event_ring_dump",
                                      "event_ring_tail",
                                      "event_ring_clear",
                                      "overlay_diff_on",
                                      "overlay_diff_off",
                                      "overlay_shadow_dump",
                                      "overlay_shadow_detail",
                                      "overlay_fp_dump",
                                      "dirty_insn_gate",
                                      "insn_freeze",
                                      "insn_freeze_status",
                                      "insn_freeze_target",
                                      "s3_smear_watch",
                                      "callret_watch",
                                      "insn_freeze_snapshot",
                                      "ra_load_watch",
                                      "overlay_native_on",
                                      "overlay_native_off",
                                      "overlay_native_block",
                                      "overlay_zad_probe",
                                      "overlay_capture_dump",
                                      "cdrom_instant_rate",
                                      "cd_overwrite",
                                      "cdrom_bursts",
                                      "cdrom_timing",
                                      "turbo_loads",
                                      "turbo_audio_sink",
                                      "load_transitions",
                                      "autocompile_status",
                                      "autocompile_run",
                                      "overlay_rescan"};

// Checks the command table against the typed list by walking both forward once. The table may
// leave names out, but it may not reorder them, repeat them or add unknown ones. A new command
// therefore needs its name inserted in the list at the matching place, and the count of 376 raised
// here and in the loop below.
TEST(CommandTableOrder, RowsFollowTheProtocolOrderWithSharedHandlersOnly) {
    ASSERT_EQ(sizeof kProtocolNames / sizeof kProtocolNames[0], 376u);
    // A set drops repeats, so an equal size proves that each typed name occurs once. The forward
    // search relies on this, since a repeated name would make its position ambiguous.
    std::set<std::string> distinct(std::begin(kProtocolNames), std::end(kProtocolNames));
    ASSERT_EQ(distinct.size(), 376u);
    size_t at = 0;
    std::set<std::string> seen;
    std::set<psx::debug::CommandHandler> handlers;
    size_t rows = 0;
    // The table ends at a row whose name is null. The index into the list is not advanced after a
    // match, so a repeated row would match the same entry again; the seen set is what catches that
    // case. A row out of order runs the index to 376 and stops the test.
    for (const psx::debug::DebugCommand* c = psx::debug::s_commands; c->name; ++c, ++rows) {
        while (at < 376 && c->name != std::string(kProtocolNames[at])) ++at;
        ASSERT_LT(at, 376u) << c->name << " is out of order or not a protocol name";
        EXPECT_TRUE(seen.insert(c->name).second) << c->name;
        handlers.insert(c->handler);
    }
    // Four handlers answer to two names each.
    EXPECT_EQ(handlers.size(), rows - 4);
    // The difference of four holds only while these second names are in the table, so their
    // presence is checked separately from the handler count.
    for (const char* pair : {"dump_ram", "wtrace_add", "wtrace_del", "wtrace_clear"}) EXPECT_TRUE(seen.count(pair));
    EXPECT_EQ(psx::debug::find_command("wtrace_arm")->handler, psx::debug::find_command("wtrace_add")->handler);
    EXPECT_EQ(psx::debug::find_command("wtrace_reset")->handler, psx::debug::find_command("wtrace_clear")->handler);
}

// Covers the two modes of the cycle watch. Without an end address it stores the cycle count seen
// at the anchor; with one it stores the cycles elapsed from anchor to end. Observations are fed in
// by hand, so no guest code has to run.
TEST_F(ExecutionInstruments, CycleWatchClampsAndRecordsRegionsOnce) {
    // The hit limit is clamped to 1..1024: 5000 becomes 1024, and the 0 in the next request
    // becomes 1.
    EXPECT_EQ(ask(R"({"cmd":"cyc_watch","id":1,"pc":"0x80010000","n":5000})")["max_hits"], 1024);
    auto j = ask(R"({"cmd":"cyc_watch","id":2,"pc":"0x80010000","n":0})");
    EXPECT_EQ(j["max_hits"], 1);
    EXPECT_EQ(j["region"], 0);
    EXPECT_EQ(j["end"], "0x00000000");
    // The anchor is reported as a physical address with the segment bits removed, so 0x80010000
    // reads 0x00010000.
    EXPECT_EQ(j["anchor_phys"], "0x00010000");
    EXPECT_EQ(ask(R"({"cmd":"cyc_watch","id":3})")["error"], "cyc_watch requires pc");

    ask(R"({"cmd":"cyc_watch","id":4,"pc":"0x80010000","end":"0x80020000","n":4})");
    psx::debug::cycle_watch_observe(0x80020000u, 100); // end before the anchor: nothing
    psx::debug::cycle_watch_observe(0x80010000u, 1000);
    // Closes the region opened at cycle 1000, giving 1250 - 1000 = 250. The repeat on the next
    // line must not add a second hit, and the earlier end at cycle 100 had no open anchor to pair
    // with.
    psx::debug::cycle_watch_observe(0x80020000u, 1250);
    psx::debug::cycle_watch_observe(0x80020000u, 1250); // the same call reported twice
    j = ask(R"({"cmd":"cyc_watch_dump","id":5})");
    EXPECT_EQ(j["region"], 1);
    EXPECT_EQ(j["hits"], 1);
    ASSERT_EQ(j["entries"].size(), 1u) << j;
    EXPECT_EQ(j["entries"][0]["cycles"], 250);
    // In region mode the recorded address is the end of the region, again in physical form.
    EXPECT_EQ(j["entries"][0]["pc"], "0x00020000");

    // Arming again without an end returns to single-address mode and restarts the hit list. The
    // second observation at cycle 7 has the same address and the same count as the first, so it is
    // dropped; 7, 7, 9 leaves the two entries 7 and 9. Two hits are below the limit of 3, so the
    // watch is still armed.
    ask(R"({"cmd":"cyc_watch","id":6,"pc":"0x80010000","n":3})");
    psx::debug::cycle_watch_observe(0x80010000u, 7);
    psx::debug::cycle_watch_observe(0x80010000u, 7);
    psx::debug::cycle_watch_observe(0x80010000u, 9);
    j = ask(R"({"cmd":"cyc_watch_dump","id":7})");
    EXPECT_EQ(j["hits"], 2);
    EXPECT_EQ(j["armed"], 1);
    EXPECT_EQ(j["entries"][1]["cycles"], 9);

    // Clearing empties the hits and disarms the watch.
    EXPECT_EQ(ask(R"({"cmd":"cyc_watch_clear","id":8})")["ok"], true);
    j = ask(R"({"cmd":"cyc_watch_dump","id":9})");
    EXPECT_EQ(j["hits"], 0);
    EXPECT_EQ(j["armed"], 0);
    EXPECT_EQ(j["max_hits"], 3); // the limit stays
    EXPECT_TRUE(j["entries"].empty());
}

// Covers the limits of the PC probe: at most sixteen addresses, at most 64 samples, and the
// built-in address list that zb_intro selects.
TEST_F(ExecutionInstruments, PcProbeArmsAtMostSixteenAndPresets) {
    std::string pcs;
    // Builds twenty addresses in decimal, 4096, 8192 and so on, which also shows that the list
    // does not need hex prefixes. The first sixteen fit and the last four are dropped without an
    // error. The first slot then reads back as 0x00001000.
    for (int i = 1; i <= 20; ++i) pcs += (i > 1 ? "," : "") + std::to_string(0x1000 * i);
    auto j = ask(R"({"cmd":"pc_probe_arm","id":1,"n":99,"pcs":")" + pcs + "\"}");
    EXPECT_EQ(j["n_pcs"], 16) << j;
    // The request asked for 99 samples; the value is capped at 64.
    EXPECT_EQ(j["sample_max"], 64);
    EXPECT_EQ(j["zb_intro"], 0);
    j = ask(R"({"cmd":"pc_probe_dump","id":2})");
    ASSERT_EQ(j["slots"].size(), 16u) << j;
    EXPECT_EQ(j["slots"][0]["pc"], "0x00001000");
    EXPECT_EQ(j["slots"][0]["last_ot_index"], "0x00000000");
    EXPECT_TRUE(j["samples"].empty());

    // A zero in the list does not count as an address, so this request selects nothing and is
    // refused, just as one with neither parameter would be.
    j = ask(R"({"cmd":"pc_probe_arm","id":3,"pcs":"0"})");
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"], "pc_probe_arm needs pcs=... and/or zb_intro=1..5");

    j = ask(R"({"cmd":"pc_probe_arm","id":4,"zb_intro":7})");
    EXPECT_EQ(j["zb_intro"], 7);
    // No pcs are given, so the nine addresses come from zb_intro alone. The count is nine and not
    // sixteen or more, so the list armed earlier does not carry over.
    EXPECT_EQ(j["n_pcs"], 9); // the intro list
    EXPECT_EQ(ask(R"({"cmd":"pc_probe_dump","id":5})")["slots"][1]["pc"], "0x00044C80");
    ask(R"({"cmd":"pc_probe_clear","id":6})");
    EXPECT_EQ(ask(R"({"cmd":"pc_probe_dump","id":7})")["armed"], 0);
}

// Checks that empty trace rings still give well-formed replies and that the read-trace table stops
// at eight ranges.
TEST_F(ExecutionInstruments, TraceRingsAnswerEmptyAndRangesStopAtEight) {
    // The huge count asks for far more than a ring can hold. With nothing recorded, the reply must
    // still be a complete object with an empty entries array.
    for (const char* cmd : {"mmio_dump", "gp1_dump", "rtrace_dump"}) {
        const auto j = ask(std::string(R"({"cmd":")") + cmd + R"(","id":1,"count":999999999,"newest":1})");
        EXPECT_EQ(j["total"], 0) << cmd;
        EXPECT_TRUE(j["entries"].empty()) << cmd;
        EXPECT_EQ(j["emitted"], 0) << cmd;
    }
    auto j = ask(R"({"cmd":"rtrace_stats","id":2})");
    // These two are the defaults from SetUp. They occupy slots 0 and 1.
    EXPECT_EQ(j["ranges"], 2);
    EXPECT_EQ(j["capacity"], 262144);
    // Each bound is required, and the error names the one that is absent.
    EXPECT_EQ(ask(R"({"cmd":"rtrace_arm","id":3,"hi":"0x10"})")["error"], "missing lo");
    EXPECT_EQ(ask(R"({"cmd":"rtrace_arm","id":3,"lo":"0x10"})")["error"], "missing hi");
    // Six identical ranges take the six slots from 2 to 7. Duplicates are not merged, so arming
    // the same range repeatedly uses up the table, and the next request, the ninth range, is
    // refused.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ask(R"({"cmd":"rtrace_arm","id":4,"lo":"0x80001000","hi":"0x80001010"})")["slot"], 2 + i);
    EXPECT_EQ(ask(R"({"cmd":"rtrace_arm","id":5,"lo":"0x1000","hi":"0x1010"})")["error"], "max ranges reached");
    // The streamed reply: one line per piece, which together form one object.
    const std::string lines = run_request(R"({"cmd":"rtrace_ranges","id":6})");
    j = nlohmann::json::parse(lines);
    EXPECT_EQ(j["count"], 8);
    // Slot 2 was armed with 0x80001000 and is stored without its segment bits.
    EXPECT_EQ(j["ranges"][2]["lo"], "0x00001000");
    EXPECT_EQ(j["ranges"][0]["lo"], "0x1F801800");
    EXPECT_GT(std::count(lines.begin(), lines.end(), '\n'), 8);
}

// A reset of a ring that was written replaces it with zeros; one never written is left alone.
TEST_F(ExecutionInstruments, ResetsZeroOnlyWrittenRings) {
    // A reference to the live store, not a copy, so both its pointer and its count follow whatever
    // the reset command does.
    psx::debug::RingStore& r = psx::debug::server_ring(psx::debug::ServerRing::CallFocus);
    // Good just for the comparison after the first reset. The second reset may put a different
    // buffer in place, so later reads go through r.data and not through this pointer.
    uint8_t* const before = r.data;
    EXPECT_EQ(ask(R"({"cmd":"call_focus_reset","id":1})")["ok"], true);
    EXPECT_EQ(r.data, before);
    // The byte and the count are set by hand to make the ring look used. The byte lies well inside
    // the buffer, so finding it zero afterwards shows that the storage was cleared and not just
    // the count.
    r.data[12345] = 0x5A;
    r.count = 1;
    EXPECT_EQ(ask(R"({"cmd":"call_focus_reset","id":2})")["ok"], true);
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.data[12345], 0);
    EXPECT_EQ(r.count, 0u);
}

// Follows the write-trace table from its defaults to full, then through removal of one slot, and
// finally to an empty range that leaves no entries. The numbers depend on each other, so the order
// of the requests matters.
TEST_F(ExecutionInstruments, WriteTraceRangeTable) {
    auto j = ask(R"({"cmd":"wtrace_ranges","id":1})");
    ASSERT_EQ(j["count"], 22);
    EXPECT_EQ(j["ranges"][0]["lo"], "0x00079EB0");
    EXPECT_EQ(j["ranges"][0]["hi"], "0x00079EC0");
    EXPECT_EQ(ask(R"({"cmd":"wtrace_stats","id":2})")["ranges"], 22);

    // The defaults fill slots 0 to 21, so the next free slot is 22. Both bounds are stored without
    // segment bits.
    j = ask(R"({"cmd":"wtrace_arm","id":3,"lo":"0x80010000","hi":"0x80010100"})");
    EXPECT_EQ(j["slot"], 22);
    EXPECT_EQ(j["lo"], "0x00010000");
    EXPECT_EQ(j["hi"], "0x00010100");
    // Brings the table to its limit: 22 defaults + 1 + 41 = 64, so the request after the loop is
    // refused. These ranges have hi below lo and are accepted all the same; each still takes a
    // slot.
    for (int i = 0; i < 41; ++i) EXPECT_EQ(ask(R"({"cmd":"wtrace_add","id":4,"lo":"0x20","hi":"0x10"})")["ok"], true);
    j = ask(R"({"cmd":"wtrace_arm","id":5,"lo":"0x20","hi":"0x30"})");
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"], "all write-trace range slots full (max 64)");
    EXPECT_EQ(ask(R"({"cmd":"wtrace_ranges","id":6})")["ranges"].size(), 64u);

    EXPECT_EQ(ask(R"({"cmd":"wtrace_disarm_all","id":7})")["ok"], true);
    // Arming the defaults does not empty the table by itself, so the disarm before it is needed to
    // start again from 22 ranges.
    psx::debug::write_trace_arm_defaults();
    EXPECT_EQ(ask(R"({"cmd":"wtrace_disarm","id":8,"slot":0})")["ok"], true);
    j = ask(R"({"cmd":"wtrace_ranges","id":9})");
    // The table stays dense. Removing slot 0 leaves 21 ranges in slots 0 to 20, and index 0 now
    // shows a different range. A slot number handed out earlier may therefore name another range
    // after a removal, so callers should list the ranges again before they disarm by number.
    EXPECT_EQ(j["count"], 21);
    EXPECT_EQ(j["ranges"][0]["lo"], "0x00079DF0");
    EXPECT_EQ(j["ranges"][0]["hi"], "0x00079E04");
    // With 21 ranges armed, 21 is one past the last valid slot. An absent slot, a negative one and
    // a non-number give the same error, so a malformed request cannot remove slot 0 by accident.
    for (const char* bad : {"", R"(,"slot":21)", R"(,"slot":-1)", R"(,"slot":"x")"})
        EXPECT_EQ(ask(std::string(R"({"cmd":"wtrace_del","id":10)") + bad + "}")["error"], "invalid slot") << bad;

    // This command replaces the table instead of adding to it. Equal bounds describe an empty
    // range: they are echoed back, but the table ends up with no ranges at all.
    j = ask(R"({"cmd":"wtrace_range","id":11,"lo":"0x1000","hi":"0x1000"})");
    EXPECT_EQ(j["lo"], "0x00001000");
    EXPECT_EQ(j["hi"], "0x00001000");
    EXPECT_EQ(ask(R"({"cmd":"wtrace_ranges","id":12})")["count"], 0);
    EXPECT_EQ(ask(R"({"cmd":"wtrace_range","id":13,"hi":"0x1000"})")["error"], "missing lo");

    // A bound that is not given takes the widest value, so the upper limit becomes 0xFFFFFFFF. The
    // reply echoes the filter even when nothing is emitted.
    j = ask(R"({"cmd":"wtrace_dump","id":14,"pc_lo":"0x100"})");
    EXPECT_EQ(j["pc_lo"], "0x00000100");
    EXPECT_EQ(j["pc_hi"], "0xFFFFFFFF");
    EXPECT_EQ(j["emitted"], 0);
}

// A refused environment value leaves no environment ranges, yet one range stays in force, so boot
// tracing does not end up with an empty table. The text has quotes inside it to prove that the
// reply escapes them; unescaped, they would break the JSON.
TEST_F(ExecutionInstruments, BootStatsShowARefusedEnvironmentValue) {
    psx::debug::write_trace_refuse_boot_ranges("bad \"range\" text");
    const auto j = ask(R"({"cmd":"wtrace_boot_stats","id":1})");
    EXPECT_EQ(j["env_ranges"], 0);
    EXPECT_EQ(j["ranges"], 1);
    EXPECT_EQ(j["env_error"], "bad \"range\" text");
    // The same error text is reported by the transition statistics too.
    EXPECT_EQ(ask(R"({"cmd":"wtrace_trans_stats","id":2})")["env_error"], "bad \"range\" text");
}

// Watchpoints differ from the trace ranges: addresses are compared and echoed exactly as given,
// with the segment bits kept.
TEST_F(ExecutionInstruments, WatchpointsFillEightSlotsAndMatchExactly) {
    // The same address takes a new slot on each request, so eight duplicates fill the table. The
    // test needs all eight slots to be free at the start.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ask(R"({"cmd":"watch","id":1,"addr":"0x80010000"})")["slot"], i);
    auto j = ask(R"({"cmd":"watch","id":2,"addr":"0x80010004"})");
    EXPECT_EQ(j["error"], "all watchpoint slots full (max 8)");
    // 0x00010000 and 0x80010000 name the same RAM, but the lookup does not mask them, so this
    // alias is not found.
    EXPECT_EQ(ask(R"({"cmd":"unwatch","id":3,"addr":"0x00010000"})")["error"], "watchpoint not found");
    EXPECT_EQ(ask(R"({"cmd":"unwatch","id":4,"addr":"0x80010000"})")["ok"], true);
    j = ask(R"({"cmd":"watch","id":5,"addr":"0x80010000"})");
    // The slot freed by the unwatch is taken first when a new watchpoint is set.
    EXPECT_EQ(j["slot"], 0);
    EXPECT_EQ(j["addr"], "0x80010000");
    EXPECT_EQ(ask(R"({"cmd":"watch","id":6})")["error"], "missing addr");
}

// Covers the file dumps of the interpreter logs: the default name, the paths that are refused, and
// how a record in the file differs from one in the reply.
TEST_F(ExecutionInstruments, InstructionLogDumpFileStaysInTheOutputFolder) {
    // A sequence of zero marks the log as empty, whatever record the storage still holds. The dump
    // is then an empty array and not an absent file.
    g_dirty_ram_insn_log_seq = 0;
    auto j = ask(R"({"cmd":"dirty_insn_dump_file","id":1})");
    EXPECT_EQ(j["entries"], 0) << j;
    EXPECT_EQ(slurp(dir / "dirty_insn_log.json"), "[]\n");
    // One path climbs out of the folder and the other is absolute; both must be refused.
    for (const char* path : {"../x.json", "/tmp/x.json"})
        EXPECT_EQ(ask(std::string(R"({"cmd":"dirty_block_dump_file","id":2,"path":")") + path + "\"}")["error"],
                  "path outside the debug output folder")
            << path;
    // A backslash in the name reaches the reply as valid JSON.
    j = ask(R"({"cmd":"dirty_block_dump_file","id":3,"path":"a\b.json"})");
    // The request holds one backslash, which is taken literally and not as the JSON escape for
    // backspace. On a POSIX system it is an ordinary file name character, so the dump is a single
    // file directly in the folder.
    EXPECT_EQ(j["file"], "a\\b.json");
    EXPECT_EQ(slurp(dir / "a\\b.json"), "[]\n");

    g_dirty_ram_insn_log = PsxInsnLogRecord{};
    g_dirty_ram_insn_log.pc = 0x80031000u;
    // Equal values before and after make this an instruction that changed no register, which is
    // the case changed_only has to filter out.
    g_dirty_ram_insn_log.before_s0 = g_dirty_ram_insn_log.after_s0 = 7;
    // The sequence claims three logged instructions, but the storage is a single record, so both
    // the unfiltered reply and the file contain one entry.
    g_dirty_ram_insn_log_seq = 3;
    EXPECT_EQ(ask(R"({"cmd":"dirty_insn_log","id":4,"changed_only":1})")["emitted"], 0);
    j = ask(R"({"cmd":"dirty_insn_log","id":5})");
    EXPECT_EQ(j["emitted"], 1);
    EXPECT_EQ(j["entries"][0]["pc"], "0x80031000");
    j = ask(R"({"cmd":"dirty_insn_dump_file","id":6,"path":"sub/log.json"})");
    EXPECT_EQ(j["entries"], 1);
    // The folder named in the path did not exist before; the dump creates it. If the file were
    // missing, parsing the empty text would throw and fail the test.
    const auto file = nlohmann::json::parse(slurp(dir / "sub" / "log.json"));
    ASSERT_EQ(file.size(), 1u);
    EXPECT_FALSE(file[0].contains("k0")); // the file's record is the shorter one
    // The sequence is a global that later tests share, so it goes back to the empty state.
    g_dirty_ram_insn_log_seq = 0;
    EXPECT_EQ(ask(R"({"cmd":"dirty_block_log","id":7})")["total"], 0);
}

// Covers arming up to 32 targets and the two ways of reading the trace back: a sequence window,
// oldest first, and the plain tail, newest first.
TEST_F(ExecutionInstruments, FunctionTraceArmingAndWindows) {
    // Target 0 takes up no slot: the first real target in the loop still reports one armed.
    ask(R"({"cmd":"fntrace_arm","id":1,"target":0})");
    // Sends one target more than fits. The count climbs from 1 to 32 and then stays at 32 for the
    // last request. The targets are sent in decimal, from 2147549184 upward, so they exceed the
    // signed 32-bit range and have to be read as unsigned.
    for (uint32_t i = 0; i < 33; ++i) {
        const auto j = ask(R"({"cmd":"fntrace_arm","id":2,"target":)" + std::to_string(0x80010000u + 16 * i) + "}");
        EXPECT_EQ(j["armed"], i < 32 ? i + 1 : 32);
    }
    EXPECT_EQ(ask(R"({"cmd":"fntrace_armed","id":3})")["targets"].size(), 32u);
    EXPECT_EQ(ask(R"({"cmd":"fntrace_arm","id":4})")["error"], "missing target");

    // Drops the recorded entries so that sequence numbers start from zero.
    ask(R"({"cmd":"fntrace_clear","id":5})");
    g_insn_log_frozen = 0;
    // The remainder keeps each address among the 32 armed targets. Register 4 is a0 in the MIPS
    // convention, and it carries the loop index, so an entry's a0 equals its sequence number and
    // can be checked against it.
    for (uint32_t i = 0; i < 100; ++i) {
        ctx.gpr[4] = i;
        fntrace_record(&ctx, 0x80010000u + 16 * (i % 32));
    }
    // The window includes its lower bound and excludes its upper one: 10 to 20 gives the ten
    // entries 10 to 19, and the last has a0 = 0x13, which is 19.
    auto j = ask(R"({"cmd":"fntrace_dump","id":6,"seq_lo":"10","seq_hi":"20"})");
    EXPECT_EQ(j["total"], 100);
    EXPECT_EQ(j["seq_lo"], 10);
    EXPECT_EQ(j["seq_hi"], 20);
    ASSERT_EQ(j["entries"].size(), 10u) << j;
    EXPECT_EQ(j["entries"][0]["seq"], 10);
    EXPECT_EQ(j["entries"][9]["a0"], "0x00000013");
    j = ask(R"({"cmd":"fntrace_dump","id":7,"seq_hi":"500","count":3})");
    // An upper bound beyond the last record is cut back to the total of 100, and count then limits
    // the entries to three.
    EXPECT_EQ(j["seq_hi"], 100);
    EXPECT_EQ(j["entries"].size(), 3u);
    j = ask(R"({"cmd":"fntrace_dump","id":8,"count":2})");
    EXPECT_EQ(j["entries"][0]["seq"], 99); // newest first
    EXPECT_EQ(j["seq_lo"], 0);
    ask(R"({"cmd":"fntrace_arm_clear","id":9})");
    EXPECT_EQ(ask(R"({"cmd":"fntrace_armed","id":10})")["count"], 0);
}

// Asking for the summary must not use it up: two requests in a row return the same one, whether or
// not the entry list is wanted.
TEST_F(ExecutionInstruments, UnknownDispatchSummaryRepeats) {
    // The sequence runs on across the whole process, so expected numbers are taken relative to
    // this value.
    const uint64_t before = psx_unknown_dispatch_seq();
    // Thirty records are spread over three addresses, ten for each.
    for (int i = 0; i < 30; ++i)
        psx_unknown_dispatch_record(0x80050000u + 4 * (i % 3), 0x50000u + 4 * (i % 3), 0, 0, 0);
    const auto first = ask(R"({"cmd":"unknown_dispatch_log","id":1,"tail":0})");
    const auto second = ask(R"({"cmd":"unknown_dispatch_log","id":1})");
    ASSERT_FALSE(first["summary"].empty()) << first;
    EXPECT_EQ(first["summary"], second["summary"]);
    const auto tail = ask(R"({"cmd":"unknown_dispatch_log","id":2,"tail":4})");
    ASSERT_EQ(tail["entries"].size(), 4u);
    // The tail is listed oldest first. The first record got the number before, so the thirtieth,
    // in last place, has before + 29.
    EXPECT_EQ(tail["entries"][3]["seq"], before + 29);
}

// Checks how the run-time loader's switches clamp, mask and report their values. Most of this
// state is global, so what one request sets stays in force for the next.
TEST_F(ExecutionInstruments, LoaderSwitches) {
    // With clear and addr in one request, the list is emptied first and the address added
    // afterwards; the reverse order would give a count of 0.
    auto j = ask(R"({"cmd":"overlay_native_block","id":1,"clear":1,"addr":"0x80012340"})");
    EXPECT_EQ(j["count"], 1);
    EXPECT_EQ(j["hits"], 0);
    EXPECT_EQ(j["blocked"][0], "0x00012340");
    // Together with the address already blocked this makes 71 distinct requests, but the list
    // stops at 64. The extra ones do not change the count.
    for (int i = 0; i < 70; ++i)
        j = ask(R"({"cmd":"overlay_native_block","id":2,"addr":")" + std::to_string(0x20000 + 4 * i) + "\"}");
    EXPECT_EQ(j["count"], 64);
    // Empties the list again so that no blocked address outlives this test.
    ask(R"({"cmd":"overlay_native_block","id":3,"clear":1})");

    // The rate limit has a minimum of 1, so a request for 0 is raised.
    EXPECT_EQ(ask(R"({"cmd":"overlay_irq_ratelimit","id":4,"n":0})")["ratelimit"], 1);
    EXPECT_EQ(ask(R"({"cmd":"overlay_irq_ratelimit","id":5,"n":6})")["ratelimit"], 6);
    EXPECT_EQ(ask(R"({"cmd":"overlay_irq_suppress_off","id":6})")["irq_suppress"], 0);

    EXPECT_EQ(ask(R"({"cmd":"overlay_native_event_granularity","id":7,"mode":"conservative"})")["event_granularity"],
              "conservative");
    // The mode is compared with regard to case. A spelling that does not match selects normal
    // instead of giving an error, so a typing mistake also switches the conservative mode off.
    EXPECT_EQ(ask(R"({"cmd":"overlay_native_event_granularity","id":8,"mode":"Conservative"})")["event_granularity"],
              "normal");
    // The reply and the global flag must agree, since the flag was set by the request before and
    // has to be cleared again by this one.
    EXPECT_EQ(g_event_step_conservative, 0);
    EXPECT_EQ(ask(R"({"cmd":"overlay_native_event_granularity","id":9})")["error"],
              "missing mode (conservative|normal)");
    EXPECT_EQ(ask(R"({"cmd":"overlay_static_entries","id":10})")["error"],
              "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
    j = ask(R"({"cmd":"overlay_zad_probe","id":11,"addr":"0x80030000"})");
    EXPECT_EQ(j["probe_pc"], "0x00030000");
    EXPECT_EQ(j["ci"], -2);
    EXPECT_EQ(j["outcome"], -1);
}

// Pages 152..154 and 160 changed: two files named after the CRC-32 of their bytes.
TEST_F(ExecutionInstruments, OverlayDumpWritesChangedRuns) {
    // One bit stands for one page of 4096 bytes: page p is bit p & 31 of word p >> 5. Page 152 is
    // bit 24 of word 4 and starts at 152 * 4096 = 0x98000; page 160 is bit 0 of word 5 and starts
    // at 0xA0000.
    uint32_t words[PSX_PAGE_BITMAP_WORDS] = {};
    for (uint32_t p : {152u, 153u, 154u, 160u}) words[p >> 5] |= 1u << (p & 31);
    dirty_ram_set_bitmap_words(words, dirty_ram_get_bitmap_word_count());
    // Multiplying by 7 alone would repeat every 256 bytes. The added a >> 9 shifts the pattern
    // every 512 bytes, so the pages differ, and a dump taken from a wrong page would have a
    // different checksum and contents. The unchanged pages 155 to 159 are filled too, although
    // they must not appear in a dump.
    for (uint32_t a = 0x98000; a < 0xA1000; ++a) g_psx_ram[a] = static_cast<uint8_t>(a * 7 + (a >> 9));
    auto j = ask(R"({"cmd":"overlay_dump","id":1})");
    ASSERT_EQ(j["regions"].size(), 2u) << j;
    // Three adjacent pages merge into one region of 3 * 4096 = 12288 bytes, and the page that
    // stands alone makes the second.
    const struct { uint32_t addr, size; } want[] = {{0x98000, 12288}, {0xA0000, 4096}};
    for (int i = 0; i < 2; ++i) {
        const auto& r = j["regions"][i];
        // The checksum is computed independently here, so both the file name and the bytes behind
        // it are verified. The name is eight upper-case hex digits with leading zeros.
        const uint32_t crc = static_cast<uint32_t>(::crc32(0, g_psx_ram + want[i].addr, want[i].size));
        char name[16];
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        EXPECT_EQ(r["size"], want[i].size);
        EXPECT_EQ(r["file"], name);
        EXPECT_EQ(slurp(dir / "overlays" / name),
                  std::string(reinterpret_cast<const char*>(g_psx_ram + want[i].addr), want[i].size));
    }
    // The lower bound leaves out the run at 0x98000 and keeps the one that starts exactly at
    // 0xA0000. The nested folder is created on demand.
    EXPECT_EQ(ask(R"({"cmd":"overlay_dump","id":2,"lo":"0xA0000","dir":"a/b"})")["regions"].size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    // Here lo is not reduced to a physical address. Reduced to 0x10000 it would have let both
    // regions through; taken as written it lies above them, and the list is empty.
    EXPECT_TRUE(ask(R"({"cmd":"overlay_dump","id":3,"lo":"0x80010000"})")["regions"].empty());
    EXPECT_EQ(ask(R"({"cmd":"overlay_dump","id":4,"dir":"../x"})")["error"], "path outside the debug output folder");
    EXPECT_EQ(ask(R"({"cmd":"event_ring_dump","id":5,"path":"/tmp/e.json"})")["error"],
              "path outside the debug output folder");
    EXPECT_EQ(ask(R"({"cmd":"overlay_fp_dump","id":6,"path":"../fp.json"})")["error"],
              "path outside the debug output folder");
    const auto ev = ask(R"({"cmd":"event_ring_dump","id":7,"path":"ev/e.json"})");
    EXPECT_EQ(ev["file"], "ev/e.json");
    // The number of events depends on what ran before, so the file is compared with the count in
    // the reply and not with a fixed number.
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "ev" / "e.json")).size(), ev["entries"].get<size_t>());
    // The bitmap is shared by the process; clearing it keeps these pages from appearing as changed
    // in later tests.
    std::memset(words, 0, sizeof words);
    dirty_ram_set_bitmap_words(words, dirty_ram_get_bitmap_word_count());
}

// Shows what each guest watch does with a parameter that is left out: keep the old value, stay
// disarmed, or refuse the request.
TEST_F(ExecutionInstruments, GuestWatchesKeepWhatIsNotGiven) {
    ask(R"({"cmd":"insn_freeze","id":1,"addr":"0x80040000","nth":2})");
    // Pretends that five hits have already been counted. The next request gives nth alone, so the
    // address is kept, but the count starts again from zero; otherwise the new nth would be
    // measured against old hits.
    g_insn_freeze_count = 5;
    auto j = ask(R"({"cmd":"insn_freeze","id":2,"nth":3})");
    EXPECT_EQ(j["freeze_addr"], "0x00040000");
    EXPECT_EQ(j["nth"], 3);
    EXPECT_EQ(ask(R"({"cmd":"insn_freeze_status","id":3})")["count"], 0);

    // A lower bound without an upper one is accepted here but leaves the watch disarmed, whereas
    // callret_watch below refuses the same combination.
    j = ask(R"({"cmd":"s3_smear_watch","id":4,"lo":"0x80010000"})");
    EXPECT_EQ(j["armed"], false);
    EXPECT_EQ(j["hi"], "0x00000000");

    j = ask(R"({"cmd":"callret_watch","id":5,"lo":"0x80010000","hi":"0x80020000"})");
    EXPECT_EQ(j["armed"], true);
    j = ask(R"({"cmd":"callret_watch","id":6,"lo":"0x80030000"})");
    // The refused request must leave the running window alone: the reply still reports it as
    // armed, and the lower bound is still the earlier 0x80010000 and not 0x80030000.
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["error"], "lo without hi");
    EXPECT_EQ(j["armed"], true);
    EXPECT_EQ(g_callret_lo, 0x80010000u);
    j = ask(R"({"cmd":"callret_watch","id":7,"lo":"0x5000","hi":"0x5000"})");
    // An empty window is accepted and not treated as an error, so a caller has to read the note to
    // learn that nothing is being recorded.
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["note"], "empty window (hi <= lo) - NOT recording");
    j = ask(R"({"cmd":"callret_watch","id":8,"disarm":true})");
    EXPECT_EQ(j["armed"], false);
    // Disarming also zeroes the bounds, so no old window is left behind in the globals.
    EXPECT_EQ(g_callret_hi, 0u);
    j = ask(R"({"cmd":"callret_watch","id":9})");
    EXPECT_EQ(j["total"], 0);
    EXPECT_TRUE(j["entries"].empty());

    j = ask(R"({"cmd":"insn_freeze_snapshot","id":10})");
    // No freeze has fired, so the snapshot is marked invalid. All 32 registers are still listed,
    // which means a reader must check valid before trusting the zeros.
    EXPECT_EQ(j["valid"], 0);
    EXPECT_EQ(j["regs"].size(), 32u);
    EXPECT_EQ(j["regs"]["ra"], "0x00000000");
    // The value is echoed in full: it is not cut down to a physical address as the freeze address
    // above is.
    EXPECT_EQ(ask(R"({"cmd":"ra_load_watch","id":11,"value":"0x80012345"})")["watch"], "0x80012345");
}

// Ring contents here can depend on what ran earlier in the process, so most checks are about the
// shape of a reply or are relative to a starting sequence number.
TEST_F(ExecutionInstruments, InterpreterAndCallRingsAnswerTheirShapes) {
    auto j = ask(R"({"cmd":"dirty_ram_stats","id":1,"skip":1000000000})");
    // One bit for each 4096-byte page and 32 bits to a word: 2 MB of RAM would be 512 pages and so
    // 16 words. The three bitmaps must have the same length to be compared page by page.
    const size_t words = g_psx_ram_size / 4096 / 32;
    EXPECT_EQ(j["dirty_bitmap_words"].size(), words) << j;
    EXPECT_EQ(j["text_modified_bitmap_words"].size(), words);
    EXPECT_EQ(j["text_diverged_bitmap_words"].size(), words);
    EXPECT_TRUE(j["per_pc"].empty());
    // The skip value exceeds the number of rows, so all matching rows are skipped. The reply
    // counts the rows really passed over and not the billion that was asked for.
    EXPECT_EQ(j["per_pc_skipped"], j["per_pc_matching"]);
    EXPECT_EQ(j["per_pc_emitted"], 0);
    EXPECT_EQ(ask(R"({"cmd":"dirty_ram_unsupported","id":2})")["ok"], true);

    const uint64_t before = crash_trace_bioscall_seq_get();
    // Odd steps record call 0x3D and even steps call 0x17, five of each, with the step number as
    // an argument.
    for (uint32_t i = 0; i < 10; ++i) psx_bioscall_record(0xB0, i % 2 ? 0x3D : 0x17, 0, i, 0, 0, 0, 0);
    j = ask(R"({"cmd":"bioscall_dump","id":3,"tail":5,"index":61})");
    // The tail is cut first and the index filter applied afterwards, so five records are examined
    // and three come back. Filtering first would have returned all five calls of index 61, which
    // is 0x3D.
    EXPECT_EQ(j["tail"], 5);
    ASSERT_EQ(j["entries"].size(), 3u) << j; // of the last five (5..9), the odd ones are call 0x3D
    EXPECT_EQ(j["entries"][2]["seq"], before + 9);
    j = ask(R"({"cmd":"bioscall_dump","id":4,"table":"0xB0","index":23})");
    ASSERT_EQ(j["counts"].size(), 1u) << j;
    // Index 23 is 0x17, recorded five times above. The count is at least five and not exactly
    // five, because calls from earlier in the process are included.
    EXPECT_GE(j["counts"][0]["count"].get<uint64_t>(), 5u);

    j = ask(R"({"cmd":"cdrom_timing_dump","id":5,"tail":0,"lba_lo":100,"lba_hi":100})");
    EXPECT_TRUE(j["entries"].is_array());
    j = ask(R"({"cmd":"autocompile_status","id":6})");
    EXPECT_TRUE(j["autocapture"].contains("wedged")) << j;
    EXPECT_TRUE(j.contains("compile"));
    j = ask(R"({"cmd":"overlay_loader_status","id":7})");
    EXPECT_TRUE(j.contains("image_warm_pending")) << j;
    EXPECT_EQ(j["unregistered_funcs"], 0);
}

} // namespace
