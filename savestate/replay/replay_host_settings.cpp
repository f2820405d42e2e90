// The settings text a replay carries: captured at the start of a recording, applied before
// playback (with a list of what this host cannot match) and restored after it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio.h"
#include "machine/kernel/idle_skip.h"
#include "machine/memory/bus.h"
#include "savestate/replay/replay_host_state.h"

namespace {

// Longest fingerprint kept. Buffers that hold one add a byte for the terminating NUL.
constexpr size_t kFingerprintMax = 200;
constexpr size_t kCaptureBytes = 4097;

// Holds what the services below share. `restore` is written by replay_host_settings_apply and read
// back by replay_host_settings_restore; `hooks` reach the settings this code has no direct call
// for.
struct SettingsState {
    psx::savestate::ReplayHostSettings hooks;
    std::string restore; // the settings just before a replay's were applied
    bool record_run = false;
};
SettingsState s_set;

// A getter that was not supplied reads as 0, so a capture works with some or all hooks unset.
int hook(int (*get)()) { return get ? get() : 0; }

// Text without leading digits gives 0 and trailing characters are ignored, so "12x" reads as 12.
long number(const std::string& v) { return std::strtol(v.c_str(), nullptr, 10); }

// Sets the mode only when it differs, because the call also passes 128 for all four stick values
// and would replace them without need.
void apply_analog(int port, bool on) {
    if ((sio_get_pad_analog(port) != 0) != on) sio_set_pad_analog(port, on ? 1 : 0, 128, 128, 128, 128);
}

// Collects the names of settings that do not match and writes them to the caller's buffer in its
// destructor, so the list arrives however the parsing ends. A short buffer gets a cut, terminated
// list; a null buffer or zero size gets nothing.
struct Differences {
    char* out;
    size_t size;
    std::string list;
    void add(const std::string& item) {
        if (!list.empty()) list += ", ";
        list += item;
    }
    ~Differences() {
        if (out && size) std::snprintf(out, size, "%s", list.c_str());
    }
};

} // namespace

namespace psx::savestate {
bool replay_host_record_run() { return s_set.record_run; }
const ReplayHostSettings& replay_host_settings() { return s_set.hooks; }
void replay_host_set_settings(const ReplayHostSettings& settings) { s_set.hooks = settings; }
void replay_host_state_reset() {
    // Clears the hooks too, so they must be set again afterwards. The product part below takes the
    // identity lock itself, so the caller must not hold it.
    s_set = SettingsState{};
    replay_host_state_reset_product();
}
} // namespace psx::savestate

extern "C" {

void replay_host_set_record_run(int on) { s_set.record_run = on != 0; }

void replay_mods_fingerprint(char* buffer, size_t size) {
    if (!buffer || !size) return;
    const std::string raw = s_set.hooks.mods_fingerprint ? s_set.hooks.mods_fingerprint() : std::string();
    std::string kept;
    for (unsigned char c : raw)
        if (c >= 0x21 && c <= 0x7E && kept.size() < kFingerprintMax) kept += char(c);
    std::snprintf(buffer, size, "%s", kept.empty() ? "none" : kept.c_str());
}

void replay_host_settings_capture(char* buffer, size_t size) {
    if (!buffer || !size) return;
    char mods[kFingerprintMax + 1];
    replay_mods_fingerprint(mods, sizeof mods);
    char text[kCaptureBytes];
    std::snprintf(text, sizeof text,
                  "cd_speed=%d\ncd_instant_rate=%d\nturbo_loads=%d\nturbo_load_wall=%d\np1_connected=%d\n"
                  "p1_config_capable=%d\nmods=%s\ncd_game_speed=%d\nauto_skip_fmv=%d\nidle_skip=%d\np1_analog=%d\n"
                  "p2_connected=%d\np2_config_capable=%d\np2_analog=%d\ngame_entry_low_ram=kept\nlow_ram_stores=all",
                  int(cdrom_get_speed()), int(cdrom_get_instant_rate()), hook(s_set.hooks.turbo_loads),
                  hook(s_set.hooks.turbo_load_wall), sio_get_pad_connected(0), sio_get_pad_config_capable(0), mods,
                  int(cdrom_get_game_speed()), hook(s_set.hooks.auto_skip_fmv), psx_idle_skip_is_enabled(),
                  sio_get_pad_analog(0), sio_get_pad_connected(1), sio_get_pad_config_capable(1),
                  sio_get_pad_analog(1));
    std::snprintf(buffer, size, "%s", text);
}

// Applies `key=value` lines in the order they appear. A key that is absent leaves its setting
// alone, and null text changes nothing.
void replay_settings_apply_text(const char* text, char* differences, size_t size) {
    if (differences && size) differences[0] = '\0';
    Differences diff{differences, size, {}};
    const auto& h = s_set.hooks;
    const std::string all = text ? text : "";
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        // Empty lines and lines without '=' are skipped, not reported.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        const long n = number(value);
        if (key == "cd_speed") {
            cdrom_set_speed(int32_t(n));
        } else if (key == "cd_instant_rate") {
            if (n > 0) cdrom_set_instant_rate(int32_t(n));
        } else if (key == "turbo_loads") {
            if (h.set_turbo_loads) h.set_turbo_loads(n != 0);
        } else if (key == "turbo_load_wall") {
            if (h.set_turbo_load_wall) h.set_turbo_load_wall(int(n));
        } else if (key == "p1_connected" || key == "p2_connected") {
            // The port comes from the key's second character: "p2_connected" gives '2' - '1' = 1.
            sio_set_pad_connected(key[1] - '1', n != 0);
        } else if (key == "p1_config_capable" || key == "p2_config_capable") {
            sio_set_pad_config_capable(key[1] - '1', n != 0);
        } else if (key == "p1_analog" || key == "p2_analog") {
            apply_analog(key[1] - '1', n != 0);
        } else if (key == "mods") {
            char current[kFingerprintMax + 1];
            replay_mods_fingerprint(current, sizeof current);
            // Mods cannot be switched from here, so a mismatch is only reported.
            if (value != current) diff.add("enabled mods");
        } else if (key == "cd_game_speed") {
            cdrom_set_game_speed(int32_t(n));
        } else if (key == "auto_skip_fmv") {
            if (h.set_auto_skip_fmv) h.set_auto_skip_fmv(n != 0);
        } else if (key == "idle_skip") {
            g_idle_skip_enabled = n != 0;
        } else if (key == "game_entry_low_ram") {
            memory_set_low_ram_view_old(value != "kept");
        } else if (key == "low_ram_stores") {
            if (value != "all") diff.add(key);
        } else {
            // An unknown key is reported under its own name instead of being dropped silently.
            diff.add(key);
        }
        if (end == all.size()) break;
    }
}

void replay_host_settings_apply(const char* text, char* differences, size_t size) {
    char current[kCaptureBytes];
    replay_host_settings_capture(current, sizeof current);
    // The copy must be taken before anything is applied. A second apply without a restore in
    // between would overwrite it with the first replay's settings.
    s_set.restore = current;
    // The default for texts without a game_entry_low_ram line. A line with "kept" turns the old
    // view off again.
    memory_set_low_ram_view_old(1);
    replay_settings_apply_text(text, differences, size);
}

// Before the first apply the saved text is empty and this changes nothing.
void replay_host_settings_restore(void) { replay_settings_apply_text(s_set.restore.c_str(), nullptr, 0); }

} // extern "C"
