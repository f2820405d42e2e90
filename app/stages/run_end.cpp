/*
 * Runs the guest and carries the process through to its exit status. run_and_end first holds a
 * netplay match until its peers are in, then runs the scheduler, and looks at the lobby return on
 * both sides of that run. A kept lobby gets a teardown of the match alone; any other return writes
 * the exit trace, shuts the runtime down and closes the presentation. Soft exits reach the same
 * shutdown_runtime through callbacks that install_runtime_shutdown hands out, so a static flag
 * there turns repeated calls into no-ops.
 */
#include "app/stages/run_end.h"

#include <cinttypes>

#include "app/session_switches.h"
#include "codegen/capture/background_stop.h"
#include "codegen/capture/overlay_capture.h"
#include "debug/reports/crash_trace.h"
#include "debug/server/debug_server.h"
#include "debug/reports/last_run_report.h"
#include "debug/server/planned_exit.h"
#include "app/stages/start_refusal.h"
#include "frontend/present/present_paths.h"
#include "frontend/present/present_records.h"
#include "devices/memcard/memcard.h"
#include "frontend/audio/audio_output.h"
#include "frontend/session/host_exit.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform.h"
#include "frontend/present/present_cadence.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/precise_slice.h"
#include "machine/kernel/scheduler.h"
#include "machine/seams/netplay.h"
#include "modrt/plan/mod_runtime.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"
#include "savestate/replay/disc_digest_cache.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_identity.h"
#include "savestate/slots/savestate_setup.h"
#include "startup/session_values.h"

namespace psx::app {

namespace {

constexpr uint64_t kTailEntries = 128;
// Keeps the low 22 bits of a sequence number, so a ring handed to write_exit_trace must hold
// 0x400000 entries; number 0x400005 is found in slot 5.
constexpr uint64_t kRingMask = 0x3FFFFF;
constexpr int kStackWords = 40;
constexpr const char* kExitTraceFile = "psx_zad_exit_trace.json";

PresentationTeardown s_presentation;

// normal_end calls shutdown_runtime right after this, which shuts the replay session down once
// more, so replay_session_shutdown has to bear a second call.
void end_replays() {
    replay_session_shutdown();
    replay_overlay_unpin_if_idle();
    replay_digest_thread_join();
    disc_digest_cache_cancel(0);
}

// Takes back the pacing that admit_netplay_match switched on, and does nothing for a run that
// never had it. Both functions change the flag before they apply the cadence again.
void leave_lockstep() {
    auto& session = psx::startup::session_values();
    if (!session.netplay_pacing) return;
    session.netplay_pacing = false;
    psx::frontend::apply_present_cadence();
}

// E1. False when the match went back to its lobby while it waited.
bool admit_netplay_match() {
    if (!psx_netplay_active()) return true;
    psx::platform::Event event;
    while (psx::platform::poll_event(&event)) {
        // A quit pressed while the peers gather must not end the match before it starts.
    }
    std::printf("vavadadiz: netplay waiting for peer START + tick-0 admit\u2026\n");
    std::fflush(stdout);
    netplay_barrier_admit(-1);
    // Tested before pacing is switched on, so a match that goes back to its lobby here has no
    // lockstep to undo.
    if (psx_return_to_lobby_requested()) return false;
    psx::startup::session_values().netplay_pacing = true;
    psx::frontend::apply_present_cadence();
    if (g_idle_skip_enabled) {
        g_idle_skip_enabled = 0;
        std::printf("vavadadiz: netplay \u2014 idle_skip forced off\n");
    }
    std::printf("vavadadiz: netplay lockstep armed (sim_tick=%u, vsync off)\n", psx_netplay_sim_tick());
    std::fflush(stdout);
    return true;
}

// The name is relative, so the trace lands in the working folder and replaces the one from an
// earlier run.
void write_exit_trace_file(const CPUState& cpu) {
    std::FILE* out = std::fopen(kExitTraceFile, "wb");
    if (!out) return; // a read-only working folder loses the trace, not the run's end
    write_exit_trace(out, cpu, g_fntrace_seq, fntrace_ring());
    std::fclose(out);
}

// E3. The guest's own code ran out: a BIOS with nothing to boot, a game that jumped to
// nowhere. No player asked for that, so the run does not end as a success: the endings
// the player asks for (window closed, SIGINT/SIGTERM, the menu's quit) leave through
// host_exit with status 0.
constexpr int kGuestStoppedStatus = 1;

// The trace comes first, while the runtime is still up, because its stack words are read through
// the context's own callback. The windows go after the runtime and before the platform layer that
// carries them.
int normal_end(const CPUState& cpu) {
    write_exit_trace_file(cpu);
    // An unset switch counts as false, and the run goes on to its ordinary end.
    if (kSessionSwitches.exit_halt.get().value_or(false))
        psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit \u2014 inspect live)");
    std::printf("vavadadiz runtime: execution completed, PC=0x%08X\n", cpu.pc);
    PsxSliceProbe probe{};
    psx_slice_probe(&probe);
    std::printf(
        "vavadadiz runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu "
        "exit_pc=0x%08X reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
        static_cast<unsigned long long>(g_slice_fired), static_cast<unsigned long long>(g_slice_irq_taken),
        static_cast<unsigned long long>(g_dirty_ram_insns_run), probe.exit_pc, probe.exit_reason, probe.exit_iterations,
        unsigned{probe.exit_dispatchable}, unsigned{probe.exit_dirty}, unsigned{probe.exit_in_text},
        unsigned{probe.exit_wanted});
    // Flushed before the message on stderr, so the two streams keep their order when they share
    // one terminal or log.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "vavadadiz: the game stopped by itself at PC=0x%08X (nothing left to run); the run did not end as "
                 "asked\n",
                 cpu.pc);
    psx_crash_trace_set_exit_origin("guest_stopped");
    end_replays();
    shutdown_runtime();
    if (s_presentation.shutdown) s_presentation.shutdown();
    psx::platform::quit_all();
    return kGuestStoppedStatus;
}

