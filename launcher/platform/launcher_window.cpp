// The launcher's entry: the netplay hand-over without a window, or the window run from
// set-up to commit, with the window's size kept between runs.
#include "launcher/platform/launcher_window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/platform/boot_timing.h"
#include "launcher/launcher_c_api.h"
#include "launcher/platform/launcher_file_pickers.h"
#include "launcher/jobs/launcher_jobs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/model/launcher_services.h"
#include "launcher/model/launcher_switches.h"
#include "launcher/seams/launcher_ui.h"
#include "platform/platform.h"
#include "runtime_ui/launcher_theme.h"

using psx::switches::kLauncherSwitches;

namespace {

// Process-wide state that outlasts a single run: a non-null scripted function takes the place of
// the window run, and preserve_sdl mirrors the inverse of the platform's quit flag.
struct WindowEntry {
    OstrelLauncherRunWindowFn scripted = nullptr;
    int preserve_sdl = 0;
} s_entry;

constexpr int kDefaultWidth = 1100;
constexpr int kDefaultHeight = 880;
constexpr long kMaxRecordBytes = 4L * 1024 * 1024;

const OstrelLauncherCGameDescription* description_of(const OstrelLauncherCGameInfo* game) {
    return game ? game->description : nullptr;
}

// A path longer than the buffer is cut to size - 1 bytes, and the result is terminated in every
// case. A null path gives an empty string.
void fill_boot_path(char* out, int size, const char* path) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s", path ? path : "");
}

// One value of a size line: the whole rest must be the number and trailing blanks.
bool parse_size_value(const char* text, int* out) {
    // strtol sets errno on overflow but does not clear it, so a value left from earlier would look
    // like a failure. "1100 \r\n" passes, while "1100px" and a line without digits are refused.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    for (const char* p = end; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    // The second test catches a long that falls into the valid range only after narrowing: with a
    // 64-bit long, 4294968396 narrows to 1100.
    if (!launcher_window_size_valid(static_cast<int>(v)) || v != static_cast<int>(v)) return false;
    *out = static_cast<int>(v);
    return true;
}

// Writes text as the inside of a JSON string: quotes and backslashes escaped, control
// bytes and blanks as spaces, valid UTF-8 sequences kept and any other high byte as "?".
void put_json_text(std::FILE* f, const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*s) {
        const unsigned char c = *s;
        if (c < 0x80) {
            if (c == '"' || c == '\\') std::fputc('\\', f);
            std::fputc(c <= 32 ? ' ' : c, f);
            ++s;
            continue;
        }
        int len = 0;
        unsigned min = 0;
        // Any other lead byte leaves len at 0 and is refused: stray continuation bytes, C0 and C1,
        // and everything from F5 up.
        if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000;
        unsigned cp = len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        bool ok = len > 0;
        for (int i = 1; ok && i < len; ++i) {
            // The terminating zero fails this test too, so a sequence cut short at the end of the
            // text is not read past it.
            if ((s[i] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i] & 0x3Fu);
        }
        // min refuses code points written with more bytes than they need, such as E0 80 80, and
        // the last term refuses surrogates.
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            std::fputc('?', f);
            ++s;
            continue;
        }
        std::fwrite(s, 1, static_cast<size_t>(len), f);
        s += len;
    }
}

// The common exit for a failed hand-over: the reason goes to the log and into the status file
// beside the record, and the caller returns the closed outcome.
int handoff_fail(const char* record, const std::string& reason) {
    std::fprintf(stderr, "netplay handoff: %s\n", reason.c_str());
    launcher_handoff_status(record, 0, reason.c_str());
    return OSTREL_LAUNCHER_CLOSED;
}

