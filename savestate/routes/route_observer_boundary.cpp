// The capture observer's per-boundary work: the optional traces (the serial-port one in
// route_observer_histories.cpp), the full-audit rows, the checkpoints with their RAM hash
// and screenshot, the input end and the completion record.
#include <algorithm>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/display_pixels.h"
#include "gpu/display_state.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/precise_slice.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "savestate/routes/route_observer.h"
#include "savestate/routes/route_observer_state.h"
#include "savestate/routes/route_switches.h"
#include "savestate/seams/debug.h"
#include "savestate/seams/renderers.h"

namespace psx::savestate::route {

namespace {

using Text = std::string;

Text num(uint64_t v) { return std::to_string(v); }

// Writes a whole line and flushes it; the failure text otherwise.
void write_line(std::FILE* f, const Text& line, const char* failure) {
    // A short write and a failed flush are treated alike. The flush after each line hands it to
    // the system at once, so lines already recorded survive if the process later dies without
    // closing the file.
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fflush(f) != 0) observation_failed(failure);
}

// Accepts null, since the optional traces may never have been opened. The pointer is cleared
// before the result is checked, so a stream is never closed twice and the boundary function sees
// the trace as off.
void close_file(std::FILE*& f, const char* failure) {
    if (!f) return;
    const int rc = std::fclose(f);
    f = nullptr;
    if (rc != 0) observation_failed(failure);
}

// Opens a JSON object and leaves it open: the caller appends fields that start with a comma and
// must supply the closing brace.
Text head(uint32_t f, uint64_t r) {
    return "{\"frame\":" + num(f) + ",\"runtime_frame\":" + num(r) + ",\"boundary\":\"before_next_input\"";
}

// The key comes back without quotes, so each caller adds its own.
const char* words_key(bool applied) {
    if (observer().dualshock) return applied ? "applied_controller_sha256" : "supplied_controller_sha256";
    return applied ? "applied_words_sha256" : "supplied_words_sha256";
}

// The field starts with a comma and so can only follow an earlier one. The chain is taken as
// const, which lets a caller print the hash so far and keep extending the chain afterwards.
Text field_hex(const char* key, const PsxSha256Ctx& chain) { return Text(",\"") + key + "\":\"" + chain_hex(chain) + "\""; }

// Appends one 32-byte row per boundary and requires the frame and runtime counters to advance in
// step. With boot boundary 500, frame 1 must arrive at runtime frame 501 and frame 2 at 502; any
// other pair ends the observation as failed.
void full_audit_row(Observer& o, uint32_t f, uint64_t r) {
    if (o.noted_source) observation_failed("full audit requested frame was never applied");
    if (f == 0) {
        // Boundary 0 is accepted once, before any row. It writes no row and only fixes the runtime
        // frame from which later boundaries are measured.
        if (o.rows || o.boot_taken) observation_failed("full audit boundary rewound or duplicated");
        o.boot_boundary = r;
        o.boot_taken = true;
        return;
    }
    // The frame must be the next row and must also equal the number of samples applied so far,
    // source and tail together. A skipped or repeated boundary breaks the first test, a lost or
    // doubled sample the second.
    if (f != o.rows + 1 || f != o.full_frames + o.tail_frames)
        observation_failed("full audit missing/duplicate/out-of-order boundary");
    if (!o.boot_taken || r != o.boot_boundary + f)
        observation_failed("full audit application is early or late from the boot boundary");
    if (o.rows && r != o.last_row_runtime + 1) observation_failed("full audit runtime boundary shifted");
    // Starting from zero keeps bytes 15, 30 and 31 defined, as well as the port 2 bytes when that
    // port is not recorded. The rows are hashed, so stray bytes would change the result between
    // identical runs.
    uint8_t row[32] = {};
    // Stored least significant byte first whatever the host's byte order: frame 300 becomes 2C 01
    // 00 00. The runtime frame follows the same way in bytes 4 to 11.
    for (int i = 0; i < 4; ++i) row[i] = uint8_t(f >> (8 * i));
    for (int i = 0; i < 8; ++i) row[4 + i] = uint8_t(r >> (8 * i));
    row[12] = 1;
    row[13] = 2;
    row[14] = o.port2_neutral ? 2 : 0;
    std::copy(o.row_p1.bytes, o.row_p1.bytes + 7, row + 16);
    if (o.port2_neutral) std::copy(o.row_p2.bytes, o.row_p2.bytes + 7, row + 23);
    if (std::fwrite(row, 1, sizeof row, o.rows_file) != sizeof row) observation_failed("full audit row write");
    // The hash takes the same bytes that went to the file, in the same order, so it can be
    // compared with a hash of the rows file.
    psx_sha256_update(&o.rows_chain, row, sizeof row);
    ++o.rows;
    o.last_row_runtime = r;
    // Zero can stand for "not set yet" because a row's runtime frame is the boot boundary plus at
    // least 1.
    if (!o.first_delivery_end) o.first_delivery_end = r;
    o.last_delivery_end = r;
    // Flushes every 60 rows and also at the input end and the last tail frame. The sum is made in
    // 64 bits so that end plus tail cannot wrap.
    if ((o.rows % 60 == 0 || f == o.end || uint64_t(f) == uint64_t(o.end) + o.tail) && std::fflush(o.rows_file) != 0)
        observation_failed("full audit row flush");
}

void video_line(Observer& o, uint32_t f, uint64_t r) {
    uint32_t v[5], field[3];
    gpu_observer_video_state(v);
    interrupts_observer_field_state(field);
    write_line(o.video_file,
               head(f, r) + ",\"cycle\":" + num(psx_cycle_count) + ",\"display_mode\":" + num(v[0]) +
                   ",\"vertical_start\":" + num(v[1]) + ",\"vertical_end\":" + num(v[2]) + ",\"gpu_field\":" +
                   num(v[3]) + ",\"lcf\":" + num(v[4]) + ",\"cycles_since_vblank\":" + num(field[0]) +
                   ",\"next_period\":" + num(field[1]) + ",\"profile_field\":" + num(field[2]) + "}\n",
               "video state write");
}

void cpu_line(Observer& o, uint32_t f, uint64_t r) {
    const CPUState* cpu = debug_cpu_ptr;
    // This trace has no meaning without a CPU, so a null pointer is a failure here, while the RAM
    // watch line writes zeros instead.
    if (!cpu) observation_failed("CPU state unavailable");
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], remainders[3];
    timers_get_snapshot(counts, modes, targets, toggles, remainders);
    // Register 31 is the MIPS return address; coprocessor 0 registers 12, 13 and 14 are status,
    // cause and exception PC.
    Text line = head(f, r) + ",\"pc\":" + num(cpu->pc) + ",\"ra\":" + num(cpu->gpr[31]) + ",\"sr\":" +
                num(cpu->cop0[12]) + ",\"cause\":" + num(cpu->cop0[13]) + ",\"epc\":" + num(cpu->cop0[14]) +
                ",\"i_stat\":" + num(i_stat) + ",\"i_mask\":" + num(i_mask) + ",\"timers\":[";
    for (int i = 0; i < 3; ++i)
        line += Text(i ? "," : "") + "{\"channel\":" + num(uint32_t(i)) + ",\"counter\":" + num(counts[i]) +
                ",\"mode\":" + num(modes[i]) + ",\"target\":" + num(targets[i]) + ",\"irq_line\":" + num(toggles[i]) +
                ",\"fraction\":" + num(remainders[i]) + "}";
    write_line(o.cpu_file, line + "]}\n", "CPU state write");
}

