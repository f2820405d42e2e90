// A route file loaded at power-on and played one frame per pad sample, and the seek that
// moves it after a state load.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "debug/input/input_overrides.h"
#include "debug/input/input_route_switches.h"
#include "debug/input/input_route_v1.h"
#include "debug/input/input_update.h"
#include "devices/sio/sio.h"
#include "machine/seams/frontend.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/routes/route_observer.h"
#include "savestate/routes/route_switches.h"

namespace {

using psx::debug::InputRoute;
using psx::debug::kRouteStepRoom;

enum class Kind { TwoPad, DualShock, Digital };

// Little-endian: bytes 0C 00 00 00 read as 12. Each cast widens its byte before the shift, so a
// top byte of 0x80 or more never lands in the sign bit of an int.
uint32_t u32_at(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int refuse(const char* reason) {
    std::fprintf(stderr, "input route rejected: %s\n", reason);
    return 0;
}

// The reader's text, else a failed close.
const char* close_and_check(std::FILE* f, const char* reason) {
    // Closes the file even when the read failed, which ends the loader's ownership of it. The
    // reader's reason wins over a close error.
    const bool closed = std::fclose(f) == 0;
    if (reason) return reason;
    return closed ? nullptr : "close error";
}

template <typename T>
std::unique_ptr<T[]> step_table() {
    // Null instead of an exception when memory runs out, so the loader can still close its file
    // and report.
    return std::unique_ptr<T[]>(new (std::nothrow) T[kRouteStepRoom]);
}

// Shared last stage of the three loaders, run once nothing can fail any more. It drops port 1's
// forced buttons, hold and axes; forced port-2 buttons, triggers and pad type stay. The step array
// must already be filled, and first_frames must be the count of step 0, because remaining belongs
// to the step at index.
void start_route(uint32_t steps, uint32_t first_frames) {
    psx::debug::InputOverrides& o = psx::debug::input_overrides_mut();
    o.buttons = -1;
    o.hold = 0;
    o.axes_active = 0;
    InputRoute& r = psx::debug::input_route();
    r.steps = steps;
    r.index = 0;
    r.remaining = first_frames;
    r.consumed = 0;
    r.owed = false;
    r.port2_word = 0xFFFF;
    r.preloaded = true;
    r.active = true;
}

// Reads into a temporary table, so a refused file never touches the route store. The stored step
// count stays 0 until start_route, so a failed attempt does not block a later preload.
int preload_two_pad(std::FILE* f) {
    auto tmp = step_table<InputRouteTwoPadStep>();
    if (!tmp) {
        std::fclose(f);
        return refuse("out of memory");
    }
    uint32_t steps = 0, frames = 0;
    const char* reason = close_and_check(f, input_route_session_read_v3_two_digital(f, tmp.get(), &steps, &frames));
    if (!reason && psx::switches::kUpdateClock.get()) reason = "two-pad routes do not admit input retiming";
    if (reason) return refuse(reason);
    InputRouteStep* route = psx::debug::input_route_steps();
    uint16_t* p2 = psx::debug::input_route_port2_words();
    // Split over two parallel arrays with one index: the common route step carries port 1, and its
    // port-2 word sits at the same position.
    for (uint32_t i = 0; i < steps; ++i) {
        route[i] = {tmp[i].count, tmp[i].port1};
        p2[i] = tmp[i].port2;
    }
    if (!input_route_observer_two_digital_init(frames) || !input_instruction_histogram_configure()) return 0;
    psx::debug::input_route().two_pad = true;
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u format=PSXRTI3 ports=two-digital\n", frames,
                steps);
    std::fflush(stdout);
    start_route(steps, steps ? route[0].count : 0);
    return 1;
}

int preload_dualshock(std::FILE* f, bool v3) {
    auto tmp = step_table<InputRouteDualShockStep>();
    if (!tmp) {
        std::fclose(f);
        return refuse("out of memory");
    }
    uint32_t steps = 0, frames = 0;
    const char* read = v3 ? input_route_session_read_v3_dualshock(f, tmp.get(), &steps, &frames)
                          : input_dualshock_route_read(f, tmp.get(), &steps, &frames);
    const char* reason = close_and_check(f, read);
    // The clock and ACK checks run whether or not the read succeeded, so their text replaces the
    // reader's.
    if (psx::switches::kUpdateClock.get()) reason = "DualShock does not admit input retiming";
    if (const auto ack = psx::switches::kRoutePadAckModel.get()) {
        if (*ack == "nymashock-2.8-gamepad") reason = "2.8 plain-gamepad ACK profile cannot qualify a DualShock route";
        else if (*ack == "octoshock-2.2.2-digital")
            reason = "digital Octoshock ACK profile cannot qualify a Nymashock DualShock";
    }
    if (!reason) {
        const auto mode = psx::switches::kRouteModeModel.get();
        const bool qualified = mode && (*mode == "octoshock-2.4.2" || *mode == "nymashock-1.29.0");
        // Without one of the two named mode models, the first step with a nonzero analog field
        // refuses the whole route; with one, the scan is skipped.
        for (uint32_t i = 0; i < steps && !qualified; ++i)
            if (tmp[i].analog) {
                reason = "physical Analog press is not qualified";
                break;
            }
    }
    if (reason) return refuse(reason);
    if (!input_route_observer_dualshock_init(frames) || !input_instruction_histogram_configure()) return 0;
    std::memcpy(psx::debug::dualshock_route_steps(), tmp.get(), sizeof(InputRouteDualShockStep) * steps);
    // Port 1 admitted cold: a lone, configuration-capable pad in digital mode at rest.
    sio_set_multitap(0);
    sio_set_pad_connected(0, 1);
    sio_set_pad_config_capable(0, 1);
    sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_state_slot(0, 0xFFFF);
    psx::debug::input_route().dualshock = true;
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u format=PSXRTI2 physical_analog=neutral_only\n",
                frames, steps);
    std::fflush(stdout);
    start_route(steps, steps ? tmp[0].count : 0);
    return 1;
}