// Ends one match but leaves the code captures and the debug server alone, which shutdown_runtime
// would also stop. The return request is cleared last; from then on lobby_return_kept no longer
// sees it.
void teardown_game_session_keep_lobby() {
    leave_lockstep();
    psx_netplay_shutdown();
    netplay_overlay_unpin();
    psx_rewind_shutdown();
    memcard_flush_all();
    psx::frontend::audio_output_stop();
    psx::frontend::close_player(psx::frontend::g_player);
    if (s_presentation.teardown_keep_lobby) s_presentation.teardown_keep_lobby();
    psx_lobby_set_ready();
    psx_lobby_clear_launch_pending();
    psx_clear_return_to_lobby();
}

// E4.
int keep_lobby_end() {
    end_replays();
    teardown_game_session_keep_lobby();
    mod_runtime_end_netplay();
    psx_lobby_disconnect();
    psx::platform::quit_all();
    return 0;
}

// Both halves are needed: a return request in a session without keep_lobby takes the normal end.
bool lobby_return_kept() { return psx_return_to_lobby_requested() && psx::startup::session_values().keep_lobby; }

// host_exit has shutdown_runtime installed as well; the call here has already set its flag, so
// another one returns at once.
void end_process_after_soft_exit(const char* origin) {
    shutdown_runtime();
    psx::frontend::host_exit(origin, 0);
}

} // namespace

void set_presentation_teardown(const PresentationTeardown& teardown) { s_presentation = teardown; }