// Takes a match that was negotiated elsewhere: the game parses the record, gives up the match, and
// its mods are committed for netplay. settings and boot_path are written only after the last step
// that can fail, so a refusal leaves both as they came in. The success status is written last.
int netplay_handover(const char* record, OstrelLauncherCSettings* settings, const OstrelLauncherCGameInfo* game,
                     const char* initial_path, char* boot_path, int boot_path_size) {
    char reason[512] = "";
    const OstrelLauncherCGameDescription* d = description_of(game);
    const OstrelLauncherCNetplay* np = d ? d->netplay : nullptr;
    if (!np || !np->launch_parse || !np->take_launch)
        return handoff_fail(record,
                            "this build of the game cannot start a match it did not negotiate itself; update the game");
    std::FILE* f = std::fopen(record, "rb");
    if (!f) return handoff_fail(record, std::string("cannot read the launch record ") + record);
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // A failed seek or tell leaves size at -1, so this test covers those cases as well as an empty
    // file.
    if (size <= 0 || size > kMaxRecordBytes) {
        std::fclose(f);
        return handoff_fail(record, std::string("the launch record ") + record + " is empty or too large");
    }
    // The non-throwing allocation gives null on failure, which the read test picks up, so the file
    // is closed on one common path. The extra byte holds the terminator the parser needs.
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    const bool read = text && std::fseek(f, 0, SEEK_SET) == 0 &&
                      std::fread(text.get(), 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    std::fclose(f);
    if (!read) return handoff_fail(record, std::string("cannot read the launch record ") + record);
    text[static_cast<size_t>(size)] = '\0';
    if (np->launch_parse(np->user, text.get(), reason, sizeof reason) != 0) {
        // reason starts out empty, which shows here whether the parser supplied a text of its own.
        if (!reason[0]) std::snprintf(reason, sizeof reason, "%s", "the game refused the launch record");
        return handoff_fail(record, reason);
    }
    OstrelLauncherCNetplayLaunch match{};
    // Both the return value and the valid flag must agree; a match returned without the flag is a
    // failure.
    if (!np->take_launch(np->user, &match) || !match.valid) {
        const char* why = np->last_error ? np->last_error(np->user) : nullptr;
        return handoff_fail(record, std::string("the game could not settle the match") +
                                        (why && *why ? std::string(": ") + why : std::string()));
    }
    OstrelLauncherCModProvider* mods = d->mod_provider;
    // A game without mods, or without this callback, passes; only a callback that returns zero
    // stops the hand-over.
    if (mods && mods->commit_netplay && !mods->commit_netplay(mods->context, initial_path ? initial_path : ""))
        return handoff_fail(record, "the game's mods could not be cleared for the match");
    if (np->clear_launch_pending) np->clear_launch_pending(np->user);
    if (settings) settings->netplay_launch = match;
    fill_boot_path(boot_path, boot_path_size, initial_path);
    std::fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record, match.session_id, match.slot);
    launcher_handoff_status(record, 1, nullptr);
    return OSTREL_LAUNCHER_PLAY;
}