void watch_line(Observer& o, uint32_t f, uint64_t r) {
    const CPUState* cpu = debug_cpu_ptr;
    Text line = head(f, r) + ",\"cpu_pc\":" + num(cpu ? cpu->pc : 0) + ",\"cpu_ra\":" + num(cpu ? cpu->gpr[31] : 0) +
                ",\"ram_u16\":{";
    for (size_t i = 0; i < o.watches.size(); ++i) {
        const uint32_t a = o.watches[i];
        char key[16];
        std::snprintf(key, sizeof key, "%06X", a);
        // Joins two bytes in little-endian order: 34 followed by 12 in RAM gives 0x1234, printed
        // as 4660. Both a and a + 1 are read, so a watched address must lie at least one byte
        // before the end of RAM.
        line += Text(i ? "," : "") + "\"" + key + "\":" + num(uint32_t(g_psx_ram[a] | g_psx_ram[a + 1] << 8));
    }
    write_line(o.watch_file, line + "}}\n", "RAM watch write");
}

// With end 1000, tail 120 and interval 300, checkpoints fall at 0, 300, 600, 900 and 1000, then at
// 1020, 1080 and 1120. The tail uses an interval of at most 60, and the input end and last frame
// are due even off the interval.
bool checkpoint_due(const Observer& o, uint32_t f) {
    const uint64_t last = uint64_t(o.end) + o.tail;
    if (f == o.end || f == last) return true;
    const uint32_t every = f > o.end ? std::min<uint32_t>(o.every, 60) : o.every;
    return f % every == 0;
}

struct Screenshot {
    uint32_t width = 1, height = 1;
    bool disabled = false;
};

