// Route records into run-length steps: consecutive equal records share one step, so a
// route of any length that holds its input costs one step. Records are read in blocks; the
// checks still run record by record, so the first failing record decides the reason.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "savestate/routes/input_route_format.h"

namespace {

constexpr size_t kBlockRecords = 4096;

// Built byte by byte, so the result does not depend on the host's byte order: 01 02 00 00 gives
// 513. The top byte is widened before the shift to keep it out of a signed int's sign bit.
uint32_t u32_at(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Calls check(record, number) for records 1..frames: it returns null to go on or a reason.
template <typename Check>
const char* each_record(FILE* file, uint32_t frames, size_t size, const char* short_text, Check check) {
    std::vector<uint8_t> block(kBlockRecords * size);
    uint32_t number = 0;
    while (number < frames) {
        const size_t want = std::min<size_t>(kBlockRecords, frames - number);
        // The item size is 1, so got counts bytes and a record cut in half can be told from a
        // whole one.
        const size_t got = std::fread(block.data(), 1, want * size, file);
        const size_t whole = got / size;
        for (size_t i = 0; i < whole; ++i)
            if (const char* reason = check(&block[i * size], ++number)) return reason;
        // Tested after the whole records of the block are checked. With 8-byte records, 20 bytes
        // read give 2 checked records, and a bad one among them is reported before the shortness.
        if (whole < want) return short_text;
    }
    uint8_t extra;
    // The file must end right after the last record. fread returns 0 for an error as well as for
    // the end, so ferror is asked too. With frames = 0 only an empty file passes.
    if (std::fread(&extra, 1, 1, file) != 0 || std::ferror(file)) return "trailing bytes/read error";
    return nullptr;
}

template <typename Step, typename Same, typename Fill>
const char* add_step(Step* steps, uint32_t& count, uint32_t capacity, Same same, Fill fill) {
    // Only the last step is compared, because steps must keep their order in time: inputs A A B A
    // become three steps with counts 2, 1, 1. On success the counts add up to the number of
    // frames.
    if (count > 0 && same(steps[count - 1])) {
        ++steps[count - 1].count;
        return nullptr;
    }
    // Checked only when a new step is needed, so a full table still takes repeats of its last
    // step.
    if (count >= capacity) return "step capacity";
    Step& s = steps[count++];
    s = Step{};
    s.count = 1;
    fill(s);
    return nullptr;
}

} // namespace

extern "C" {

// Returns null on success, else the reason. A record is 8 bytes: its number, the button word and
// two zero bytes.
const char* input_route_read_records_capacity(FILE* file, uint32_t frames, InputRouteStep* steps, uint32_t* out_steps,
                                              uint32_t capacity) {
    uint32_t count = 0;
    const char* reason = each_record(file, frames, 8, "short record", [&](const uint8_t* r, uint32_t n) -> const char* {
        // Numbers start at 1, not 0, so a lost, repeated or swapped record breaks the sequence.
        if (u32_at(r) != n || r[6] != 0 || r[7] != 0) return "record sequence/reserved";
        const uint16_t buttons = u16_at(r + 4);
        return add_step(
            steps, count, capacity, [&](const InputRouteStep& s) { return s.buttons == buttons; },
            [&](InputRouteStep& s) { s.buttons = buttons; });
    });
    // After a failure the count is 0 although steps may already be partly filled, so callers must
    // go by the count and not by the table.
    if (out_steps) *out_steps = reason ? 0 : count;
    return reason;
}

// A record is 12 bytes: number, button word, four stick bytes, an Analog byte of 0 or 1, and a
// zero byte.
const char* input_dualshock_route_read_records_capacity(FILE* file, uint32_t frames, InputRouteDualShockStep* steps,
                                                        uint32_t* out_steps, uint32_t capacity) {
    uint32_t count = 0;
    const char* reason = each_record(file, frames, 12, "short record", [&](const uint8_t* r, uint32_t n) -> const char* {
        if (u32_at(r) != n || r[10] > 1 || r[11] != 0) return "record sequence/button/reserved";
        const uint16_t buttons = u16_at(r + 4);
        const uint8_t* sticks = r + 6;
        const uint8_t analog = r[10];
        return add_step(
            steps, count, capacity,
            [&](const InputRouteDualShockStep& s) {
                // All three parts must match, so a stick that moves by a single unit starts a new
                // step. Noisy sticks therefore use up capacity much faster than buttons do.
                return s.buttons == buttons && std::memcmp(s.sticks, sticks, 4) == 0 && s.analog == analog;
            },
            [&](InputRouteDualShockStep& s) {
                s.buttons = buttons;
                std::memcpy(s.sticks, sticks, 4);
                s.analog = analog;
            });
    });
    if (out_steps) *out_steps = reason ? 0 : count;
    return reason;
}

// A record is 12 bytes: number, then each port's button word followed by a zero word. A change on
// either port starts a new step for both.
const char* input_route_read_two_pad_records_capacity(FILE* file, uint32_t frames, InputRouteTwoPadStep* steps,
                                                      uint32_t* out_steps, uint32_t capacity) {
    uint32_t count = 0;
    const char* reason =
        each_record(file, frames, 12, "short two-port record", [&](const uint8_t* r, uint32_t n) -> const char* {
            if (u32_at(r) != n) return "two-port record sequence";
            if (u16_at(r + 6) != 0 || u16_at(r + 10) != 0) return "two-port record reserved";
            const uint16_t p1 = u16_at(r + 4), p2 = u16_at(r + 8);
            return add_step(
                steps, count, capacity,
                [&](const InputRouteTwoPadStep& s) { return s.port1 == p1 && s.port2 == p2; },
                [&](InputRouteTwoPadStep& s) {
                    s.port1 = p1;
                    s.port2 = p2;
                });
        });
    if (out_steps) *out_steps = reason ? 0 : count;
    return reason;
}

} // extern "C"
