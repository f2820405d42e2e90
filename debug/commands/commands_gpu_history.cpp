// The GPU's own diagnostic records: GP0 command counts, the GP0 command ring, the upload
// and readback histories, and the one-shot capture of shaded quads.
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/reply_text.h"
#include "gpu/correction_switches.h"
#include "gpu/gpu_diagnostics.h"

using psx::debug::append_fmt;

// Breaks the build when the record's layout changes size. A frame dump of the largest count, 65536
// records, takes 6,815,744 bytes at this size.
static_assert(sizeof(GpuGp0RingRecord) == 104, "the ring's records are 104 bytes");

// Reports how often each GP0 command byte was seen, keyed by its hex value.
void handle_gpu_opcodes(int id, const char*) {
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"opcodes\":{", id);
    bool first = true;
    // op is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int op = 0; op < 256; ++op) {
        const int n = gpu_get_opcode_count(static_cast<uint8_t>(op));
        // Commands with a count of zero are left out, so a missing key reads as zero.
        if (n == 0) continue;
        append_fmt(out, "%s\"0x%02X\":%d", first ? "" : ",", op, n);
        first = false;
    }
    if (out.size() > 4094) out.resize(4094);
    out += "}}";
    debug_server_send_line(out.c_str());
}

// Describes the command ring without dumping it, so a client can choose a frame between oldest and
// newest before asking for handle_gpu_frame_dump.
void handle_gpu_ring_stats(int id, const char*) {
    uint32_t oldest = 0, newest = 0;
    gpu_gp0_ring_frame_span(&oldest, &newest);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"capacity\":%u,\"max_words\":%u,"
        "\"oldest_frame\":%u,\"newest_frame\":%u}",
        id, static_cast<unsigned long long>(gpu_gp0_ring_total()), gpu_gp0_ring_capacity(), gpu_gp0_ring_max_words(),
        oldest, newest);
}

