// The verdict file of a playback: one field a line, in a fixed order, so that scripts can
// compare runs. The file goes through a temporary name, so a reader never sees half of one.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "savestate/routes/json_text.h"
#include "savestate/replay/replay_file.h"

namespace psx::savestate {

namespace {

// Builds the JSON text piece by piece, so the order of calls is the order of fields in the file.
struct Fields {
    std::string text = "{\n";
    bool first = true;
    // The value goes in exactly as given and must already be valid JSON: number(key, 7) passes a
    // bare 7, while string() quotes through json_text first. The comma is written ahead of each
    // field but the first, so the last one leaves none trailing.
    void add(const char* key, const std::string& value) {
        if (!first) text += ",\n";
        first = false;
        text += "  \"";
        text += key;
        text += "\": ";
        text += value;
    }
    void number(const char* key, uint64_t v) { add(key, std::to_string(v)); }
    void string(const char* key, const std::string& v) { add(key, json_text(v)); }
    void boolean(const char* key, bool v) { add(key, v ? "true" : "false"); }
};

} // namespace

std::string verdict_text(const ReplayVerdict& v, const char* reason) {
    Fields f;
    f.string("schema", "vavadadiz-replay-verdict/1");
    f.string("result", v.result ? v.result : "");
    f.number("frames_played", v.frames_played);
    f.number("frames_total", v.frames_total);
    // Without a divergence both fields are still written, as null, so a frame number of 0 can't be
    // mistaken for "none".
    f.add("first_divergence_frame", v.diverged ? std::to_string(v.first_divergence_frame) : "null");
    f.add("divergence_parts", v.diverged ? json_text(v.divergence_parts) : "null");
    f.number("digests_checked", v.digests_checked);
    // These three keys are absent, not null, when playback stopped before the end.
    if (v.reached_end) {
        f.number("end_cycle", v.end_cycle);
        f.number("recorded_end_cycle", v.recorded_end_cycle);
        f.number("differing_ram_pages", v.differing_ram_pages);
    }
    f.string("recorded_build", v.recorded_build);
    f.string("player_build", v.player_build);
    f.string("recorded_exe_sha256", v.recorded_exe_sha256);
    f.string("player_exe_sha256", v.player_exe_sha256);
    f.string("recorded_platform", v.recorded_platform);
    f.string("player_platform", v.player_platform);
    f.string("recorded_codegen", v.recorded_codegen);
    f.string("player_codegen", v.player_codegen);
    f.boolean("cross_platform", v.cross_platform);
    f.boolean("power_on", v.power_on);
    f.string("replay", v.replay);
    f.string("reason", reason ? reason : "");
    return f.text + "\n}\n";
}

void write_verdict(const char* path, const ReplayVerdict& verdict, const char* reason) {
    if (!path || !*path) return;
    const std::string text = verdict_text(verdict, reason);
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the condition so the file is closed even after a short write, and its
    // result catches a failed flush. Only a complete file is renamed; otherwise the temporary is
    // removed.
    if (std::fclose(f) != 0 || !written || std::rename(tmp.c_str(), path) != 0) std::remove(tmp.c_str());
}

} // namespace psx::savestate