// Everything up to the commit works on the model's own copy of the settings, so the caller's
// record is untouched while the window is open. The window is closed and the job thread joined
// before results are committed, and boot_path is filled only for play and relaunch.
int run_window(const char* title, OstrelLauncherCSettings* settings, const OstrelLauncherCGameInfo* game,
               const char* initial_path, char* boot_path, int boot_path_size) {
    const OstrelLauncherCGameDescription* d = description_of(game);
    launcher_boot_timing_mark("oui:run_window:enter");
    // An empty path means the size is neither read nor saved, and the defaults apply.
    std::string ini = launcher_window_ini_path(d ? d->config_ini_path : nullptr);
    int width = kDefaultWidth, height = kDefaultHeight;
    if (!ini.empty() && !launcher_window_ini_read(ini.c_str(), &width, &height)) {
        width = kDefaultWidth;
        height = kDefaultHeight;
    }

    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, title ? title : "Launcher", width, height)) return OSTREL_LAUNCHER_NO_WINDOW;
    launcher_platform_set_icon(&platform, d ? d->window_icon_path : nullptr);

    auto model = std::make_unique<LauncherModel>();
    OstrelLauncherCSettings initial{};
    if (settings) initial = *settings;
    if (settings) launcher_settings_load(&initial, game);
    launcher_model_init(model.get(), settings ? &initial : nullptr, game, initial_path);
    model->settings_supported = launcher_settings_supported(game);
    launcher_binds_load(model.get(), d ? d->config_ini_path : nullptr, d ? d->keybinds_ini_path : nullptr);
    // Taken after loading and before the window runs, so the save below receives the state from
    // before the run next to the final one.
    const OstrelLauncherCSettings snapshot = model->settings;
    const bool start_from = launcher_model_start_from_available(model.get());
    if (start_from) psx_start_from_load(model.get(), psx::platform::base_path().c_str(), d ? d->saves_folder : nullptr);
    launcher_boot_timing_mark("oui:model+binds_ready");

    const LauncherTheme theme = launcher_theme_by_name(d ? d->system_id : nullptr);
    const int exit_code = psx::launcher_ui_seams.launcher_backend_run(&platform, model.get(), &theme);

    // The user may have resized the window, and the sizes can be read only while it is still open.
    // The logical size is what gets stored, so the next run can apply its own display's scale.
    launcher_platform_refresh_metrics(&platform);
    if (!ini.empty()) launcher_window_ini_write(ini.c_str(), platform.logical_width, platform.logical_height);
    launcher_platform_close(&platform);
    launcher_boot_timing_mark("oui:platform_closed");
    // Nothing of the run may still act once start-up goes on.
    launcher_jobs_join_thread();

    // This exit comes before the commit, so nothing from the run is written back or saved.
    if (model->verify_requested_stop) return OSTREL_LAUNCHER_STOP;
    // Reached on a plain close as well, so changed settings are kept even when no game starts.
    launcher_model_commit(model.get(), settings);
    launcher_settings_save(&model->settings, &snapshot, game);
    const bool plays = exit_code == kLauncherPlay || exit_code == kLauncherRelaunch;
    // Without this, a match settled in the window would still be in the settings after the user
    // closed it.
    if (!plays && settings) std::memset(&settings->netplay_launch, 0, sizeof settings->netplay_launch);
    if (start_from) {
        // Suppressed unless the outcome is a plain play with no valid netplay match; a relaunch is
        // suppressed too.
        const bool suppress = exit_code != kLauncherPlay || (settings && settings->netplay_launch.valid);
        psx_start_from_apply(model.get(), suppress ? 1 : 0);
    }
    if (!plays) return OSTREL_LAUNCHER_CLOSED;
    const char* effective = launcher_model_effective_rom_path(model.get());
    // The model's own path wins when it is not empty, then the path passed in, then an empty
    // string.
    fill_boot_path(boot_path, boot_path_size,
                   effective && *effective ? effective : initial_path ? initial_path : "");
    if (exit_code == kLauncherPlay) return OSTREL_LAUNCHER_PLAY;
    if (model->relaunch_exe[0]) ostrel_launcher_record_relaunch_exe(model->relaunch_exe);
    return OSTREL_LAUNCHER_RELAUNCH;
}

} // namespace

// One range for reading and writing, so a size that is written is also accepted on the next read.
bool launcher_window_size_valid(int v) { return v >= 200 && v <= 16384; }

// The file sits beside the config file. The later of the two separator kinds ends the directory,
// so "a/b\c.ini" gives "a/b\launcher-window.ini"; with no separator the bare file name is
// returned.
std::string launcher_window_ini_path(const char* config_ini_path) {
    if (!config_ini_path || !*config_ini_path) return {};
    const char* slash = std::strrchr(config_ini_path, '/');
    const char* back = std::strrchr(config_ini_path, '\\');
    const char* sep = slash && back ? (slash > back ? slash : back) : slash ? slash : back;
    const size_t dir = sep ? static_cast<size_t>(sep - config_ini_path) + 1 : 0;
    // The file name adds 19 characters, so an accepted directory gives a path of at most 1023.
    if (dir > 1004) return {};
    return std::string(config_ini_path, dir) + "launcher-window.ini";
}

