/*
 * Takes the guest CPU from a zeroed context to the point where it can run. prepare_guest_boot
 * settles the BIOS boot plan, stops if the kernel table does not fit, sets the reset PC and
 * status, then configures save states, binds the context and arms the traces. Several subsystems
 * keep pointers into the CPUState after binding, so it has to stay at its address. The wish,
 * load-slot and disc-scope helpers work on their arguments alone, which keeps their rules apart
 * from the session state.
 */
#include "app/stages/guest_boot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/settings/game_config_apply.h"
#include "app/settings/runtime_paths.h"
#include "app/session_switches.h"
#include "app/stages/start_refusal.h"
#include "codegen/bios/bios_registry.h"
#include "app/stages/startup_options.h"
#include "debug/server/debug_server.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/parity_trace.h"
#include "devices/cdrom/cdrom.h"
#include "devices/seams/savestate.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/frame/readiness_receipt.h"
#include "frontend/video/live_video.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/seams/netplay.h"
#include "netplay/netplay_match.h"
#include "netplay/netplay_session.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/slots/savestate_setup.h"
#include "startup/session_values.h"

namespace psx::app {

namespace {

constexpr uint32_t kResetVector = 0xBFC00000u;
// This is bit 22 (BEV) of the status register; with the other bits clear, interrupts start
// disabled.
constexpr uint32_t kBootStatus = 0x00400000u; // boot exception vectors
constexpr int kLastSlot = 11;

// A missing id and an empty one both come back as null, so callers need a single test.
const char* image_name() {
    return psx_bios_image.image_id && *psx_bios_image.image_id ? psx_bios_image.image_id : nullptr;
}

bool open_bios_active() {
    const char* name = image_name();
    return name && std::strcmp(name, "OpenBIOS") == 0;
}

// B1.
void build_context(CPUState& cpu) {
    // Has to come before the PC and status are set in prepare_guest_boot, since it would wipe
    // them.
    psx_cpu_state_init(&cpu); // zeroes it, sets the pending index and the bus callbacks
    psx_icache_reset();
}

// B2 and B3; returns the two decisions.
PsxBiosHlePlan plan_bios_boot(const SessionSetup& s) {
    const GameTitleState& title = game_title_state();
    const auto& sw = kSessionSwitches;
    BootWishInputs in;
    in.configured = {s.run.bios_hle, s.run.keep_intro, s.run.fast_boot};
    // In a match the configured wishes are weighed against the title's own boot mode, whose
    // keep_intro enters as 0. The player is told only when the settle call reports a change, but
    // the session values are copied back either way.
    if (s.netplay) {
        const PsxNetplayBootMode game{title.runtime.bios_hle ? 1 : 0, 0, title.runtime.fast_boot ? 1 : 0};
        PsxNetplayBootMode session{in.configured.kernel_calls ? 1 : 0, in.configured.keep_intro ? 1 : 0,
                                   in.configured.fast_boot ? 1 : 0};
        if (netplay_boot_mode_settle(&game, &session)) {
            static const char kText[] = "Netplay: this match uses the game's own BIOS setting.";
            std::printf("vavadadiz: %s\n", kText);
            host_osd_push(kText, 8000);
        }
        in.configured = {session.kernel_calls != 0, session.keep_intro != 0, session.fast_boot != 0};
        const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
        // The profile pointer may be null; a title without a profile leaves the boot open.
        in.netplay_fixed_boot = profile && profile->fixed_boot;
    }
    in.env_kernel_calls = sw.bios_hle.get();
    in.env_keep_intro = sw.bios_hle_keep_intro.get();
    const BootWishes wishes = settle_boot_wishes(in);

    // The last three fields tell which anchors exist: the event-delivery address, the shell entry
    // and the game's entry PC. An address of 0 counts as absent, and the plan then reports the
    // wishes it could not meet.
    const PsxBiosHlePlanInput plan_in{wishes.kernel_calls ? 1u : 0u,
                                      wishes.keep_intro ? 1u : 0u,
                                      wishes.fast_boot ? 1u : 0u,
                                      psx_bios_image.deliver_event_ret != 0 ? 1u : 0u,
                                      psx_bios_image.shell_entry_phys != 0 ? 1u : 0u,
                                      title.entry_pc != 0 ? 1u : 0u};
    PsxBiosHlePlan plan{};
    psx_bios_hle_plan(&plan_in, &plan);
    const char* name = image_name();
    if (plan.events_unavailable)
        std::printf(
            "vavadadiz: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel calls "
            "stay LLE\n",
            name ? name : "?");
    if (plan.skip_unavailable)
        std::printf("vavadadiz: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n",
                    name ? name : "?");
    // Configured from the plan and not from the wishes, so a wish the image cannot support is not
    // switched on. The backend name printed next is asked for after this.
    psx_bios_hle_configure(plan.events_on ? 1 : 0, plan.skip_on ? 1 : 0);
    std::printf("vavadadiz: bios_backend=%s  bios_boot=%s  image=%s\n", psx_bios_hle_backend_name(),
                plan.skip_on ? "HLE (shell skipped)" : "LLE (real intro)", name ? name : "?");
    return plan;
}

// B4. -1 to go on, else the exit status.
int check_kernel_table() {
    uint32_t rows = 0, capacity = 0;
    // On a misfit the two counts filled in here go into both the console line and the refusal
    // text.
    if (psx_kernel_bless_table_fits(&rows, &capacity)) return -1;
    const char* name = image_name();
    std::fprintf(stderr,
                 "vavadadiz: FATAL: kernel-bless table of %s has %u rows; the runtime holds %u "
                 "(PSX_KBLESS_MAX_ENTRIES, PS1B-306)\n",
                 name ? name : "?", rows, capacity);
    const int warnings = start_warnings().count;
    const std::string text = kernel_table_refusal_text(rows, capacity);
    refuse_start("build_defect", "This build cannot start", text.c_str(), warnings);
    return 1;
}

// B5: an input route recorded on another product cannot drive this one.
void check_route_identity(const PsxBiosHlePlan& plan) {
    // Without a route being played or recorded there is nothing to compare. The two plan flags are
    // part of the identity, so this check can only follow plan_bios_boot.
    if (!kSessionSwitches.input_route_file.get() && !input_route_session_recording()) return;
    if (input_route_session_verify_identity(plan.events_on ? 1 : 0, plan.skip_on ? 1 : 0)) return;
    std::fflush(stdout);
    // A mismatch ends the process here; it does not travel back as a status through
    // prepare_guest_boot.
    std::exit(2);
}

void record_load_request(int slot, const char* reason) { openxr_ready_record_load_request(slot, reason); }

// B7.
void configure_savestates(const SessionSetup& s) {
    const GameTitleState& title = game_title_state();
    // States and rewind are keyed by the entry PC. Without one this whole step is skipped,
    // PSX_LOAD_SLOT included.
    if (title.entry_pc == 0) return;
    const int roster = cdrom_disc_roster_count();
    const int selected = cdrom_disc_selected();
    const int scope = savestate_disc_scope_for(title.program_discs, roster, selected);
    savestate_set_disc_scope(scope);
    const std::vector<int> discs = savestate_disc_roster_for(title.program_discs, roster);
    savestate_set_disc_roster(discs.data(), static_cast<int>(discs.size()));
    std::map<int, std::string>& paths = savestate_disc_paths();
    // The map outlives a session, so paths of an earlier start are dropped before this one is
    // stored. Scope 0 stores none.
    paths.clear();
    if (scope > 0 && !s.session_disc.empty()) paths[scope] = s.session_disc;

    const std::filesystem::path folder =
        s.start.state_dir.empty() ? exe_dir_from_argv(s.argv0) : std::filesystem::path(s.start.state_dir);
    const uint32_t checksum = memory_get_bios_checksum();
    const bool open_bios = open_bios_active();
    // States taken on OpenBIOS carry its word sum as their BIOS checksum: that is what
    // tells them apart when older states are sorted into the BIOS folders.
    const uint32_t openbios_wordsum = open_bios ? checksum : 0;
    savestate_configure(folder.c_str(), checksum, title.entry_pc, open_bios ? "openbios" : "scph1001",
                        openbios_wordsum);

    // A route records the player's own input: going back would break it.
    if (!input_route_session_recording()) {
        const psx::frontend::HostLook& look = psx::frontend::host_look();
        psx::startup::SessionValues& values = psx::startup::session_values();
        // Groups as (a || b) ? 1 : 0, so either the session or the host look can turn rewind on.
        psx_rewind_set_enabled(values.rewind_enabled || look.rewind ? 1 : 0);
        psx_rewind_set_depth(look.rewind_depth);
        psx_rewind_set_interval(look.rewind_interval);
        psx_rewind_configure(checksum, title.entry_pc);
        // Reads the state back, so that the session keeps what rewind reports and not what was
        // asked for.
        values.rewind_enabled = psx_rewind_enabled() != 0;
    }

    const auto text = kSessionSwitches.load_slot.get();
    // Unset and empty both mean that no load was asked for, and nothing is recorded.
    if (!text || text->empty()) return;
    std::string line;
    bool err_line = false;
    const LoadSlotOutcome outcome =
        decide_load_slot(*text, psx_netplay_active() != 0, savestate_request_load, line, err_line);
    // Recorded for a staged load as well, which is the case with a null reason.
    record_load_request(outcome.slot, outcome.reason);
    std::fputs(line.c_str(), err_line ? stderr : stdout);
}

// B8: from here the start has succeeded.
void bind_context(CPUState& cpu, int debug_port) {
    const GameTitleState& title = game_title_state();
    psx_netplay_bind_guest_saves();
    // From here the bus and the interrupt controller reach the status and cause registers through
    // pointers into cpu.
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    debug_server_set_cpu(&cpu);
    // Only --debug-port starts the server: its commands need the CPU just registered.
    if (debug_port >= 0) debug_server_init(debug_port);
    psx_netplay_bind_cpu(&cpu);
    psx_selfcheck_init(&cpu, memory_get_bios_checksum(), title.entry_pc);
    psx_start_refusal_reset();
}

// B10.
void arm_traces() {
    const auto& sw = kSessionSwitches;
    const bool parity = sw.parity_trace.get().value_or(false);
    if (parity) {
        static const std::vector<uint32_t> kDefaultWatch{0x801FEB78u, 0x8006D9ACu, 0x800CD3F8u,
                                                         0x800CD3FCu, 0x800CD404u, 0x800200F4u};
        // The default list stands in only when the switch gives no list of its own.
        const std::vector<uint32_t> watch = sw.parity_watch.get().value_or(kDefaultWatch);
        const uint32_t tcb = sw.parity_tcb.get(), trigger = sw.parity_trigger.get();
        parity_trace_config(tcb, trigger, 136, 0, watch.data(), static_cast<int>(watch.size()));
        parity_trace_arm(1);
        // The line below prints the configuration as read back, so it shows what the trace holds
        // and not what was passed in.
        PsxParityConfig armed{};
        parity_trace_get_config(&armed);
        std::printf("vavadadiz: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", armed.filter_tcb,
                    armed.trigger, armed.watch_count);
        std::fflush(stdout);
    }
    // The parity trace brings the device trace with it, even when the device switch is off.
    if (parity || sw.devtrace.get().value_or(false)) {
        device_trace_arm(1);
        std::printf("vavadadiz: device-event trace ARMED\n");
        std::fflush(stdout);
    }
}

} // namespace

// Later rules win over earlier ones. Configured wishes of kernel calls and intro, with
// PSX_BIOS_HLE off, leave only the intro; a fixed netplay boot then clears both and sets
// fast_boot. The environment has no say over fast_boot.
BootWishes settle_boot_wishes(const BootWishInputs& in) {
    BootWishes w = in.configured;
    if (in.env_kernel_calls) w.kernel_calls = *in.env_kernel_calls;
    if (in.env_keep_intro) w.keep_intro = *in.env_keep_intro;
    if (in.netplay_fixed_boot) {
        w.keep_intro = false;
        w.fast_boot = true;
        w.kernel_calls = false;
    }
    return w;
}

LoadSlotOutcome decide_load_slot(const std::string& text, bool netplay, int (*request_load)(int slot),
                                 std::string& line, bool& err_line) {
    char buffer[256];
    // strtol does not clear errno on success, so an older error would otherwise look like an
    // overflow.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be one decimal number: "7" passes, "7x" stops at the x, "x" consumes
    // nothing, and a value too large for long sets errno. The range test that follows turns down
    // 12 and -1.
    const bool number = end != text.c_str() && *end == '\0' && errno == 0;
    if (!number || value < 0 || value > kLastSlot) {
        std::snprintf(buffer, sizeof buffer, "vavadadiz: PSX_LOAD_SLOT=%s ignored (expected 0..%d)\n", text.c_str(),
                      kLastSlot);
        line = buffer;
        err_line = true;
        return {-1, "state_load_request_invalid"};
    }
    const int slot = static_cast<int>(value);
    // Comes after the range test, so a bad number is reported as invalid during a match too. The
    // staging function is not called.
    if (netplay) {
        std::snprintf(buffer, sizeof buffer,
                      "vavadadiz: PSX_LOAD_SLOT=%d ignored (use the save-state menu after netplay starts)\n", slot);
        line = buffer;
        err_line = false;
        return {slot, "state_load_unavailable_netplay"};
    }
    // A null staging function counts as a refusal, like a return of 0.
    if (request_load && request_load(slot)) {
        std::snprintf(buffer, sizeof buffer, "vavadadiz: PSX_LOAD_SLOT=%d staged\n", slot);
        line = buffer;
        err_line = false;
        return {slot, nullptr};
    }
    std::snprintf(buffer, sizeof buffer, "vavadadiz: PSX_LOAD_SLOT=%d could not be staged\n", slot);
    line = buffer;
    err_line = true;
    return {slot, "state_load_request_refused"};
}

// With boot positions {2, 3}, selected 2 gives 3, while selected 0 or 5 falls back to the first,
// 2. Without positions a roster of two or more gives the selected number itself and a smaller one
// gives 0. selected counts from 1, so it is tested before it becomes an index.
int savestate_disc_scope_for(const std::vector<int32_t>& boot_positions, int roster_size, int selected) {
    if (boot_positions.empty()) return roster_size >= 2 ? selected : 0;
    if (selected >= 1 && static_cast<size_t>(selected) <= boot_positions.size()) return boot_positions[selected - 1];
    return boot_positions.front();
}

// Title positions are taken as they are. Without them a roster of 3 gives 1, 2, 3, and a roster of
// 0 or 1 gives an empty list.
std::vector<int> savestate_disc_roster_for(const std::vector<int32_t>& boot_positions, int roster_size) {
    std::vector<int> discs(boot_positions.begin(), boot_positions.end());
    if (discs.empty() && roster_size >= 2)
        for (int i = 1; i <= roster_size; ++i) discs.push_back(i);
    return discs;
}

// Callers share one map, built on the first call, and may change it through the reference.
std::map<int, std::string>& savestate_disc_paths() {
    static std::map<int, std::string> paths;
    return paths;
}

std::string kernel_table_refusal_text(uint32_t rows, uint32_t capacity) {
    return "This build is faulty and cannot start: its table of BIOS routines has " + std::to_string(rows) +
           " rows and the program holds " + std::to_string(capacity) + ". Report it to the people who made the build.";
}

int prepare_guest_boot(SessionSetup& s, CPUState& cpu) {
    build_context(cpu);
    const PsxBiosHlePlan plan = plan_bios_boot(s);
    // A status of 0 or more ends the stage before save states, bindings or traces are touched.
    if (const int st = check_kernel_table(); st >= 0) return st;
    check_route_identity(plan);
    cpu.pc = kResetVector; // B6
    cpu.cop0[PSX_COP0_SR] = kBootStatus;
    psx::frontend::load_host_keymap(s.argv0);
    // Runs while the guest is still stopped, so a load asked for by PSX_LOAD_SLOT is staged here
    // and not carried out.
    configure_savestates(s);
    bind_context(cpu, s.opts.debug_port);
    std::printf("vavadadiz runtime: executing from PC=0x%08X\n", cpu.pc); // B9
    std::printf("vavadadiz: thread scheduler = %s (PSX_HLE_SCHEDULER)\n",
                psx_hle_scheduler_enabled() ? "HLE (deterministic TCB)" : "LLE (host fibers)");
    std::fflush(stdout);
    arm_traces();
    return -1;
}

} // namespace psx::app
