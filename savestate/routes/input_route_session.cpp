// Admitting an input route and playing it into the pads. This is a release product: it
// plays routes from power-on and never records them. A refused admission leaves nothing
// behind: the step tables are freed and the markers cleared.
#include "savestate/routes/input_route_session.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "devices/sio/sio.h"
#include "machine/seams/frontend.h" // s_frame_count
#include "savestate/routes/route_observer.h"
#include "savestate/routes/route_session_state.h"
#include "savestate/routes/route_switches.h"
#include "savestate/seams/debug.h"

namespace psx::savestate::route {

namespace {

// Admits a route file once and then feeds it to the pads a frame at a time. Admission reads the
// file into local tables, checks them against the disc roster and the switches, starts a capture
// if one is asked for, and only then moves the result into the one shared Session. From there
// input_route_session_release_override takes the next word, and in doing so refreshes the sticks
// and the second port's word. The DualShock and port 2 calls hand out those stored values, so they
// must come after it for the same frame. The read_v3 functions at the end read an admitted PSXRTI3
// file again into a caller's table and refill the session's markers.
constexpr uint16_t kReleased = 0xFFFF;
constexpr uint8_t kCentre = 0x80;
// Upper bound for the name of the capture's complete.json, counting a terminating zero.
constexpr size_t kPathMax = 4096;

enum class Format { V1, V2, V3 };

const char* format_name(Format f) { return f == Format::V1 ? "PSXRTI1" : f == Format::V2 ? "PSXRTI2" : "PSXRTI3"; }

// Prints the one line that explains a refusal and frees the session's step tables. Code that has
// already printed its own reason calls drop_route_tables directly instead.
void refuse(const char* reason, const char* path) {
    std::fprintf(stderr, "input route rejected: %s (%s)\n", reason, path);
    drop_route_tables();
}

// The tables a reader fills; kept whole or freed whole.
struct Tables {
    // All three tables are made at the admitted size, since the kind of record in a PSXRTI3 file
    // is known only once it is being read, and the reader may fill up to 131,072 steps. install()
    // keeps one of them.
    std::vector<InputRouteStep> digital;
    std::vector<InputRouteDualShockStep> dualshock;
    std::vector<InputRouteTwoPadStep> two_pad;
};

// resize reports a lack of memory by throwing; it is turned into false here so that admission can
// close the file and refuse.
bool allocate(Tables& t) {
    try {
        t.digital.resize(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
        t.dualshock.resize(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
        t.two_pad.resize(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The table stays with the session and is reused by a later admission and by the preload readers.
// Its entries start uninitialised, so they mean something only up to the checkpoint count.
bool allocate_checkpoints(Session& s) {
    if (s.checkpoints) return true;
    s.checkpoints.reset(new (std::nothrow) InputRouteCheckpoint[INPUT_ROUTE_MAX_CHECKPOINTS]);
    return s.checkpoints != nullptr;
}

// Console events and the disc set must match the session's roster, disc by disc.
const char* check_event_roster(const Session& s, const InputRouteMeta& m) {
    if (m.console_event_count > 0) {
        if (!s.executor) return "console event executor not configured";
        for (uint32_t i = 0; i < m.console_event_count; ++i)
            if (m.console_events[i].kind == 1) return "console reset event not supported";
    }
    // A route with neither events nor discs passes whatever the roster holds. A disc set without
    // events is still compared.
    if (m.console_event_count == 0 && m.disc_count == 0) return nullptr;
    if (s.roster.size() != m.disc_count) return "console event disc roster count";
    for (uint32_t i = 0; i < m.disc_count; ++i) {
        DiscDigest d;
        // A nonzero result means the image could not be digested. Comparison goes by position, so
        // the right discs in a different order are refused.
        if (full_disc_digest(s.roster[i], d)) return "console event disc roster unreadable";
        if (!same_disc(d, m.discs[i])) return "console event disc roster digest";
    }
    return nullptr;
}

// An unset variable or any other text counts as not qualified. This matters only for routes with a
// step that presses the Analog button.
bool analog_model_qualified() {
    const auto model = switches::kRouteModeModel.get();
    return model && (*model == "octoshock-2.4.2" || *model == "nymashock-1.29.0");
}

// Brings the first port to a known start: no multitap, connected, analog off, sticks centred,
// nothing pressed. The argument is what separates a DualShock (true) from a plain digital pad
// (false).
void set_up_pad(bool config_capable) {
    sio_set_multitap(0);
    sio_set_pad_connected(0, 1);
    sio_set_pad_config_capable(0, config_capable ? 1 : 0);
    sio_set_pad_analog(0, 0, kCentre, kCentre, kCentre, kCentre);
    sio_set_pad_state_slot(0, kReleased);
}

void exit_hook() {
    Session& s = session();
    // The flag is up only during observer calls, so finding it up at exit means the process ended
    // from inside one. Whether complete.json exists then decides which origin is recorded; any
    // other exit is left alone.
    if (!s.inside_observer) return;
    struct stat st;
    const bool complete = !s.complete_json.empty() && ::stat(s.complete_json.c_str(), &st) == 0;
    psx_crash_trace_set_exit_origin(complete ? "input_route_capture_complete" : "input_route_capture_failed");
}

// True to go on (no capture, or a capture started); else the refusal was printed.
bool set_up_capture(Session& s, const char* path, bool dualshock, uint32_t frames) {
    const auto dir = switches::kRouteCaptureDir.get();
    if (!dir) return true;
    for (const auto* sw : switches::diagnostic_capture_switches()) {
        if (sw->get()) {
            std::fprintf(stderr,
                         "input route rejected: %s needs the diagnostic product; a release product honours "
                         "PSX_INPUT_ROUTE_CAPTURE_DIR and PSX_INPUT_ROUTE_CAPTURE_EVERY only (%s)\n",
                         sw->name, path);
            return false;
        }
    }
    const std::string complete = *dir + "/complete.json";
    // "/complete.json" has 14 characters, so a directory name of 4081 still fits (4095 in all) and
    // one of 4082 is refused.
    if (complete.size() >= kPathMax) {
        std::fprintf(stderr, "input route rejected: %s (%s)\n", "the capture directory name is too long", path);
        return false;
    }
    struct stat st;
    // A finished capture is never written over. With an empty directory name the test would look
    // in the file system's root, so it is skipped.
    if (!dir->empty() && ::stat(complete.c_str(), &st) == 0) {
        std::fprintf(stderr, "input route rejected: %s (%s)\n", "the capture directory already holds a finished capture",
                     path);
        return false;
    }
    s.complete_json = complete;
    // Static, because reset_session clears the Session but cannot take back an atexit
    // registration; a member would let the hook be registered twice.
    static bool hook_registered = false;
    if (!hook_registered) {
        std::atexit(exit_hook);
        hook_registered = true;
    }
    // complete_json and the exit hook must be in place before this, since the flag exists for the
    // case that the observer ends the process during the call.
    s.inside_observer = true;
    const int started = dualshock ? input_route_observer_dualshock_init(frames) : input_route_observer_init(frames);
    s.inside_observer = false;
    if (!started) {
        std::fprintf(stderr, "input route rejected: %s (%s)\n", "the capture directory or interval is not valid", path);
        return false;
    }
    s.capture_active = true;
    // Zero tells observed_word that no word has been delivered yet, so there is nothing to report
    // back.
    s.capture_counter = 0;
    std::printf("input_route_capture: product=release frames=%u\n", frames);
    return true;
}

// The reader of the file's version; null on success, with the steps and frames.
const char* read_route(Session& s, std::FILE* f, Format format, Tables& t, InputRouteMeta& meta, uint32_t& steps,
                       uint32_t& frames) {
    // The two older formats leave meta zeroed, which later code reads as no ports, markers or
    // events.
    if (format == Format::V1) return input_route_read(f, t.digital.data(), &steps, &frames);
    if (format == Format::V2) return input_dualshock_route_read(f, t.dualshock.data(), &steps, &frames);
    if (const char* why = input_route_v3_read_impl_capacity(f, &meta, t.digital.data(), t.dualshock.data(),
                                                            t.two_pad.data(), s.checkpoints.get()))
        return why;
    steps = meta.step_count;
    frames = meta.frame_count;
    // The roster is compared only after the whole file has been accepted, so disc images are not
    // digested for a malformed route.
    return check_event_roster(s, meta);
}

struct Kind {
    // At most one is true; both false means one digital pad.
    bool two_pad, dualshock;
};

// DualShock: PSXRTI2, or PSXRTI3 with one DualShock port or, without a layout, 12-byte records.
Kind route_kind(Format format, const InputRouteMeta& m) {
    // The port count is asked first because 12-byte records serve both kinds. Two ports give
    // two_pad, one port follows its device, and with no layout (port_count 0) a record size of 12
    // means DualShock.
    const bool two_pad = format == Format::V3 && m.port_count == 2;
    const bool dualshock = format == Format::V2 || (format == Format::V3 && !two_pad &&
                                                    (m.port_count == 1 ? m.port1_device == 2 : m.record_size == 12));
    return {two_pad, dualshock};
}

// Called once nothing can be refused any more: it has no failure result, and it changes the
// session and the pads.
void install(Session& s, Format format, Kind kind, Tables& t, std::unique_ptr<InputRouteMeta> meta, uint32_t steps,
             uint32_t frames) {
    s.is_two_pad = kind.two_pad;
    s.is_dualshock = kind.dualshock;
    s.digital.clear();
    s.dualshock.clear();
    s.two_pad.clear();
    uint32_t first = 0;
    if (s.is_two_pad) {
        // Cuts the table down to the steps really read, then moves it into the session without
        // copying.
        t.two_pad.resize(steps);
        s.two_pad = std::move(t.two_pad);
        // frames_left must start at the first step's run length, because next_word counts down
        // before it tests for zero.
        first = steps ? s.two_pad[0].count : 0;
    } else if (s.is_dualshock) {
        t.dualshock.resize(steps);
        s.dualshock = std::move(t.dualshock);
        first = steps ? s.dualshock[0].count : 0;
    } else {
        t.digital.resize(steps);
        s.digital = std::move(t.digital);
        first = steps ? s.digital[0].count : 0;
    }
    s.step_count = steps;
    s.step_index = 0;
    s.frames_left = first;
    // Neutral values, so that sticks or port 2 asked for before the first word show nothing
    // pressed.
    s.sample = InputRouteDualShockStep{0, kReleased, {kCentre, kCentre, kCentre, kCentre}, 0};
    s.port2_word = kReleased;
    s.route_loaded = true;
    s.release_active = true;
    // A DualShock route sets up the pad but does not claim pads_owned; it counts as armed through
    // route_loaded.
    if (s.is_dualshock && !s.is_two_pad) set_up_pad(true);
    // A captured digital route must reach a digital pad: the observer refuses any analog
    // state, which the player's own pad type would otherwise bring.
    if (s.capture_active && !s.is_dualshock) {
        s.pads_owned = true;
        set_up_pad(false);
    }
    std::printf("input_route_preloaded: start_frame=0 frames=%u steps=%u format=%s product=release\n", frames, steps,
                format_name(format));
    // The rest concerns metadata, which the two older formats do not have.
    if (format != Format::V3) return;

    s.meta = std::move(meta);
    s.boundaries = s.events_done = s.next_marker = 0;
    s.all_matched = true;
    // Stays false for a PSXRTI3 route with neither markers nor events. While it is true, a second
    // admission is refused.
    s.extension_armed = s.meta->marker_count > 0 || s.meta->console_event_count > 0;
    // Digital and two-pad PSXRTI3 routes own the ports with or without a capture. set_up_pad
    // touches only the first port, so the second is connected separately below.
    if (!s.is_dualshock || s.is_two_pad) {
        s.pads_owned = true;
        set_up_pad(false);
        if (s.is_two_pad) {
            sio_set_pad_connected(1, 1);
            sio_set_pad_config_capable(1, 0);
        }
    }
    // The switch has no effect on a route without markers.
    s.exit_after_markers = switches::kRouteExitAfterMarkers.get() && s.meta->marker_count > 0;
    std::printf("input_route_extension: identity=%s markers=%u checkpoints=%u\n",
                s.meta->identity_present ? "present" : "absent", s.meta->marker_count, s.meta->checkpoint_count);
}

// The next word of the route; 0xFFFF (centred, no Analog) once it is used up.
uint16_t next_word(Session& s) {
    // A used-up route does not let go of the pads: release_active stays set, and each further call
    // yields the released word instead of -1.
    if (s.step_index >= s.step_count) {
        s.sample = InputRouteDualShockStep{0, kReleased, {kCentre, kCentre, kCentre, kCentre}, 0};
        s.port2_word = kReleased;
        return kReleased;
    }
    uint16_t word = kReleased;
    uint32_t next_count = 0;
    const uint32_t i = s.step_index;
    if (s.is_two_pad) {
        word = s.two_pad[i].port1;
        s.port2_word = s.two_pad[i].port2;
    } else if (s.is_dualshock) {
        word = s.dualshock[i].buttons;
        s.sample = s.dualshock[i];
    } else {
        word = s.digital[i].buttons;
    }
    // With run lengths 3 and 2, calls one to three return step 0 and the third moves to step 1
    // with frames_left 2. Call five ends that step, and call six finds the index at step_count.
    if (--s.frames_left == 0) {
        ++s.step_index;
        // The index is tested before the table is read, since it may just have passed the last
        // step.
        if (s.step_index < s.step_count)
            next_count = s.is_two_pad     ? s.two_pad[s.step_index].count
                         : s.is_dualshock ? s.dualshock[s.step_index].count
                                          : s.digital[s.step_index].count;
        s.frames_left = next_count;
    }
    return word;
}

// What the serial port delivered for the previous word, as the observer checks it.
void report_delivered(const Session& s) {
    if (s.is_dualshock) {
        uint8_t sticks[4];
        sio_get_pad_sticks(0, sticks);
        bool acceptable = sio_get_pad_connected(0) != 0;
        // With this switch set to "dualshock-neutral", the second port must be a config-capable
        // pad with nothing pressed and centred sticks, or the frame is reported as not acceptable.
        // Any other value leaves the second port unchecked.
        const auto port2 = switches::kRoutePort2.get();
        if (acceptable && port2 && *port2 == "dualshock-neutral") {
            uint8_t p2[4];
            sio_get_pad_sticks(1, p2);
            acceptable = sio_get_pad_config_capable(1) && sio_get_pad_buttons_slot(1) == kReleased &&
                         !sio_get_pad_mode_button(1) && p2[0] == kCentre && p2[1] == kCentre && p2[2] == kCentre &&
                         p2[3] == kCentre;
        }
        input_route_observer_dualshock_applied(sio_get_pad_buttons_slot(0), sticks, acceptable ? 1 : 0,
                                               sio_get_pad_config_capable(0), sio_get_pad_analog(0));
    } else {
        input_route_observer_applied(sio_get_pad_buttons_slot(0), sio_get_pad_connected(0), sio_get_pad_analog(0));
    }
}

int32_t observed_word(Session& s) {
    s.inside_observer = true;
    // This must come before the next word is taken: the serial port still holds the state of the
    // previous one.
    if (s.capture_counter > 0) report_delivered(s);
    input_route_observer_boundary(s.capture_counter, s_frame_count);
    // On the terminal frame the route does not advance and the counter stands still; the buttons
    // already in the pad are returned again. The flag must be lowered on this way out too, or a
    // later exit would be blamed on the observer.
    if (input_route_observer_terminal_frame()) {
        s.inside_observer = false;
        return sio_get_pad_buttons_slot(0);
    }
    const uint16_t word = next_word(s);
    if (s.is_dualshock) {
        // Source frames count from 1: the first word, taken with the counter at 0, is frame 1.
        input_route_observer_source_frame(s.capture_counter + 1);
        input_route_observer_dualshock_input(word, s.sample.sticks, s.sample.analog);
    } else {
        input_route_observer_input(word);
    }
    s.inside_observer = false;
    ++s.capture_counter;
    return word;
}

} // namespace

// shrink_to_fit follows clear because clear alone keeps the memory. With step_count at 0,
// next_word yields the neutral word and reads no table.
void drop_route_tables() {
    Session& s = session();
    s.digital.clear();
    s.digital.shrink_to_fit();
    s.dualshock.clear();
    s.dualshock.shrink_to_fit();
    s.two_pad.clear();
    s.two_pad.shrink_to_fit();
    s.step_count = s.step_index = s.frames_left = 0;
    if (s.meta) {
        s.meta->marker_count = 0;
        std::memset(s.meta->markers, 0, sizeof s.meta->markers);
    }
}

void reset_session() {
    Session& s = session();
    // The file is closed by hand before the assignment, which would otherwise drop the handle
    // while it is still open.
    if (s.receipts) std::fclose(s.receipts);
    s.receipts = nullptr;
    s = Session();
}

} // namespace psx::savestate::route

using namespace psx::savestate::route;

extern "C" {

// Returns 1 with the route installed, or 0 after printing a reason. The file is closed on every
// way out, and the tables and metadata are locals, so an early return frees them.
int input_route_session_admit(const char* path) {
    Session& s = session();
    const char* shown = path ? path : "";
    if (s.release_active || s.extension_armed) {
        refuse("a route is already armed", shown);
        return 0;
    }
    std::FILE* f = path && *path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        refuse("cannot open", shown);
        return 0;
    }
    char magic[8];
    const bool whole = std::fread(magic, 1, sizeof magic, f) == sizeof magic;
    // The magic is read just to choose a reader. The file goes back to its start because the
    // readers check the header themselves.
    if (!whole || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        refuse("short header", shown);
        return 0;
    }
    Format format;
    if (!std::memcmp(magic, "PSXRTI1", 8)) format = Format::V1;
    else if (!std::memcmp(magic, "PSXRTI2", 8)) format = Format::V2;
    else if (!std::memcmp(magic, "PSXRTI3", 8)) format = Format::V3;
    else {
        std::fclose(f);
        refuse("unsupported route format", shown);
        return 0;
    }

    Tables t;
    auto meta = std::unique_ptr<InputRouteMeta>(new (std::nothrow) InputRouteMeta{});
    if (!allocate(t) || !meta || (format == Format::V3 && !allocate_checkpoints(s))) {
        std::fclose(f);
        refuse("out of memory", shown);
        return 0;
    }
    uint32_t steps = 0, frames = 0;
    const char* why = read_route(s, f, format, t, *meta, steps, frames);
    // The file is closed whether or not the read succeeded, and a close error is reported only if
    // there is no earlier reason.
    if (std::fclose(f) != 0 && !why) why = "close error";
    if (why) {
        refuse(why, shown);
        return 0;
    }

    const Kind kind = route_kind(format, *meta);
    // kind.dualshock comes first because only then is t.dualshock the table that was filled. A
    // single step with Analog pressed is enough to refuse the route.
    if (kind.dualshock && !analog_model_qualified())
        for (uint32_t i = 0; i < steps; ++i)
            if (t.dualshock[i].analog) {
                refuse("physical Analog press is not qualified", shown);
                return 0;
            }
    // Tested ahead of set_up_capture, so no observer is started for a route that cannot be
    // captured.
    if (kind.two_pad && psx::switches::kRouteCaptureDir.get()) {
        refuse("two-port release capture is not supported", shown);
        return 0;
    }
    if (!set_up_capture(s, shown, kind.dualshock, frames)) {
        // The reason is already on stderr; refuse() would print a second line.
        drop_route_tables();
        return 0;
    }
    install(s, format, kind, t, std::move(meta), steps, frames);
    return 1;
}

// -1 means there is no route to follow. It cannot be mistaken for a word, since words lie between
// 0 and 0xFFFF.
int32_t input_route_session_release_override(void) {
    Session& s = session();
    if (!s.release_active) return -1;
    if (!s.capture_active) return next_word(s);
    return observed_word(s);
}

// The buttons come from the argument but the sticks and the Analog button from the sample stored
// by the last next_word, so word should be what the override call just returned.
int input_route_session_release_dualshock(int32_t word) {
    Session& s = session();
    if (!s.release_active || !s.is_dualshock) return 0;
    sio_set_pad_state_slot(0, static_cast<uint16_t>(word));
    uint8_t v[4];
    const auto axis = psx::switches::kRouteAxisModel.get();
    const bool raw = axis && *axis == "octoshock-byte";
    for (int i = 0; i < 4; ++i) {
        const uint32_t b = s.sample.sticks[i];
        // Unless the switch asks for raw bytes, the value is rescaled with rounding. Values 0 to
        // 128 stay as they are, which keeps the centre at 0x80, and those above drop by one: 129
        // becomes 128 and 255 becomes 254.
        v[i] = raw ? uint8_t(b) : uint8_t((b * 65280u + 32767u) / 65535u);
    }
    // The two bytes of each pair are swapped between the file's order and the argument order: s1,
    // s0, s3, s2.
    sio_set_pad_sticks(0, v[1], v[0], v[3], v[2]);
    sio_set_pad_mode_button(0, s.sample.analog ? 1 : 0);
    return 1;
}

int input_route_session_owns_ports(void) { return session().pads_owned ? 1 : 0; }

// Returns 0 and leaves out untouched unless a two-pad route is active. A null out is accepted as a
// mere question.
int input_route_session_release_port2(uint16_t* out) {
    Session& s = session();
    if (!s.release_active || !s.is_two_pad) return 0;
    if (out) *out = s.port2_word;
    return 1;
}

// Both flags are needed, as a DualShock route is loaded without owning the ports.
int input_route_session_armed(void) { return session().pads_owned || session().route_loaded ? 1 : 0; }
int input_route_session_preserves_ports_on_refresh(void) { return input_route_session_armed(); }

int input_route_session_recording(void) { return 0; }
void input_route_session_record_input(void) {}
int input_route_session_request_marker(void) { return 0; }
int input_route_session_record_status(char* buffer, size_t size) {
    // A null buffer is given size 0, so nothing is written. The result is the text's full length,
    // 17, even when the buffer cuts it short.
    return std::snprintf(buffer, buffer ? size : 0, "%s", "\"recording\":false");
}

int input_route_session_record_begin(const char* name) {
    std::fprintf(stderr, "input route recording refused: recording needs the diagnostic product (%s)\n",
                 name ? name : "");
    return 0;
}

// 0 covers several cases: no route, a format without metadata, and a PSXRTI3 route without a
// layout entry.
int input_route_session_port_count(void) {
    const Session& s = session();
    return s.route_loaded && s.meta ? int(s.meta->port_count) : 0;
}

} // extern "C"

namespace {

// Shared by the three readers below; the callable decides which step table is offered. Both counts
// are zeroed first, so they read 0 after any failure.
template <typename Read>
const char* read_v3_for_preload(uint32_t* out_steps, uint32_t* out_frames, Read read) {
    if (out_steps) *out_steps = 0;
    if (out_frames) *out_frames = 0;
    Session& s = session();
    // The checkpoint table is allocated during a PSXRTI3 admission, and the reader refuses to work
    // without one.
    if (!s.checkpoints) return "PSXRTI3 route was not admitted";
    auto meta = std::unique_ptr<InputRouteMeta>(new (std::nothrow) InputRouteMeta{});
    if (!meta) return "out of memory";
    // The metadata is read into a separate record, so a failed read leaves the session's markers
    // as they were.
    if (const char* why = read(*meta)) return why;
    // The preload refills the session's markers.
    if (s.meta) {
        s.meta->marker_count = meta->marker_count;
        std::memcpy(s.meta->markers, meta->markers, sizeof meta->markers);
    }
    if (out_steps) *out_steps = meta->step_count;
    if (out_frames) *out_frames = meta->frame_count;
    return nullptr;
}

} // namespace

extern "C" {

const char* input_route_session_read_v3_two_digital(FILE* file, InputRouteTwoPadStep* steps, uint32_t* out_steps,
                                                    uint32_t* out_frames) {
    // Without a checkpoint table the port test is passed over, so that the caller gets the reason
    // about the missing admission instead of one about pads.
    if (session().checkpoints && input_route_session_port_count() != 2) {
        if (out_steps) *out_steps = 0;
        if (out_frames) *out_frames = 0;
        return "route does not declare two digital pads";
    }
    return read_v3_for_preload(out_steps, out_frames, [&](InputRouteMeta& m) {
        return input_route_v3_read_impl_capacity(file, &m, nullptr, nullptr, steps, session().checkpoints.get());
    });
}

const char* input_route_session_read_v3_digital(FILE* file, InputRouteStep* steps, uint32_t* out_steps,
                                                uint32_t* out_frames) {
    return read_v3_for_preload(out_steps, out_frames, [&](InputRouteMeta& m) {
        // Only the digital table is offered, so 12-byte records and two-port layouts are refused.
        // The table must have room for the admitted step capacity.
        return input_route_v3_read_impl_capacity(file, &m, steps, nullptr, nullptr, session().checkpoints.get());
    });
}

const char* input_route_session_read_v3_dualshock(FILE* file, InputRouteDualShockStep* steps, uint32_t* out_steps,
                                                  uint32_t* out_frames) {
    return read_v3_for_preload(out_steps, out_frames, [&](InputRouteMeta& m) {
        // A digital route is refused here, since no table is offered for its 8-byte records.
        return input_route_v3_read_impl_capacity(file, &m, nullptr, steps, nullptr, session().checkpoints.get());
    });
}

} // extern "C"
