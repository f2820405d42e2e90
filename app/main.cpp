// Process entry: the fixed start sequence, the command line, the configuration, the
// launcher, the session set-up, the guest run and the end of the process.
#include <cstdio>

#include "app/build_identity.h"
#include "app/settings/game_config_apply.h"
#include "app/stages/game_mode_step.h"
#include "app/stages/guest_boot.h"
#include "app/stages/host_pause_probe.h"
#include "app/handover/launcher_handover.h"
#include "app/handover/launcher_decision.h"
#include "app/handover/launcher_disc_callbacks.h"
#include "app/stages/machine_start.h"
#include "app/stages/netplay_start.h"
#include "app/handover/plugin_audit_command.h"
#include "app/handover/plugin_libraries.h"
#include "app/handover/regional_launcher.h"
#include "app/stages/run_end.h"
#include "app/stages/run_preparation.h"
#include "app/stages/run_settings.h"
#include "app/stages/session_admission.h"
#include "app/session_switches.h"
#include "app/stages/start_message_box.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app/stages/window_start.h"
#include "codegen/host/codegen_host.h"
#include "debug/reports/bios_phase.h"
#include "debug/reports/crash_trace.h"
#include "frontend/frame/host_frame.h"
#include "frontend/menus/host_menus.h"
#include "platform/platform.h"
#include "savestate/replay/replay_identity.h"
#include "startup/program_folder.h"
#include "launcher/platform/boot_timing.h"
#include "startup/session_video.h"

// Most stages hand back a status: a negative value means go on, zero or more ends the process with
// that value. Resources set up by a stage are there for the ones below it, so moving a stage
// changes what it can rely on.
int main(int argc, char** argv) {
    psx::app::g_process_argc = argc;
    psx::app::g_process_argv = argv;

    // A package of regional builds may send this disc to another executable, or answer a probe.
    const int regional = VAVAdadizV4::regional::startup(argc, argv);
    // This return comes before the stream set-up, so a start that ends here prints none of main's
    // own lines.
    if (regional >= 0) return regional;

    // The buffers are static because the streams go on using them while the process exits, after
    // main has returned; automatic arrays would be gone by then. Line buffering sends the text on
    // at each newline.
    static char out_buffer[1024];
    static char err_buffer[1024];
    std::setvbuf(stdout, out_buffer, _IOLBF, sizeof out_buffer);
    std::setvbuf(stderr, err_buffer, _IOLBF, sizeof err_buffer);
    std::fprintf(stderr, "vavadadiz: main() entered\n");
    std::fprintf(stderr, "vavadadiz: execution=%s identity=%s\n", "ENHANCED", psx::app::build_identity());
    std::fflush(stderr);
    replay_identity_set_build_pin(psx::app::build_commit_pin());
    launcher_boot_timing_mark("host:main_enter");
    // Peers cannot wait for one player's menu: no host pause during a match.
    psx_host_pause_set_refuse_probe(host_pause_refuse_netplay);

    // The plugin libraries load before the audit test, so the audit command runs with them already
    // loaded.
    psx::app::load_plugin_libraries(exe_dir_from_argv(argv[0]) / "plugins");
    if (psx::app::audit_requested(argc, argv)) return psx::app::run_plugin_audit(argc, argv, stdout);

    // In a project checkout this hands over to the built product (or answers the
    // self-check and diagnostics switches) before anything else runs.
    psx_game_codegen_forward_if_built(argc, argv);
    // Handlers and reports are installed after the hand-over call, so a process that leaves
    // through it has not installed them.
    psx_crash_trace_install_handlers();
    bios_phase_report_install();
    psx::app::register_run_report_sources(psx::app::build_identity());
    launcher_boot_timing_mark("host:crash_handlers");

    // Defaults, command line and environment write to one record in that order, so each step can
    // see what the one before it put there.
    StartupOptions opts;
    psx::app::startup_options_defaults(opts);
    psx::app::ArgumentStore store(argc);
    if (argc > 1) psx::app::scan_options(argc, argv, opts, store);
    psx::app::apply_startup_env(opts);
    // Headless runs never show a box; the text is on standard error either way.
    if (!g_headless) {
        psx::app::set_warning_box([](const char* title, const char* text) { psx::platform::warning_box(title, text); });
        psx::app::set_information_box(
            [](const char* title, const char* text) { psx::platform::information_box(title, text); });
    }
    psx::app::decide_launcher(opts, false);
    // A disc given in the options wins; the regional choice fills the gap when there is none. The
    // pointer borrows the global string's storage, so selected_disc must not change while opts is
    // in use.
    if (!opts.disc_path && !VAVAdadizV4::regional::selected_disc.empty())
        opts.disc_path = VAVAdadizV4::regional::selected_disc.c_str();

    static psx::app::GameStartValues start;
    // Status 1 means a missing or unreadable configuration and 2 a rejected disc relocation; -1
    // goes on.
    const int config_status = psx::app::load_and_apply_game_config(opts, argc > 0 ? argv[0] : nullptr, start);
    if (config_status >= 0) return config_status;
    const int prep_status = psx::app::prepare_run(opts, argc > 0 ? argv[0] : nullptr, start);
    if (prep_status >= 0) return prep_status;
    // The disc check comes after configuration and preparation because it is given the values they
    // put in start, and it ends the process before a machine or window exists.
    if (opts.launcher_disc_check) return psx::app::run_launcher_disc_check(opts, start);

    psx::app::RunSettings& run = psx::app::run_settings();
    psx::app::game_mode_step(opts, start, run);
    psx::app::seed_launcher_baseline(start, run);
    // A negative status from the launcher means the run continues in this same process, with
    // whatever it left in the options and settings.
    if (psx::app::final_launcher_decision(opts, run)) {
        const int status = psx::app::run_launcher_handover(opts, argc > 0 ? argv[0] : nullptr, start);
        if (status >= 0) return status;
    }
    // The configured record is built first, the environment switches are laid over it, and the
    // result is then published. Publishing earlier would hand out values without the overrides.
    psx::startup::session_video() = psx::app::configured_session_video(run, psx::app::game_title_state());
    psx::app::apply_session_video_switches(psx::startup::session_video(), stdout, stderr);
    psx::app::publish_session_values(run, psx::startup::session_video());

    psx::app::SessionSetup session = psx::app::session_setup_from(opts, start, run, argc > 0 ? argv[0] : nullptr);
    if (const int status = psx::app::admit_session(session); status >= 0) return status;
    if (const int status = psx::app::start_machine(session); status >= 0) return status;
    if (const int status = psx::app::window_start_run(session); status >= 0) return status;
    // The teardown is registered after the window start has let the run go on, so a start that
    // ended there leaves without it. Both slots take the same release function.
    psx::app::set_presentation_teardown({psx::app::window_stage_release, psx::app::window_stage_release});
    if (const int status = psx::app::start_netplay_match(session); status >= 0) return status;

    static CPUState cpu; // outlives main: the at-exit handlers still see it bound
    if (const int status = psx::app::prepare_guest_boot(session, cpu); status >= 0) return status;
    psx::app::install_runtime_shutdown();
    return psx::app::run_and_end(cpu);
}
