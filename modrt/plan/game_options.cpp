// Persistent game options: values the game keeps only in RAM, loaded from a small text file
// at start, handed to the game when it stores its own default, and written back at exit.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "config/file_replace.h"
#include "debug/seams/mods.h"
#include "machine/memory/bus.h"
#include "modrt/plan/mod_runtime.h"

namespace {

// Sizes the table and also the value array in game_options_save_now. Fields configured beyond it
// are dropped.
constexpr int kMaxFields = 32;
constexpr int kFormatVersion = 1;
// Keeps the low 29 address bits, so the PlayStation's mirrored segments compare equal: 0x80012345
// and 0x00012345 both become 0x00012345.
constexpr uint32_t kPhysical = 0x1FFFFFFFu;

struct Field {
    uint32_t address = 0;
    uint8_t size = 1;
    std::string name;
    int32_t minimum = INT32_MIN;
    int32_t maximum = INT32_MAX;
    bool loaded = false;
    // Meaningful only while loaded is true. A value outside the limits is counted in rejected and
    // leaves both members unset.
    uint32_t loaded_value = 0;
    bool stored = false; // the game's store ran through the hook this run
};

struct Table {
    std::string path;
    int count = 0;
    Field fields[kMaxFields];
    // True only if at least one line was accepted; file_opened merely says that the file could be
    // read. psx_game_option_store hands out loaded values only while this is true.
    bool have_file = false;
    bool file_opened = false;
    bool version_rejected = false;
    int matched = 0;
    int rejected = 0;
};

Table s_table;
// A copy of the configuration for readers outside this unit. Its vectors run in parallel: index i
// is the same field in each of them.
VAVAdadizV4::GameOptionPersistence s_view;

// Needs t.count and the field limits already set, since lines are matched against them by name. A
// missing file is no error and leaves the fields unloaded.
void load_file(Table& t) {
    FILE* f = std::fopen(t.path.c_str(), "r");
    if (!f) return;
    t.file_opened = true;
    char line[256];
    int matched = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r') continue;
        char* eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        // Base 0 accepts decimal and 0x forms, and reads a leading zero as octal: "010" gives 8.
        const long long value = std::strtoll(eq + 1, nullptr, 0);
        if (std::strcmp(line, "format_version") == 0) {
            // Leaves before matched and have_file are set, so the game keeps its own defaults when
            // the file has a newer format. The saver writes this line ahead of the fields so that
            // it is seen first.
            if (value > kFormatVersion) {
                t.version_rejected = true;
                std::fclose(f);
                return;
            }
            continue;
        }
        for (int i = 0; i < t.count; ++i) {
            Field& field = t.fields[i];
            if (field.name != line) continue;
            if (value < field.minimum || value > field.maximum) {
                ++t.rejected;
            } else {
                field.loaded_value = static_cast<uint32_t>(value);
                field.loaded = true;
                ++matched;
            }
            break;
        }
    }
    std::fclose(f);
    t.matched = matched;
    t.have_file = matched > 0;
}

// Reads little-endian, one byte at a time: bytes 0x34 and 0x12 give 0x1234 for a two-byte field.
uint32_t ram_value(const Field& f) {
    uint32_t v = psx_read_byte(f.address) & 0xFFu;
    if (f.size == 2) v |= (psx_read_byte(f.address + 1) & 0xFFu) << 8;
    return v;
}

// What the file keeps for a field: RAM once the game stored it this run, else what was loaded.
uint32_t saved_value(const Field& f) { return f.loaded && !f.stored ? f.loaded_value : ram_value(f); }