void write_exit_trace(std::FILE* out, const CPUState& cpu, uint64_t seq, const PsxFntraceEntry* ring) {
    std::fprintf(out,
                 "{\n  \"final_pc\": \"0x%08X\",\n  \"final_ra\": \"0x%08X\",\n  \"final_sp\": \"0x%08X\",\n"
                 "  \"fntrace_seq\": %llu,\n  \"tail\": [\n",
                 cpu.pc, cpu.gpr[31], cpu.gpr[29], static_cast<unsigned long long>(seq));
    // seq is the number the next entry would get. With seq 5 the tail holds entries 0 to 4; with
    // seq 1000 it holds 872 to 999. A null ring gives an empty tail and still valid JSON.
    const uint64_t count = ring ? (seq < kTailEntries ? seq : kTailEntries) : 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t n = seq - count + i;
        const PsxFntraceEntry& e = ring[n & kRingMask];
        std::fprintf(out,
                     "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                     "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
                     static_cast<unsigned long long>(n), e.frame, e.pc, e.ra, e.sp, e.a0, e.a1,
                     i + 1 < count ? "," : "");
    }
    std::fputs("  ],\n  \"stack\": [\n", out);
    // Rounds the stack pointer down to a word and starts 16 words below it. For sp 0x801FFF03 the
    // dump runs from 0x801FFEC0 to 0x801FFF5C.
    const uint32_t base = (cpu.gpr[29] & ~3u) - 64u;
    for (int i = 0; i < kStackWords; ++i) {
        const uint32_t addr = base + 4u * static_cast<uint32_t>(i);
        // Without a read callback the words are written as 0, so the dump keeps its 40 entries.
        const uint32_t value = cpu.read_word ? cpu.read_word(addr) : 0;
        std::fprintf(out, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", addr, value,
                     i + 1 < kStackWords ? "," : "");
    }
    std::fputs("  ]\n}\n", out);
}

void shutdown_runtime() {
    static bool done = false; // the soft exit may come after the normal end began
    if (done) return;
    // Set before the work starts, so a call made from inside one of the steps below returns at
    // once instead of starting over.
    done = true;
    replay_session_shutdown();
    host_osd_set_rec(0);
    psx::frontend::psx_local_mouse_reset();
    psx_netplay_shutdown();
    netplay_overlay_unpin();
    psx_rewind_shutdown();
    memcard_flush_all();
    // Background code generation stops before the captures are written out, so the JSON is not
    // written while that work still runs.
    codegen_background_stop();
    overlay_capture_write_json();
    psx::frontend::audio_output_stop();
    psx::frontend::close_player(psx::frontend::g_player);
    debug_server_shutdown();
}

void register_run_report_sources(const char* build) {
    psx::debug::RunReportSources sources;
    sources.start_refusal_json = psx_start_refusal_json;
    sources.launcher_status_json = psx_start_launcher_status_json;
    sources.stack_profile_json = stack_profile_json;
    // The two counters are handed over by address, so the report can read their values when it is
    // made rather than those of start-up.
    sources.present_slow_count = &g_present_slow_count;
    sources.present_vsync_disabled = &g_present_vsync_disabled;
    sources.build = build;
    psx::debug::set_run_report_sources(sources);
}

void install_runtime_shutdown() {
    psx::frontend::host_exit_set_runtime_shutdown(shutdown_runtime);
    // The debug server's quit leaves the way every planned end does.
    psx::debug::set_planned_exit(psx::frontend::host_exit);
    netplay_set_process_end(end_process_after_soft_exit);
    netplay_set_presentation_reset([] { psx::frontend::apply_present_cadence(); });
}

int run_and_end(CPUState& cpu) {
    // A match that leaves from the barrier takes the keep-lobby end whatever keep_lobby says; the
    // two tests below do ask for that setting.
    if (!admit_netplay_match()) return keep_lobby_end();
    // A return already requested skips the guest entirely. The same test follows again because the
    // request can also arrive during the run.
    if (!lobby_return_kept()) psx_scheduler_run(&cpu);
    if (lobby_return_kept()) return keep_lobby_end();
    return normal_end(cpu);
}

} // namespace psx::app