// The outputs change only when both values were read. If a key appears twice the last line
// decides, and a malformed last line cancels an earlier good one.
bool launcher_window_ini_read(const char* path, int* width, int* height) {
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    bool have_w = false, have_h = false;
    int w = 0, h = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        int v = 0;
        if (std::strncmp(line, "logical_width=", 14) == 0) {
            have_w = parse_size_value(line + 14, &v);
            if (have_w) w = v;
        } else if (std::strncmp(line, "logical_height=", 15) == 0) {
            have_h = parse_size_value(line + 15, &v);
            if (have_h) h = v;
        }
    }
    std::fclose(f);
    if (!have_w || !have_h) return false;
    *width = w;
    *height = h;
    return true;
}

bool launcher_window_ini_write(const char* path, int width, int height) {
    if (!path || !launcher_window_size_valid(width) || !launcher_window_size_valid(height)) return false;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n", width, height);
    // Buffered text may reach the disk only at the close, so its result decides whether the write
    // succeeded.
    return std::fclose(f) == 0;
}

// Replaces any earlier status file. Failing to open it is ignored, since the outcome is also
// returned to the caller.
void launcher_handoff_status(const char* record, int ok, const char* reason) {
    if (!record || !*record) return;
    char path[1100];
    std::snprintf(path, sizeof path, "%s.status", record);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return;
    if (ok) {
        std::fputs("{\"ok\":true}\n", f);
    } else {
        std::fputs("{\"ok\":false,\"why\":\"", f);
        put_json_text(f, reason);
        std::fputs("\"}\n", f);
    }
    std::fclose(f);
}

extern "C" {

// Picks one of three routes: a picker self-test that ends the call, a netplay hand-over that opens
// no window, or a window run, which a registered function can replace. Only the third reaches the
// join at the end.
int ostrel_launcher_run_window(const char* title, OstrelLauncherCSettings* settings,
                               const OstrelLauncherCGameInfo* game, const char* card1_path, const char* disc_path,
                               char* boot_path, int boot_path_size) {
    ostrel_launcher_record_relaunch_exe("");
    if (launcher_file_picker_selftest()) return OSTREL_LAUNCHER_NO_WINDOW;
    const auto record = kLauncherSwitches.netplay_launch.get();
    if (record && !record->empty()) {
        // Read once: a relaunch must not repeat the hand-over.
        ::unsetenv("OSTREL_NETPLAY_LAUNCH");
        char path[1024];
        // A record path longer than 1023 bytes is cut here; the status path buffer has room for
        // that length plus its suffix.
        std::snprintf(path, sizeof path, "%s", record->c_str());
        return netplay_handover(path, settings, game, disc_path, boot_path, boot_path_size);
    }
    int outcome;
    if (s_entry.scripted)
        outcome = s_entry.scripted(title, settings, game, card1_path, disc_path, boot_path, boot_path_size);
    else
        outcome = run_window(title, settings, game, disc_path, boot_path, boot_path_size);
    // No job callback of the launcher may still run once start-up goes on.
    launcher_jobs_join_thread();
    return outcome;
}

// The two flags are opposites: preserving sets the platform's quit flag to 0, so closing the
// launcher leaves the subsystems running. Set it before the window runs, because the flag is read
// at close.
void ostrel_launcher_set_preserve_sdl(int on) {
    s_entry.preserve_sdl = on ? 1 : 0;
    launcher_platform_set_quit_sdl(on ? 0 : 1);
}
int ostrel_launcher_preserve_sdl(void) { return s_entry.preserve_sdl; }

int ae_np_launch_is_ice_hub(const OstrelLauncherCNetplayLaunch* launch) {
    return launch && (launch->switches & OSTREL_NETPLAY_SWITCH_ICE_HUB) ? 1 : 0;
}

// Passing null brings back the normal window run.
void ostrel_launcher_test_set_run_window(OstrelLauncherRunWindowFn fn) { s_entry.scripted = fn; }

} // extern "C"
