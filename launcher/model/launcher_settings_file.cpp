// The console settings file (config.ini) of the SNES profile: a fixed table of keys, each
// a field of the settings block with its kind and range. Loading reads the file into the
// block; saving writes only the keys that changed, one at a time through the INI writer,
// so the hotkeys and pad sections in the same file stay as they are.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "launcher/bindings/ini_kv_write.h"
#include "launcher/model/launcher_services.h"
#include "codegen/seams/launcher.h"

namespace {

// Tells how a key's text maps to its field. A kText field is a char array; the other kinds are
// copied as one int32_t, so a field given such a kind must be exactly four bytes wide.
enum Kind : int32_t { kInt = 0, kBool = 1, kText = 2, kOutput = 3, kVSync = 4, kAspect = 5 };

using Gate = int32_t (*)(const OstrelLauncherCGameDescription*);

// Ties one INI key to a byte range in the settings block, so that load and save can share one loop
// over the table. The size limits texts; numeric rows copy an int32_t whatever it says. For the
// named kinds min and max bound the stored number, not the text in the file.
struct SettingRow {
    const char* section;
    const char* key;
    size_t offset;
    size_t size;
    Gate gate; // null: always applies
    int32_t kind, min, max;
};

// Expands to two initialisers, offset and size, so a row cannot pair one field's offset with
// another's size.
#define FIELD(f) offsetof(OstrelLauncherCSettings, f), sizeof(OstrelLauncherCSettings::f)
// The same for one array element. For the GUID rows an element is itself a char array, so the size
// is the room for one player's text.
#define FIELD_AT(f, i) offsetof(OstrelLauncherCSettings, f) + (i) * sizeof(OstrelLauncherCSettings::f[0]), \
                       sizeof(OstrelLauncherCSettings::f[0])

// The gates answer whether the game offers a feature. While a gate returns 0 its row is neither
// loaded nor saved, so a value already in the file stays there untouched.
int32_t shader_gate(const OstrelLauncherCGameDescription* d) { return d->shader_offered; }
int32_t aspect_gate(const OstrelLauncherCGameDescription* d) { return d->capabilities[4]; }
int32_t frame_blend_gate(const OstrelLauncherCGameDescription* d) { return d->frame_blend_offered; }
int32_t vsync_gate(const OstrelLauncherCGameDescription* d) { return d->vsync_offered; }
int32_t renderer_gate(const OstrelLauncherCGameDescription* d) { return d->capability_flags[1]; }
int32_t msu1_gate(const OstrelLauncherCGameDescription* d) { return d->msu1_offered; }
int32_t run_ahead_gate(const OstrelLauncherCGameDescription* d) { return d->run_ahead_offered; }
int32_t rewind_gate(const OstrelLauncherCGameDescription* d) { return d->rewind_offered; }

// Loading takes the first row that matches section and key, and saving walks the rows in this
// order. The bound must equal the number of rows: a spare one would be zeroed, and its null
// section would be turned into a string_view.
const SettingRow kSettings[26] = {
    {"Graphics", "WindowScale", FIELD(WindowScale), nullptr, kInt, 1, 8},
    {"Graphics", "Fullscreen", FIELD(Fullscreen), nullptr, kInt, 0, 2},
    {"Graphics", "IgnoreAspectRatio", FIELD(IgnoreAspectRatio), nullptr, kBool, 0, 1},
    {"Graphics", "LinearFiltering", FIELD(LinearFiltering), nullptr, kBool, 0, 1},
    {"Graphics", "OutputMethod", FIELD(OutputMethod), nullptr, kOutput, 0, 2},
    {"Graphics", "Shader", FIELD(Shader), shader_gate, kText, 0, 0},
    {"Graphics", "DisplayAspect", FIELD(DisplayAspect), aspect_gate, kAspect, 0, 2},
    {"Graphics", "FrameBlend", FIELD(FrameBlend), frame_blend_gate, kBool, 0, 1},
    {"Graphics", "VSync", FIELD(VSync), vsync_gate, kVSync, 1, 3},
    {"Graphics", "Renderer", FIELD(Renderer), renderer_gate, kText, 0, 0},
    {"Sound", "EnableAudio", FIELD(EnableAudio), nullptr, kBool, 0, 1},
    {"Sound", "AudioFreq", FIELD(AudioFreq), nullptr, kInt, 8000, 96000},
    {"Sound", "Volume", FIELD(Volume), nullptr, kInt, 0, 100},
    {"Sound", "Msu1Enabled", FIELD(Msu1Enabled), msu1_gate, kBool, 0, 1},
    {"Sound", "Msu1Dir", FIELD(Msu1Dir), msu1_gate, kText, 0, 0},
    {"General", "SkipLauncher", FIELD(SkipLauncher), nullptr, kBool, 0, 1},
    {"General", "RunAhead", FIELD(RunAhead), run_ahead_gate, kInt, 0, 4},
    {"Rewind", "Enabled", FIELD(rewind_enabled), rewind_gate, kBool, 0, 1},
    {"Rewind", "Depth", FIELD(rewind_depth), rewind_gate, kInt, 1, 600},
    {"Rewind", "Interval", FIELD(rewind_interval), rewind_gate, kInt, 1, 60},
    {"Controller", "SourceP1", FIELD_AT(input_source, 0), nullptr, kInt, 0, 2},
    {"Controller", "SourceP2", FIELD_AT(input_source, 1), nullptr, kInt, 0, 2},
    {"GamepadMap", "Deadzone", FIELD_AT(deadzone, 0), nullptr, kInt, 0, 100},
    {"GamepadMap", "DeadzoneP2", FIELD_AT(deadzone, 1), nullptr, kInt, 0, 100},
    {"Controller", "GuidP1", FIELD_AT(input_guid, 0), nullptr, kText, 0, 0},
    {"Controller", "GuidP2", FIELD_AT(input_guid, 1), nullptr, kText, 0, 0},
};

#undef FIELD
#undef FIELD_AT

// The index is the number stored in the block, so the order is part of the meaning. The aspect
// names must also keep the order of kForms in convert, or a saved value would load as another one.
constexpr const char* kOutputNames[3] = {"SDL", "SDL-Software", "OpenGL"};
constexpr const char* kAspectNames[3] = {"4:3", "8:7", "1:1"};
// Longest line accepted, without its line end. The read buffer adds two bytes, for the newline and
// the terminator.
constexpr size_t kLineMax = 2047;
constexpr size_t kSectionMax = 63;

// Compares without regard to case. The casts matter because std::tolower is undefined for negative
// char values, which bytes above 127 can be.
bool equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

const OstrelLauncherCGameDescription* description(const OstrelLauncherCGameInfo* game) {
    return game ? game->description : nullptr;
}

bool row_applies(const SettingRow& row, const OstrelLauncherCGameDescription* d) {
    return !row.gate || row.gate(d) != 0;
}

const char* file_path(const OstrelLauncherCGameDescription* d) {
    // A null or empty path falls back to a relative name, which resolves against the working
    // directory.
    return d->config_ini_path && *d->config_ini_path ? d->config_ini_path : "config.ini";
}

// A base-10 integer using the whole text.
bool whole_int(std::string_view text, int32_t* out) {
    // The length cap keeps the number well inside long long, so strtoll cannot overflow. The copy
    // below supplies the terminator that strtoll needs and a string_view does not promise.
    if (text.empty() || text.size() > 15) return false;
    const std::string s(text);
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The end pointer must reach the terminator: "12px" stops at "p" and is refused rather than
    // read as 12.
    if (end == s.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Turns file text into the stored number. On false the output is left alone, and the caller then
// keeps the field as it was.
bool convert(const SettingRow& row, std::string_view value, int32_t* out) {
    int32_t n = 0;
    switch (row.kind) {
    case kBool:
        if (equal(value, "true")) return *out = 1, true;
        if (equal(value, "false")) return *out = 0, true;
        // Any other text is tried as a number against the row's range of 0 to 1, so "1" and "0"
        // work as well and "2" is refused.
        [[fallthrough]];
    case kInt:
        if (!whole_int(value, &n) || n < row.min || n > row.max) return false;
        *out = n;
        return true;
    case kOutput:
        for (int32_t i = 0; i < 3; ++i)
            if (equal(value, kOutputNames[i])) return *out = i, true;
        return false;
    case kVSync:
        // The stored number differs from the digit in the file: "0" is stored as 2, "1" as 1 and
        // "adaptive" as 3. value_text reverses this, so both must change together.
        if (equal(value, "adaptive")) return *out = 3, true;
        if (value == "0" || equal(value, "false")) return *out = 2, true;
        if (value == "1" || equal(value, "true")) return *out = 1, true;
        return false;
    case kAspect: {
        // Each inner list holds the spellings of one stored value, and the outer index is the
        // result. "CRT" gives 0, which a later save would write as "4:3".
        static constexpr const char* kForms[3][3] = {{"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"},
                                                     {"1:1", "SquareFrame", "2"}};
        for (int32_t i = 0; i < 3; ++i)
            for (const char* form : kForms[i])
                if (equal(value, form)) return *out = i, true;
        return false;
    }
    default: return false;
    }
}

// The inverse of convert. The value must already be within the row's min and max, because two
// kinds index a three-entry array with it; the save loop checks this first.
std::string value_text(const SettingRow& row, int32_t v) {
    switch (row.kind) {
    case kOutput: return kOutputNames[v];
    case kVSync: return v == 2 ? "0" : v == 3 ? "adaptive" : "1";
    case kAspect: return kAspectNames[v];
    default: return std::to_string(v);
    }
}

void apply_line(OstrelLauncherCSettings* s, const OstrelLauncherCGameDescription* d, std::string_view section,
                std::string_view line) {
    // The first "=" splits the line, so a value may contain more of them. A line without one is
    // ignored.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    const SettingRow* row = nullptr;
    for (const SettingRow& r : kSettings)
        if (equal(section, r.section) && equal(key, r.key) && row_applies(r, d)) {
            row = &r;
            break;
        }
    if (!row) return;
    auto* field = reinterpret_cast<unsigned char*>(s) + row->offset;
    // A text that does not fit together with its terminator is dropped, not cut, and the field
    // keeps its old content.
    if (row->kind == kText) {
        // Texts are taken whole: a "#" in a path is part of it.
        if (value.size() < row->size) {
            std::memcpy(field, value.data(), value.size());
            field[value.size()] = '\0';
        }
        return;
    }
    // Numeric and named values end at a "#" or ";", so "3 # large" becomes "3". Without either,
    // find_first_of returns npos and substr keeps the whole value.
    value = trim(value.substr(0, value.find_first_of("#;")));
    int32_t n = 0;
    // A value that fails to convert leaves the field as the caller filled it.
    if (convert(*row, value, &n)) std::memcpy(field, &n, sizeof n);
}

} // namespace

bool launcher_settings_supported(const OstrelLauncherCGameInfo* game) {
    const OstrelLauncherCGameDescription* d = description(game);
    return d && d->system_name && equal(d->system_name, "SUPER NINTENDO");
}

// Overlays the file on a block that should already hold defaults: keys that are missing, refused
// or gated off change nothing. If a key appears twice, the later valid value wins.
void launcher_settings_load(OstrelLauncherCSettings* settings, const OstrelLauncherCGameInfo* game) {
    if (!settings || !launcher_settings_supported(game)) return;
    const OstrelLauncherCGameDescription* d = description(game);
    std::FILE* f = std::fopen(file_path(d), "rb");
    if (!f) return;
    char buf[kLineMax + 2];
    std::string section;
    while (std::fgets(buf, sizeof buf, f)) {
        const size_t n = std::strlen(buf);
        // A full buffer without a newline means the line goes on. The end-of-file test lets a last
        // line through that has no newline.
        if (n > 0 && buf[n - 1] != '\n' && !std::feof(f)) {
            // Longer than a line may be: drop it through its line end.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {}
            continue;
        }
        // The file is opened in binary mode, so this trim also removes the carriage return of a
        // CRLF line end.
        const std::string_view line = trim(std::string_view(buf, n));
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without "]" yields an empty section, which matches no row, so the keys
            // below it are skipped until the next header.
            section = close == std::string_view::npos
                          ? std::string()
                          : std::string(trim(line.substr(1, close - 1)).substr(0, kSectionMax));
            continue;
        }
        apply_line(settings, d, section, line);
    }
    std::fclose(f);
}

void launcher_settings_save(const OstrelLauncherCSettings* now, const OstrelLauncherCSettings* snapshot,
                            const OstrelLauncherCGameInfo* game) {
    if (!now || !snapshot || !launcher_settings_supported(game)) return;
    const OstrelLauncherCGameDescription* d = description(game);
    const char* path = file_path(d);
    const auto* cur = reinterpret_cast<const unsigned char*>(now);
    const auto* old = reinterpret_cast<const unsigned char*>(snapshot);
    for (const SettingRow& row : kSettings) {
        if (!row_applies(row, d)) continue;
        const auto* a = reinterpret_cast<const char*>(cur + row.offset);
        const auto* b = reinterpret_cast<const char*>(old + row.offset);
        if (row.kind == kText) {
            // Both arrays must hold a terminator before strcmp and strpbrk run, or those would
            // read past the field.
            if (!std::memchr(a, '\0', row.size) || !std::memchr(b, '\0', row.size)) continue;
            // A line break inside the text would split the entry into two lines of the file, so
            // such a value is not written.
            if (std::strcmp(a, b) == 0 || std::strpbrk(a, "\r\n")) continue;
            launcher_ini_kv_write(path, row.section, row.key, a);
            continue;
        }
        int32_t v = 0, was = 0;
        std::memcpy(&v, a, sizeof v);
        std::memcpy(&was, b, sizeof was);
        // An out-of-range value is not written, which also keeps the array index in value_text
        // within bounds.
        if (v == was || v < row.min || v > row.max) continue;
        launcher_ini_kv_write(path, row.section, row.key, value_text(row, v).c_str());
    }
    static constexpr const char* kEnable[2] = {"EnableGamepad1", "EnableGamepad2"};
    // These two flags are derived from the source and have no row, so loading ignores them. They
    // are written only when the source changed; source 2, the gamepad, gives "true".
    for (int p = 0; p < 2; ++p)
        if (now->input_source[p] != snapshot->input_source[p])
            launcher_ini_kv_write(path, "GamepadMap", kEnable[p], now->input_source[p] == 2 ? "true" : "false");
}
