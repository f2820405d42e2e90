// Looking at guest state without stopping the game: a run of words through the guest bus,
// a rectangle of VRAM pixels, and the native function overrides plugins registered.
#include <cstdio>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/commands/commands_memory.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "debug/seams/mods.h"
#include "gpu/display_pixels.h"
#include "machine/memory/bus.h"

namespace psx::debug {
namespace {
// Null until a test replaces it: the mod runtime's, read through its seam table at each use
// (the table is filled as the program starts, after this file's statics).
const FuncOverrideSource* s_overrides = nullptr;
// Holds a copy of the source a test supplies, so the test's own struct may go out of scope. The
// functions it points to must stay callable until the source is replaced or reset.
FuncOverrideSource s_replacement;
// Builds the pair anew on each call instead of caching it, so a seam table filled in after static
// initialisation is still seen.
FuncOverrideSource overrides() {
    if (s_overrides) return *s_overrides;
    return {psx::debug_mods_seams.func_override_count, psx::debug_mods_seams.func_override_get_ex};
}
// Measured over the whole reply so far, header included, and not over the entries alone.
constexpr size_t kOverrideListLimit = 16128;
} // namespace

void set_func_override_source(const FuncOverrideSource* source) {
    if (source) s_replacement = *source;
    s_overrides = source ? &s_replacement : nullptr;
}

} // namespace psx::debug

namespace {
long long clamp(long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; }
} // namespace

// addr is required, while count defaults to 16 and is held between 1 and 256, so one request
// cannot ask for an unbounded run of bus reads.
void handle_mem_words(int id, const char* line) {
    uint32_t addr = 0;
    if (!psx::debug::json_get_addr(line, "addr", &addr)) return psx::debug::send_error(id, "missing addr");
    const long long count = clamp(psx::debug::json_get_int(line, "count", 16), 1, 256);
    std::string out;
    // Each word takes at most 13 characters with its quotes and comma, so 32 a word is ample: 256
    // words reserve 8448 bytes and the string does not have to regrow.
    out.reserve(static_cast<size_t>(count) * 32 + 256);
    psx::debug::append_fmt(out, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"words\":[", id, addr);
    for (long long i = 0; i < count; ++i)
        psx::debug::append_fmt(out, i ? ",\"0x%08X\"" : "\"0x%08X\"",
                               psx_read_word(addr + 4u * static_cast<uint32_t>(i)));
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Pixels come out row by row, four hex digits each with no separators. Pixel (c, r) of the
// rectangle therefore starts at digit 4 * (r * w + c): with w = 8, the second pixel of the second
// row starts at digit 36.
void handle_vram_peek(int id, const char* line) {
    const long long x = psx::debug::json_get_int(line, "x", 0);
    const long long y = psx::debug::json_get_int(line, "y", 0);
    const int w = static_cast<int>(clamp(psx::debug::json_get_int(line, "w", 8), 1, 128));
    const int h = static_cast<int>(clamp(psx::debug::json_get_int(line, "h", 1), 1, 128));
    std::string hex;
    hex.reserve(static_cast<size_t>(w) * h * 4);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // The sums are made and tested as long long, and narrowed to int only for coordinates
            // known to be inside the 1024 by 512 area.
            const long long px = x + c, py = y + r;
            const bool inside = px >= 0 && px < 1024 && py >= 0 && py < 512;
            // Outside pixels print as 0000 instead of being dropped, which keeps the text at w * h
            // * 4 digits and the position formula valid. At x = 1020 and w = 8 the last four
            // pixels of each row are such zeros.
            psx::debug::append_fmt(hex, "%04x", inside ? gpu_vram_peek(static_cast<int>(px), static_cast<int>(py)) : 0);
        }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"hex\":\"%s\"}", id,
                          static_cast<int>(x), static_cast<int>(y), w, h, hex.c_str());
}

// count is the number the source reports; the list can be shorter, because entries that cannot be
// read are skipped and the size limit can end it early.
void handle_func_override(int id, const char*) {
    const psx::debug::FuncOverrideSource src = psx::debug::overrides();
    // Either function pointer may be null. Without count the list is empty, and without get every
    // index is skipped.
    const int count = src.count ? src.count() : 0;
    std::string out;
    psx::debug::append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%d,\"overrides\":[", id, count);
    bool first = true;
    for (int i = 0; i < count; ++i) {
        char name[64] = {};
        uint32_t address = 0;
        uint64_t calls = 0, misses = 0;
        int guards = 0, credit = 0;
        if (!src.get || !src.get(i, name, sizeof name, &address, &calls, &misses, &guards, &credit)) continue;
        // Guarantees a terminator before json_quote reads the name, even if the source filled all
        // 64 bytes.
        name[sizeof name - 1] = '\0';
        std::string item = first ? "" : ",";
        psx::debug::append_fmt(item,
                               "{\"id\":%s,\"addr\":\"0x%08X\",\"calls\":%llu,\"guard_misses\":%llu,"
                               "\"guarded\":%d,\"credit\":",
                               psx::debug::json_quote(name).c_str(), address & 0x1FFFFFFFu,
                               static_cast<unsigned long long>(calls), static_cast<unsigned long long>(misses), guards);
        // credit has two JSON types: a number when it is zero or more, and the string "self" when
        // it is negative. Clients have to accept both.
        if (credit >= 0)
            psx::debug::append_fmt(item, "%d}", credit);
        else
            item += "\"self\"}";
        // An entry is built apart and added whole or not at all, so the limit never cuts one in
        // the middle and the closing brackets still give valid JSON.
        if (out.size() + item.size() >= psx::debug::kOverrideListLimit) break;
        out += item;
        first = false;
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}