// The displayed picture as the player sees it, 8-bit RGB; a disabled display is one black pixel.
Screenshot write_screenshot(uint32_t f, const GpuDisplayInfo& info) {
    Screenshot shot;
    shot.disabled = info.disabled != 0;
    if (!shot.disabled) {
        // A size out of range becomes 1 and is not clamped to the limit: a width of 700 gives 1,
        // not 640. This bounds the buffer at 640 x 512 x 3 bytes.
        shot.width = info.width >= 1 && info.width <= 640 ? info.width : 1;
        shot.height = info.height >= 1 && info.height <= 512 ? info.height : 1;
    }
    std::vector<uint8_t> rgb;
    try {
        rgb.assign(size_t(shot.width) * shot.height * 3, 0);
    } catch (const std::bad_alloc&) {
        observation_failed("screenshot allocation");
    }
    if (!shot.disabled)
        for (uint32_t y = 0; y < shot.height; ++y)
            for (uint32_t x = 0; x < shot.width; ++x) {
                uint8_t* px = &rgb[(size_t(y) * shot.width + x) * 3];
                gpu_display_pixel_rgb(&info, int(x), int(y), &px[0], &px[1], &px[2]);
            }
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", f);
    std::FILE* file = input_route_observer_output(name);
    const bool written = write_stored_png(file, shot.width, shot.height, rgb.data());
    // The close comes first in the test so that it also happens after a failed write.
    if (std::fclose(file) != 0 || !written) observation_failed("screenshot write");
    return shot;
}

void checkpoint(Observer& o, uint32_t f, uint64_t r) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // Both renderers are synced before the screenshot reads pixels. A disabled display needs no
    // sync, as its picture is one black pixel whatever was drawn.
    if (!info.depth24 && !info.disabled) {
        gl_renderer_sync_cpu();
        vk_renderer_sync_cpu();
    }
    uint8_t ram[32];
    psx_sha256_compute(g_psx_ram, g_psx_ram_size, ram);
    const Text applied = field_hex(words_key(true), o.applied);
    const Text supplied = field_hex(words_key(false), o.supplied);
    // The PNG is written and closed before the checkpoint line is, so a line in the checkpoint
    // file implies that its screenshot exists.
    const Screenshot shot = write_screenshot(f, info);
    // Input and tail frames are split at the end: with end 1000, frame 1020 gives 1000 input
    // frames and 20 tail ticks. The comparison before the subtraction keeps the unsigned
    // difference from wrapping.
    const Text line = head(f, r) + ",\"ram_bytes\":" + num(g_psx_ram_size) + ",\"ram_sha256\":\"" + sha256_hex(ram) +
                      "\"" + applied + supplied + ",\"sio_samples\":" + num(o.n) +
                      ",\"input_frames\":" + num(std::min(o.end, f)) +
                      ",\"neutral_tail_ticks\":" + num(f > o.end ? f - o.end : 0) + ",\"width\":" + num(shot.width) +
                      ",\"height\":" + num(shot.height) + ",\"display_disabled\":" + (shot.disabled ? "true" : "false") +
                      closing_fields() + "}\n";
    if (std::fwrite(line.data(), 1, line.size(), o.checkpoints) != line.size()) observation_failed("checkpoint write");
    if (std::fflush(o.checkpoints) != 0) observation_failed("checkpoint flush");
}

// A record written whole into a new file of the capture directory.
void write_record(const char* name, const Text& json, const char* write_failure, const char* close_failure) {
    std::FILE* f = input_route_observer_output(name);
    if (std::fwrite(json.data(), 1, json.size(), f) != json.size()) {
        std::fclose(f);
        observation_failed(write_failure);
    }
    if (std::fclose(f) != 0) observation_failed(close_failure);
}

// Closes the capture streams first and writes complete.json after them, so that record appears
// only when every earlier close succeeded.
void complete(Observer& o, uint32_t f) {
    if (!o.watches.empty()) {
        std::FILE* w = input_route_observer_output("ram-writes.jsonl");
        const int ok = debug_server_dump_watched_writes(w, o.watches.data(), uint32_t(o.watches.size()));
        if (std::fclose(w) != 0 || !ok) observation_failed("RAM write metadata export");
    }
    close_file(o.watch_file, "RAM watch close");
    close_file(o.cpu_file, "CPU state close");
    close_file(o.video_file, "video state close");
    // The histories are dumped while the trace file is still open, so this must stay ahead of the
    // close.
    if (o.sio_file) {
        dump_histories();
        close_file(o.sio_file, "SIO trace close");
    }
    close_file(o.rows_file, "full audit close");
    close_file(o.checkpoints, "checkpoint close");
    const Text words = chain_hex(o.applied);
    write_record("complete.json",
                 "{\"frame\":" + num(f) + ",\"input_frames\":" + num(o.end) + ",\"neutral_tail_ticks\":" + num(o.tail) +
                     ",\"stop_reason\":\"declared_observation_end_before_next_sample\",\"" + words_key(true) +
                     "\":\"" + words + "\",\"game_outcome\":\"unclassified\"" + closing_fields() + "}\n",
                 "completion write", "completion close");
    std::printf("input_route_complete: frames=%u words_sha256=%s\n", o.end, words.c_str());
    psx_slice_diag_write(o.dir.c_str());
    std::fflush(stdout);
    // Without terminal_return the process ends here with status 0. Otherwise the frame is kept for
    // the caller to query, and clearing observing stops later boundaries from being checked or
    // checkpointed.
    if (!o.terminal_return) std::exit(0);
    o.terminal_frame = f;
    o.observing = false;
}