int preload_digital(std::FILE* f, bool v3) {
    auto tmp = step_table<InputRouteStep>();
    if (!tmp) {
        std::fclose(f);
        return refuse("out of memory");
    }
    uint32_t steps = 0, frames = 0;
    const char* read = v3 ? input_route_session_read_v3_digital(f, tmp.get(), &steps, &frames)
                          : input_route_read(f, tmp.get(), &steps, &frames);
    if (const char* reason = close_and_check(f, read)) return refuse(reason);
    InputRouteStep* route = psx::debug::input_route_steps();
    std::memcpy(route, tmp.get(), sizeof(InputRouteStep) * steps);
    InputRoute& r = psx::debug::input_route();
    r.steps = steps; // the update clock expands what the store holds
    if (!update_configure(steps, frames)) {
        // Back to 0, since a nonzero step count would make every later preload refuse.
        r.steps = 0;
        return 0;
    }
    const bool update = psx::debug::update_mode_on();
    if (!input_route_observer_init(update ? psx::debug::update_watchdog_frame() : frames) ||
        !input_instruction_histogram_configure()) {
        r.steps = 0;
        psx::debug::update_forget(); // no route: the polls go back to the pad
        return 0;
    }
    if (update) {
        r.update_mode = true;
        // Opened after the observer is initialised, because the log goes into its output folder.
        psx::debug::update_set_log(input_route_observer_output("update-clock.jsonl"));
    }
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u\n", frames, steps);
    std::fflush(stdout);
    start_route(steps, steps ? route[0].count : 0);
    return 1;
}

} // namespace

extern "C" {

int debug_server_preload_input_route(const char* path) {
    const InputRoute& r = psx::debug::input_route();
    // A finished route keeps its nonzero step count, so it blocks a second preload just as a
    // running one does.
    if (s_frame_count != 0 || r.active || r.steps != 0 || !path) return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    uint8_t head[16] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    // Eight bytes are enough to tell the versions apart. The rewind matters because the header is
    // read again, as the version-1 reader does from its first byte.
    if (got < 8 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    const bool v2 = std::memcmp(head, "PSXRTI2", 8) == 0;
    const bool v3 = std::memcmp(head, "PSXRTI3", 8) == 0;
    if (v3 && input_route_session_port_count() == 2) return preload_two_pad(f);
    // In a version-3 head the word at offset 12 picks the layout: 12 means DualShock. It is looked
    // at only when all 16 bytes arrived. A head with neither tag goes to the digital loader, whose
    // version-1 reader refuses an unknown one.
    if (v2 || (v3 && got >= 16 && u32_at(head + 12) == 12)) return preload_dualshock(f, v3);
    return preload_digital(f, v3);
}

// Walks the run lengths, taking each step's count off the target until the rest falls inside a
// step. With counts 3, 5, 2 and frame 4, step 0 leaves 1, which is below 5, so index becomes 1 and
// remaining 5 - 1 = 4. Two-pad routes are refused.
int debug_server_seek_input_route(uint32_t frame) {
    InputRoute& r = psx::debug::input_route();
    if (!r.preloaded || !r.active || r.two_pad) return 0;
    uint32_t f = frame;
    uint32_t i = 0;
    for (; i < r.steps; ++i) {
        const uint32_t n = r.dualshock ? psx::debug::dualshock_route_steps()[i].count
                                       : psx::debug::input_route_steps()[i].count;
        if (f < n) break;
        f -= n;
    }
    if (i < r.steps) {
        const uint32_t n = r.dualshock ? psx::debug::dualshock_route_steps()[i].count
                                       : psx::debug::input_route_steps()[i].count;
        r.index = i;
        r.remaining = n - f;
    } else {
        // At or past the end: frame 10 with those counts finds no step, so the route stops, yet
        // the call still reports success.
        r.index = r.steps;
        r.remaining = 0;
        r.active = false;
    }
    r.consumed = frame;
    r.owed = false;
    input_route_observer_resume(frame);
    return 1;
}

} // extern "C"