// Copies one frame's commands out of the ring into a private vector and formats them from there.
// The frame is required; the count limits the records copied.
void handle_gpu_frame_dump(int id, const char* line) {
    const long long frame = psx::debug::json_get_int(line, "frame", -1);
    if (frame < 0) return psx::debug::send_error(id, "missing frame");
    long long count = psx::debug::json_get_int(line, "count", 8192);
    // Counts below 2 become 1 and counts above 65536 become 65536, which bounds the allocation
    // below.
    count = count < 2 ? 1 : count > 65536 ? 65536 : count;
    std::vector<GpuGp0RingRecord> records;
    try {
        records.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return psx::debug::send_error(id, "alloc failed");
    }
    int n = gpu_gp0_ring_dump_frame(static_cast<uint32_t>(frame), records.data(), static_cast<uint32_t>(count));
    // Bounds the returned number to 0..count, since it is used to index records.
    n = n < 0 ? 0 : n > count ? static_cast<int>(count) : n;
    // The entries are built apart from the reply because the header, which comes first, carries
    // the number of entries written, and that is known after the loop.
    std::string entries;
    int returned = 0;
    for (int i = 0; i < n; ++i) {
        const GpuGp0RingRecord& r = records[static_cast<size_t>(i)];
        // Stops at 400 characters per record on average; returned then stays below n and the
        // header reports the smaller number.
        if (entries.size() >= 400u * static_cast<size_t>(n)) break;
        append_fmt(entries,
                   "%s{\"seq\":%u,\"op\":\"0x%02X\",\"n\":%u,\"src\":\"0x%08X\",\"ot\":\"0x%08X\",\"pc\":\"0x%08X\","
                   "\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"w\":[",
                   returned ? "," : "", r.seq, r.op, r.words, r.src, r.ot, r.pc, r.func, r.ra);
        // Up to 12 words are printed, while the n member keeps the recorded length: a 14-word
        // command shows n 14 and 12 words.
        const unsigned words = r.words < 12 ? r.words : 12;
        for (unsigned k = 0; k < words; ++k) append_fmt(entries, k ? ",\"0x%08X\"" : "\"0x%08X\"", r.w[k]);
        entries += ']';
        // 0x80 is the GP0 copy within video memory. Its records alone get the two extra members,
        // csp and bld.
        if (r.op == 0x80) {
            append_fmt(entries, ",\"csp\":\"0x%08X\",\"bld\":[", r.csp);
            // The list ends at the first zero or after six values.
            for (unsigned k = 0; k < 6 && r.bld[k]; ++k)
                append_fmt(entries, k ? ",\"0x%08X\"" : "\"0x%08X\"", r.bld[k]);
            entries += ']';
        }
        entries += '}';
        ++returned;
    }
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"count\":%d,\"max_words\":%u,\"entries\":[", id, frame,
               returned, gpu_gp0_ring_max_words());
    out += entries;
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Lists the recorded CPU-to-VRAM uploads. Each entry is put together from three getters that must
// be given the same index.
void handle_a0_history(int id, const char*) {
    const int count = gpu_get_a0_count();
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%d,\"uploads\":[", id, count);
    // The size limit can end the list early, so uploads may hold fewer entries than count says.
    for (int i = 0; i < count && out.size() < 65036; ++i) {
        // Declared inside the loop so each entry starts from zeros and cannot repeat values of the
        // one before.
        uint16_t x = 0, y = 0, w = 0, h = 0;
        uint32_t fw0 = 0, fw1 = 0, words = 0, func = 0, sp = 0, ra = 0, s1 = 0, s2 = 0, a0 = 0, a1 = 0, frame = 0;
        uint32_t stack[10] = {};
        gpu_get_a0_history(i, &x, &y, &w, &h, &fw0, &fw1, &words);
        gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stack);
        gpu_get_a0_src(i, &s2, &a0, &a1, &frame);
        append_fmt(out,
                   "%s{\"i\":%d,\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"words\":%u,"
                   "\"func\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"s1\":\"0x%08X\",\"s2\":\"0x%08X\","
                   "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u,\"stk\":[",
                   i ? "," : "", i, x, y, w, h, fw0, fw1, words, func, sp, ra, s1, s2, a0, a1, frame);
        for (int k = 0; k < 10; ++k) append_fmt(out, k ? ",\"0x%08X\"" : "\"0x%08X\"", stack[k]);
        out += "]}";
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Lists the recorded VRAM-to-CPU readbacks. count is the number of records on offer here, and
// total comes from a separate counter. As with the uploads, the size limit can make the list
// shorter than count.
void handle_c0_history(int id, const char*) {
    const int count = gpu_get_c0_count();
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%d,\"total\":%llu,\"reads\":[", id, count,
               static_cast<unsigned long long>(gpu_get_c0_total()));
    for (int i = 0; i < count && out.size() < 65236; ++i) {
        uint16_t x = 0, y = 0, w = 0, h = 0;
        uint32_t func = 0, sp = 0, s1 = 0, fw0 = 0, fw1 = 0, reads = 0;
        gpu_get_c0_history(i, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads);
        append_fmt(out,
                   "%s{\"i\":%d,\"frame\":%d,\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"func\":\"0x%08X\",\"sp\":\"0x%08X\","
                   "\"s1\":\"0x%08X\",\"fw0\":\"0x%08X\",\"fw1\":\"0x%08X\",\"reads\":%u}",
                   i ? "," : "", i, gpu_get_c0_frame(i), x, y, w, h, func, sp, s1, fw0, fw1, reads);
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}

// Only arms the capture and answers at once; the quads are fetched later with handle_get_quads.
void handle_capture_quads(int id, const char*) {
    gpu_arm_shaded_quad_capture();
    send_ok(id);
}

void handle_get_quads(int id, const char*) {
    // The getter is not told the array's size, so it must have GPU_SHADED_QUAD_CAPTURE_MAX
    // elements.
    GpuShadedQuadRecord quads[GPU_SHADED_QUAD_CAPTURE_MAX];
    const int n = gpu_get_shaded_quad_capture(quads);
    std::string out;
    append_fmt(out, "{\"id\":%d,\"ok\":true,\"count\":%d,\"quads\":[", id, n);
    for (int i = 0; i < n && out.size() < 7936; ++i) {
        const GpuShadedQuadRecord& q = quads[i];
        // v holds the four corners as x,y pairs. The mask drops the top byte of each colour,
        // because %06X sets a minimum width and would print eight digits for a larger value.
        append_fmt(out, "%s{\"v\":[%d,%d,%d,%d,%d,%d,%d,%d],\"c\":[\"0x%06X\",\"0x%06X\",\"0x%06X\",\"0x%06X\"]}",
                   i ? "," : "", q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.colour[0] & 0xFFFFFF,
                   q.colour[1] & 0xFFFFFF, q.colour[2] & 0xFFFFFF, q.colour[3] & 0xFFFFFF);
    }
    out += "]}";
    debug_server_send_line(out.c_str());
}