// The mode model is consulted first; the axis model matters only when the mode is unset or matches
// neither name.
const char* controller_profile() {
    const auto mode = switches::kRouteModeModel.get();
    if (mode && *mode == "octoshock-2.4.2") return "octoshock-2.4.2-dualshock-mode";
    if (mode && *mode == "nymashock-1.29.0") return "nymashock-1.29.0-dualshock-mode";
    const auto axis = switches::kRouteAxisModel.get();
    return axis && *axis == "octoshock-byte" ? "octoshock-byte-dualshock-neutral-analog"
                                             : "nymashock-2.9.1-dualshock-neutral-analog";
}

} // namespace

// Shared by checkpoint lines, input-end.json and complete.json, so all three report the running
// state under the same keys. Returns fields with leading commas and no closing brace, or an empty
// text when no option applies.
Text closing_fields() {
    const Observer& o = observer();
    Text s;
    // The three zero counts at the end can be constants: full_audit_row ends the process at the
    // first missing, repeated or misplaced frame, so no record is written after one.
    if (o.full_audit)
        s += ",\"full_applied_input_schema\":\"TAS_SOURCE_CONTROLLER_V1\"" +
             field_hex("full_applied_input_sha256", o.full_chain) +
             ",\"full_applied_original_frames\":" + num(o.full_frames) +
             field_hex("tail_applied_input_sha256", o.tail_chain) + ",\"tail_applied_frames\":" + num(o.tail_frames) +
             field_hex("runtime_boundary_rows_sha256", o.rows_chain) + ",\"runtime_boundary_rows\":" + num(o.rows) +
             ",\"first_delivery_end_runtime_frame\":" + num(o.first_delivery_end) +
             ",\"last_delivery_end_runtime_frame\":" + num(o.last_delivery_end) +
             ",\"missing_frames\":0,\"duplicate_frames\":0,\"out_of_order_frames\":0";
    if (o.dualshock) {
        if (o.port2_neutral) s += ",\"port2_controller\":\"dualshock-neutral\"";
        s += Text(",\"controller_profile\":\"") + controller_profile() + "\"" +
             field_hex("expected_protocol_sha256", o.expected_chain) +
             field_hex("original_controller_sha256", o.supplied) + ",\"guest_analog_mode\":" + num(o.guest_analog);
    }
    if (o.two_pad)
        s += ",\"port_layout\":\"two-digital\"" + field_hex("applied_port2_words_sha256", o.port2_applied) +
             field_hex("supplied_port2_words_sha256", o.port2_supplied);
    if (o.resumed) s += ",\"resumed_inputs\":" + num(o.resumed_inputs);
    return s;
}

} // namespace psx::savestate::route

using namespace psx::savestate::route;

// The order matters: delivery is checked first, then the audit row extends its chain, so a
// checkpoint at this boundary already covers it. Traces come before the checkpoint because
// completion closes their files.
extern "C" void input_route_observer_boundary(uint32_t f, uint64_t r) {
    Observer& o = observer();
    if (o.observing) {
        // At boundary f exactly f samples must have been delivered, with none still waiting on
        // either port.
        if (o.pending || o.port2_pending || o.n != f)
            observation_failed("boundary does not follow exact SIO delivery count");
        if (o.full_audit) full_audit_row(o, f, r);
    }
    if (o.video_file) video_line(o, f, r);
    if (o.cpu_file) cpu_line(o, f, r);
    if (o.sio_file) write_sio_trace(o, f);
    if (o.watch_file) watch_line(o, f, r);
    if (!o.observing || !checkpoint_due(o, f)) return;
    checkpoint(o, f, r);
    // With a tail of 0 the input end and the completion fall on the same boundary, and this record
    // must come first because completion may end the process.
    if (f == o.end)
        write_record("input-end.json",
                     "{\"frame\":" + num(f) + ",\"" + words_key(true) + "\":\"" + chain_hex(o.applied) +
                         "\",\"neutral_tail_ticks_planned\":" + num(o.tail) + closing_fields() + "}\n",
                     "input end write", "input end close");
    if (uint64_t(f) == uint64_t(o.end) + o.tail) complete(o, f);
}
