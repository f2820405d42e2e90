// The GTE commands: the register file of the registered CPU, and the GTE's four
// diagnostic exports spliced between brackets.
#include <cstdlib>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "machine/gte/gte_precision.h"

namespace {

// The arithmetic stays in long long so that a negative or huge request is brought into range
// before a handler casts it to size_t for a buffer size. With limits 1 and 4096, 0 becomes 1 and
// 9000 becomes 4096.
long long clamped(const char* line, const char* key, long long fallback, long long lo, long long hi) {
    const long long v = psx::debug::json_get_int(line, key, fallback);
    return v < lo ? lo : v > hi ? hi : v;
}

// The export's entries in a buffer sized for the records asked for; replies "oom" and
// returns false when the buffer cannot be had.
bool export_entries(int id, int (*dump)(char*, uint32_t), size_t bytes, std::string& entries, int& emitted) {
    std::vector<char> buf;
    try {
        // The zero fill means the assign from buf.data() below stops at a terminator even if the
        // export writes nothing, which gives an empty entries string.
        buf.assign(bytes, '\0');
    } catch (const std::bad_alloc&) {
        psx::debug::send_error(id, "oom");
        return false;
    }
    // The export receives only the buffer and its size, so a requested count acts through that
    // size alone. How many records were written is known only from the return value, which the
    // handlers report as emitted.
    emitted = dump(buf.data(), static_cast<uint32_t>(buf.size()));
    entries.assign(buf.data());
    return true;
}

// Appends to out rather than replacing it, and reads exactly 32 words, so the caller's array must
// hold at least that many.
void hex_words(std::string& out, const uint32_t* words) {
    // The longest item is a comma, two quotes, 0x and eight digits: 13 characters plus the
    // terminator.
    char item[16];
    out += '[';
    for (int i = 0; i < 32; ++i) {
        std::snprintf(item, sizeof item, i ? ",\"0x%08X\"" : "\"0x%08X\"", words[i]);
        out += item;
    }
    out += ']';
}

} // namespace

void handle_gte_state(int id, const char*) {
    const CPUState* cpu = psx::debug::bound_cpu();
    if (!cpu) return psx::debug::send_error(id, "no cpu");
    std::string ctrl, data;
    hex_words(ctrl, cpu->gte_ctrl);
    hex_words(data, cpu->gte_data);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gte_exec\":%llu,\"gte_ctrl\":%s,\"gte_data\":%s}", id,
                          static_cast<unsigned long long>(gte_get_exec_count()), ctrl.c_str(), data.c_str());
}

void handle_gte_ring_dump(int id, const char* line) {
    const long long count = clamped(line, "count", 64, 1, 4096);
    std::string entries;
    int emitted = 0;
    // Each record is allowed 720 bytes, with 256 spare; the top count of 4096 asks for 2949376
    // bytes, well inside the uint32_t the export takes. On false the oom reply has already gone
    // out, so returning silently keeps it to one reply per request.
    if (!export_entries(id, gte_rtp_ring_dump_json, static_cast<size_t>(count) * 720 + 256, entries, emitted)) return;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"emitted\":%d,\"entries\":[%s]}", id,
                          static_cast<unsigned long long>(gte_rtp_ring_total()), emitted, entries.c_str());
}

void handle_gte_intpl_dump(int id, const char* line) {
    const long long count = clamped(line, "count", 64, 1, 512);
    long long offset = psx::debug::json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    std::string entries;
    int emitted = 0;
    if (!export_entries(id, gte_intpl_ring_dump_json, static_cast<size_t>(count) * 420 + 256, entries, emitted)) return;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"emitted\":%d,\"offset\":%lld,\"entries\":[%s]}", id,
                          static_cast<unsigned long long>(gte_intpl_ring_total()), emitted, offset, entries.c_str());
}

void handle_gte_frame_stats(int id, const char* line) {
    const long long frames = clamped(line, "frames", 120, 1, 512);
    std::string entries;
    int emitted = 0;
    // A frame's entry is allowed 96 bytes, so the default of 120 frames asks for 11776 bytes.
    if (!export_entries(id, gte_fstat_dump_json, static_cast<size_t>(frames) * 96 + 256, entries, emitted)) return;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"emitted\":%d,\"frames\":[%s]}", id, emitted, entries.c_str());
}

void handle_gte_latch_dump(int id, const char* line) {
    const long long count = clamped(line, "count", 64, 1, 256);
    std::string entries;
    int emitted = 0;
    if (!export_entries(id, gte_latch_dump_json, static_cast<size_t>(count) * 720 + 256, entries, emitted)) return;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"latch_total\":%llu,\"emitted\":%d,\"entries\":[%s]}", id,
                          static_cast<unsigned long long>(gte_latch_total()), emitted, entries.c_str());
}