// Produces a quoted and escaped JSON string. The replace handler substitutes invalid UTF-8, where
// the library's default would throw.
std::string json_text(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

namespace VAVAdadizV4 {
const GameOptionPersistence& game_option_persistence() { return s_view; }
} // namespace VAVAdadizV4

extern "C" {

void game_options_configure(const char* path, const uint32_t* addresses, const uint8_t* sizes,
                            const char* const* names, const int32_t* minimums, const int32_t* maximums, int count) {
    // Both tables are reset before the arguments are checked, so a call with a null path or no
    // fields switches the feature off.
    s_table = Table{};
    s_view = VAVAdadizV4::GameOptionPersistence{};
    if (!path || count <= 0 || !addresses || !sizes) return;
    Table& t = s_table;
    t.path = std::string(path).substr(0, 1023);
    const int n = count < kMaxFields ? count : kMaxFields;
    for (int i = 0; i < n; ++i) {
        Field& f = t.fields[i];
        f.address = addresses[i];
        // Any size other than 2 counts as one byte, which is what ram_value relies on.
        f.size = sizes[i] == 2 ? 2 : 1;
        f.name = names && names[i] ? std::string(names[i]).substr(0, 31) : std::string("f");
        f.minimum = minimums ? minimums[i] : INT32_MIN;
        f.maximum = maximums ? maximums[i] : INT32_MAX;
        s_view.addresses.push_back(f.address);
        s_view.sizes.push_back(f.size);
        s_view.names.push_back(f.name);
        s_view.minimums.push_back(f.minimum);
        s_view.maximums.push_back(f.maximum);
    }
    s_view.path = t.path;
    // Must precede load_file, whose search runs up to count; with zero no line would match.
    t.count = n;
    load_file(t);
}

// Returns the value to store in place of the given one. Addresses outside the table pass through
// unchanged. A match is marked stored even when nothing was loaded, and from then on saved_value
// trusts RAM.
uint32_t psx_game_option_store(uint32_t address, uint32_t value) {
    Table& t = s_table;
    for (int i = 0; i < t.count; ++i) {
        Field& f = t.fields[i];
        if ((f.address & kPhysical) != (address & kPhysical)) continue;
        f.stored = true;
        return t.have_file && f.loaded ? f.loaded_value : value;
    }
    return value;
}

void game_options_save_now(void) {
    const Table& t = s_table;
    if (t.count == 0) return;
    uint32_t values[kMaxFields];
    bool any = false;
    for (int i = 0; i < t.count; ++i) {
        values[i] = saved_value(t.fields[i]);
        any = any || values[i] != 0;
    }
    // With nothing accepted from a file and only zeros to save, no file is created.
    if (!any && !t.have_file) return;
    std::string text = "# Persistent game options (issue #5). Written by the runtime on exit.\n";
    text += "format_version=" + std::to_string(kFormatVersion) + "\n";
    for (int i = 0; i < t.count; ++i) text += t.fields[i].name + "=" + std::to_string(values[i]) + "\n";
    std::string error;
    // Through a temporary and a rename, so a failed write keeps the last good file.
    if (!psx::atomic_write_file(t.path, text, &error))
        std::fprintf(stderr, "vavadadiz: game options not saved to %s: %s\n", t.path.c_str(), error.c_str());
}

int game_options_debug_json(char* buffer, size_t size) {
    const Table& t = s_table;
    std::string path = t.path;
    // Only the reported path gets forward slashes; the table keeps its own.
    for (char& c : path)
        if (c == '\\') c = '/';
    char head[256];
    std::snprintf(head, sizeof head,
                  "{\"count\":%d,\"have_file\":%d,\"fopen\":%d,\"matched\":%d,\"rejected\":%d,"
                  "\"version_rejected\":%d,\"format_version\":%d,\"path\":",
                  t.count, t.have_file ? 1 : 0, t.file_opened ? 1 : 0, t.matched, t.rejected,
                  t.version_rejected ? 1 : 0, kFormatVersion);
    std::string text = std::string(head) + json_text(path) + ",\"fields\":[";
    for (int i = 0; i < t.count; ++i) {
        const Field& f = t.fields[i];
        char item[256];
        std::snprintf(item, sizeof item,
                      ",\"addr\":\"0x%08X\",\"size\":%d,\"min\":%d,\"max\":%d,\"loaded\":%u,\"valid\":%d,\"cur\":%u}",
                      f.address, f.size, f.minimum, f.maximum, f.loaded_value, f.loaded ? 1 : 0, ram_value(f));
        std::string entry = std::string(i ? "," : "") + "{\"name\":" + json_text(f.name) + item;
        // Whole fields only, so a short buffer still holds a closed object.
        if (buffer && size && text.size() + entry.size() + 2 >= size) break;
        text += entry;
    }
    text += "]}";
    if (buffer && size) std::snprintf(buffer, size, "%s", text.c_str());
    return static_cast<int>(text.size());
}

} // extern "C"
