// The capture observer's start, its settings and the samples before and after delivery.
// Every sample must reach the serial port exactly once and in order; anything else ends the
// process with status 3 so that a capture never records a run it cannot vouch for.
#include "savestate/routes/route_observer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "machine/core/checksums.h"
#include "machine/memory/bus.h"
#include "savestate/routes/route_observer_state.h"
#include "savestate/routes/route_switches.h"

namespace psx::savestate::route {

namespace {

// Pad words are active low: a set bit is a released button, so all ones means nothing is pressed.
constexpr uint16_t kReleased = 0xFFFF;
constexpr uint8_t kCentre = 0x80;
constexpr size_t kPathMax = 4096;
constexpr size_t kMaxWatches = 32;
constexpr uint32_t kCardBytes = 131072;
// Divides the card size exactly: 131072 / 4096 gives 32 full reads, with no shorter last piece.
constexpr uint32_t kCardPiece = 4096;

// Whole decimal text within [lo, hi]; unset gives the default.
bool parse_bounded(const std::optional<std::string>& text, uint32_t lo, uint32_t hi, uint32_t fallback,
                   uint32_t& out) {
    if (!text) {
        out = fallback;
        return true;
    }
    // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot overflow
    // before the range test.
    if (text->empty() || text->size() > 9) return false;
    uint32_t v = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// "a,b,c": C integer literals, each even, inside RAM, not repeated, at most 32.
bool parse_watches(const std::optional<std::string>& text, std::vector<uint32_t>& out) {
    out.clear();
    if (!text) return true;
    const char* p = text->c_str();
    for (;;) {
        // strtoull would accept leading blanks and a sign, and would turn "-2" into a huge value;
        // demanding a digit first rules both out.
        if (*p < '0' || *p > '9') return false;
        char* stop = nullptr;
        errno = 0;
        // Base 0 reads 0x as hexadecimal and a leading 0 as octal, so "010" is 8.
        const unsigned long long v = std::strtoull(p, &stop, 0);
        if (errno || (*stop != ',' && *stop != '\0')) return false;
        if (v & 1 || v + 2 > g_psx_ram_size || out.size() == kMaxWatches) return false;
        // Compared by value, not by text: "0x10,16" is refused as a repeat.
        for (uint32_t w : out)
            if (w == v) return false;
        out.push_back(uint32_t(v));
        if (*stop == '\0') return true;
        p = stop + 1; // a trailing comma leaves an empty item, which fails above
    }
}

// Upper case is refused because the identity is later compared as text with the digest from
// chain_hex.
bool is_lower_hex64(const std::string& v) {
    if (v.size() != 64) return false;
    for (char c : v)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Both card slots against the identities given: a value exactly for a present card, and its
// bytes hashing to that value. Writes "initial-cards.json".
void observe_initial_cards() {
    const std::optional<std::string> given[2] = {switches::kRouteCard1Sha256.get(), switches::kRouteCard2Sha256.get()};
    bool present[2];
    std::string hex[2];
    for (int slot = 0; slot < 2; ++slot) {
        if (given[slot] && !is_lower_hex64(*given[slot])) observation_failed("invalid initial card identity");
        present[slot] = memcard_is_present(slot) != 0;
        // Checked both ways: a card without an identity fails, and so does an identity without a
        // card.
        if (present[slot] != bool(given[slot])) observation_failed("initial card presence differs");
        if (!present[slot]) continue;
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        uint8_t piece[kCardPiece];
        for (uint32_t off = 0; off < kCardBytes; off += kCardPiece) {
            if (memcard_debug_read_buffer(slot, off, kCardPiece, piece) != kCardPiece)
                observation_failed("short initial card buffer read");
            psx_sha256_update(&ctx, piece, kCardPiece);
        }
        hex[slot] = chain_hex(ctx);
        if (hex[slot] != *given[slot]) observation_failed("loaded initial card bytes differ");
    }
    std::string json = std::string("{\"card1_present\":") + (present[0] ? "true" : "false") +
                       ",\"card2_present\":" + (present[1] ? "true" : "false") +
                       ",\"card1_sha256\":" + (present[0] ? "\"" + hex[0] + "\"" : std::string("null"));
    if (present[1]) json += ",\"card2_sha256\":\"" + hex[1] + "\"";
    // Counts the card bytes hashed: 0, 131072 or 262144. An absent card 1 is written as null,
    // while an absent card 2 has no digest key.
    json += ",\"bytes\":" + std::to_string(kCardBytes * (uint32_t(present[0]) + uint32_t(present[1]))) + "}\n";
    std::FILE* f = input_route_observer_output("initial-cards.json");
    const bool written = std::fwrite(json.data(), 1, json.size(), f) == json.size();
    // The file is closed before the write result is tested, since buffered data may reach the
    // disk, and fail, only at the close.
    if (std::fclose(f) != 0 || !written) observation_failed("initial card observation write");
}

// The start common to every kind: 1 observing, 1 without a capture directory (nothing
// observed), 0 when the directory or a setting is not valid.
int common_start(uint32_t frames, bool cards) {
    Observer& o = observer();
    // One start per process: once started_once is set, another start is refused.
    if (frames == 0 || o.observing || o.started_once) return 0;
    const auto dir = switches::kRouteCaptureDir.get();
    // Success without observing: the observing flag stays false and the sample functions return at
    // their first test. Callers therefore check that flag as well as the result.
    if (!dir) return 1;
    if (dir->empty()) return 0;
    // Every setting is checked before anything is written, so a refused start leaves no file.
    uint32_t every = 0, tail = 0;
    std::vector<uint32_t> watches;
    const auto terminal = switches::kSourceTerminalReturn.get();
    if (!parse_watches(switches::kRouteWatchU16.get(), watches) ||
        !parse_bounded(switches::kRouteCaptureEvery.get(), 1, 10000, 300, every) ||
        !parse_bounded(switches::kRouteNeutralTail.get(), 0, 60000, 0, tail) || (terminal && *terminal != "1"))
        return 0;
    o.dir = *dir;
    // Both the directory and this flag must be set before the first output is opened;
    // input_route_observer_output ends the process while the flag is clear.
    o.started_once = true;
    if (cards || switches::kRouteCard1Sha256.get() || switches::kRouteCard2Sha256.get()) observe_initial_cards();
    o.end = frames;
    o.tail = tail;
    o.every = every;
    o.watches = std::move(watches);
    o.terminal_return = bool(terminal);
    o.cpu_state = switches::kRouteCpuState.get();
    o.video_state = switches::kRouteVideoState.get();
    // Two chains cover the same interval: supplied hashes what the route handed over, applied what
    // the serial port reported back.
    psx_sha256_init(&o.supplied);
    psx_sha256_init(&o.applied);
    o.n = 0;
    o.pending = o.port2_pending = false;
    o.terminal_frame = 0;
    o.checkpoints = input_route_observer_output("checkpoints.jsonl");
    if (o.cpu_state) o.cpu_file = input_route_observer_output("cpu-state.jsonl");
    if (o.video_state) o.video_file = input_route_observer_output("video-state.jsonl");
    if (!o.watches.empty()) o.watch_file = input_route_observer_output("ram-u16.jsonl");
    if (switches::kRouteTrace.get()) {
        o.sio_next = sio_trace_position();
        o.sio_file = input_route_observer_output("sio-bytes.jsonl");
    }
    // Set last, so samples are ignored until the settings, chains and files are in place.
    o.observing = true;
    return 1;
}

// The schema name is hashed with its terminating zero, which separates it from the layout bytes
// that follow. Different names give the source and tail chains different digests even for equal
// samples.
void chain_header(PsxSha256Ctx& chain, const char* schema, uint8_t port2_device) {
    psx_sha256_init(&chain);
    psx_sha256_update(&chain, schema, std::strlen(schema) + 1);
    const uint8_t layout[8] = {2, 0, 0, 0, port2_device, 0, 0, 0};
    psx_sha256_update(&chain, layout, sizeof layout);
}

// Seven bytes: the pad word low byte first, four stick bytes in route order, then the analog
// button. Word 0xFFFE starts the sample with FE FF.
ControllerSample make_sample(uint16_t word, const uint8_t s[4], uint8_t button) {
    return ControllerSample{{uint8_t(word), uint8_t(word >> 8), s[0], s[1], s[2], s[3], button}};
}

bool same(const ControllerSample& a, const ControllerSample& b) { return !std::memcmp(a.bytes, b.bytes, 7); }

void add(PsxSha256Ctx& chain, const ControllerSample& s) { psx_sha256_update(&chain, s.bytes, 7); }

void add_word(PsxSha256Ctx& chain, uint16_t word) {
    const uint8_t b[2] = {uint8_t(word), uint8_t(word >> 8)};
    psx_sha256_update(&chain, b, 2);
}

// Rounds v * 65280 / 65535 to the nearest integer, which keeps 0 to 128 and lowers 129 to 255 by
// one: 0x80 stays 0x80, so a centred stick is still centred, while 255 becomes 254. The
// "octoshock-byte" model passes the byte through.
uint8_t scaled(uint8_t v) {
    const auto axis = switches::kRouteAxisModel.get();
    if (axis && *axis == "octoshock-byte") return v;
    return uint8_t((uint32_t(v) * 65280u + 32767u) / 65535u);
}

// Port 2 as a declared neutral DualShock: configurable, nothing pressed, sticks centred.
bool port2_is_neutral() {
    uint8_t s[4];
    sio_get_pad_sticks(1, s);
    return !sio_get_multitap() && sio_get_pad_connected(0) && sio_get_pad_config_capable(1) &&
           sio_get_pad_buttons_slot(1) == kReleased && !sio_get_pad_mode_button(1) && s[0] == kCentre &&
           s[1] == kCentre && s[2] == kCentre && s[3] == kCentre;
}

// Swaps each stick pair just as the port 1 delivery does, so both ports are hashed in the same
// layout.
ControllerSample port2_sample() {
    uint8_t s[4];
    sio_get_pad_sticks(1, s);
    const uint8_t ordered[4] = {s[1], s[0], s[3], s[2]};
    return make_sample(sio_get_pad_buttons_slot(1), ordered, uint8_t(sio_get_pad_mode_button(1)));
}

} // namespace

Observer& observer() {
    static Observer o;
    return o;
}

// Does not return, so callers carry on after it without an error path of their own. Standard
// output is flushed first to keep earlier marker lines ahead of the failure text.
void observation_failed(const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "input route observation failed: %s\n", what);
    std::fflush(stderr);
    std::exit(3);
}

// Finishes a copy of the context, so the running chain can take further samples after its digest
// has been read.
std::string chain_hex(const PsxSha256Ctx& chain) {
    PsxSha256Ctx copy = chain;
    uint8_t digest[32];
    psx_sha256_final(&copy, digest);
    return sha256_hex(digest);
}

// Files that were not opened are null and skipped. Replacing the whole state also clears
// started_once, which lets another start go through.
void observer_reset_for_tests() {
    Observer& o = observer();
    for (std::FILE* f : {o.checkpoints, o.cpu_file, o.video_file, o.watch_file, o.rows_file, o.sio_file})
        if (f) std::fclose(f);
    o = Observer();
}

} // namespace psx::savestate::route

using namespace psx::savestate::route;

extern "C" {

int input_route_observer_init(uint32_t frames) { return common_start(frames, false); }

int input_route_observer_dualshock_init(uint32_t frames) {
    Observer& o = observer();
    // Tested before any field is touched, so a refused second start leaves the running
    // observation's chains and mode as they were.
    if (o.started_once || o.observing) return 0;
    const auto port2 = psx::switches::kRoutePort2.get();
    o.dualshock = true;
    o.port2_neutral = port2 && *port2 == "dualshock-neutral";
    psx_sha256_init(&o.expected_chain);
    o.full_audit = psx::switches::kRouteFullAudit.get();
    if (o.full_audit) {
        // The port 2 device goes into the chain headers, so port2_neutral has to be settled first:
        // 2 for a declared neutral DualShock, 0 for none.
        const uint8_t device = o.port2_neutral ? 2 : 0;
        chain_header(o.full_chain, "TAS_SOURCE_CONTROLLER_V1", device);
        chain_header(o.tail_chain, "TAS_TAIL_CONTROLLER_V1", device);
        psx_sha256_init(&o.rows_chain);
    }
    const int started = common_start(frames, true);
    // Covers a refusal and a start without a capture directory. The mode flags are taken back in
    // both cases, while the caller still gets 1 for the latter.
    if (!started || !o.observing) {
        o.dualshock = o.full_audit = false;
        return started;
    }
    if (o.full_audit) o.rows_file = input_route_observer_output("applied-input-boundaries.bin");
    return 1;
}

int input_route_observer_two_digital_init(uint32_t frames) {
    Observer& o = observer();
    // Excludes DualShock mode, whose samples have another size and their own delivery check.
    if (o.dualshock || o.two_pad || o.observing) return 0;
    o.two_pad = true;
    psx_sha256_init(&o.port2_supplied);
    psx_sha256_init(&o.port2_applied);
    const int started = common_start(frames, false);
    if (!started || !o.observing) o.two_pad = false;
    return started;
}

// First half of a handshake: this call records the word and sets pending, and
// input_route_observer_applied must confirm the same word before the next one. Two inputs in a row
// end the process.
void input_route_observer_input(uint16_t word) {
    Observer& o = observer();
    if (!o.observing) return;
    if (o.dualshock) observation_failed("digital input used for DualShock route");
    if (o.pending) observation_failed("previous input was not delivered to SIO");
    o.pending = true;
    o.pending_word = word;
    // n counts delivered samples from 0. With end at 600, samples 0 to 599 are hashed, and from
    // 600 on each word must be fully released.
    if (o.n < o.end) add_word(o.supplied, word);
    else if (word != kReleased) observation_failed("post-input sample was not neutral");
}

void input_route_observer_applied(uint16_t buttons, int connected, int analog) {
    Observer& o = observer();
    if (!o.observing) return;
    if (o.dualshock) observation_failed("digital observation used for DualShock route");
    // Digital delivery needs the very word that was supplied, a connected pad and analog mode off;
    // a delivery with no input before it fails too.
    if (!o.pending || o.pending_word != buttons || !connected || analog != 0)
        observation_failed("SIO delivery differs from digital route");
    if (o.n < o.end) add_word(o.applied, buttons);
    // Moves on before the log line below, so the record number printed there starts at 1.
    ++o.n;
    o.pending = false;
    if (buttons != kReleased && !o.first_non_neutral_logged) {
        o.first_non_neutral_logged = true;
        std::printf("input_route_first_non_neutral: record=%u buttons=%04X connected=%d analog=%d\n", o.n, buttons,
                    connected, 0);
        std::fflush(stdout);
    }
}

// Has its own pending flag but shares n and end with port 1, and does not advance n itself.
void input_route_observer_port2_input(uint16_t word) {
    Observer& o = observer();
    if (!o.observing) return;
    if (!o.two_pad) observation_failed("P2 input used without a two-pad route");
    if (o.port2_pending) observation_failed("previous P2 input was not delivered to SIO");
    o.port2_pending = true;
    o.port2_word = word;
    if (o.n < o.end) add_word(o.port2_supplied, word);
    else if (word != kReleased) observation_failed("post-input P2 sample was not neutral");
}

void input_route_observer_port2_applied(uint16_t word, int connected, int analog) {
    Observer& o = observer();
    if (!o.observing) return;
    if (!o.two_pad) observation_failed("P2 observation used without a two-pad route");
    if (!o.port2_pending || o.port2_word != word || !connected || analog != 0)
        observation_failed("SIO delivery differs from P2 route");
    // Port 1's applied call advances n, so port 2 must be confirmed before it. With end at 600, a
    // port 2 word confirmed after port 1's 600th delivery finds n at 600 and is left out of the
    // chain.
    if (o.n < o.end) add_word(o.port2_applied, word);
    o.port2_pending = false;
}

// Under full audit this goes before each delivery and names the source frame, counted from 1: with
// n at 41 only 42 is accepted. A noted_source of 0 means none is waiting, so a second note before
// delivery fails.
void input_route_observer_source_frame(uint32_t k) {
    Observer& o = observer();
    if (!o.observing || !o.full_audit) return;
    if (o.noted_source || k != o.n + 1) observation_failed("full audit missing/duplicate/out-of-order source frame");
    o.noted_source = k;
}

void input_route_observer_dualshock_input(uint16_t word, const uint8_t sticks[4], uint8_t analog_button) {
    Observer& o = observer();
    if (!o.observing) return;
    if (!o.dualshock || o.pending) observation_failed("invalid DualShock sample sequence");
    const ControllerSample supplied = make_sample(word, sticks, analog_button);
    if (o.n < o.end) {
        add(o.supplied, supplied);
    } else {
        // Past the end the whole sample must be neutral: buttons released, four axes at 0x80 and
        // the analog button up.
        const uint8_t centre[4] = {kCentre, kCentre, kCentre, kCentre};
        if (!same(supplied, make_sample(kReleased, centre, 0)))
            observation_failed("post-input DualShock sample was not neutral");
    }
    // The supplied chain holds the route's raw sticks, the expected one the scaled values;
    // delivery is compared with the latter.
    const uint8_t expected_sticks[4] = {scaled(sticks[0]), scaled(sticks[1]), scaled(sticks[2]), scaled(sticks[3])};
    o.expected = make_sample(word, expected_sticks, analog_button);
    if (o.n < o.end) add(o.expected_chain, o.expected);
    o.pending = true;
}

void input_route_observer_dualshock_applied(uint16_t buttons, const uint8_t sticks[4], int acceptable,
                                            int config_capable, int analog) {
    Observer& o = observer();
    if (!o.observing) return;
    if (o.port2_neutral && !port2_is_neutral()) observation_failed("declared neutral port 2 delivery differs");
    // The serial port holds the sticks as (second, first, fourth, third) of the route's order.
    const uint8_t ordered[4] = {sticks[1], sticks[0], sticks[3], sticks[2]};
    // The analog button is read from the serial port, not passed in, so it is checked against what
    // the port holds.
    const ControllerSample applied = make_sample(buttons, ordered, uint8_t(sio_get_pad_mode_button(0)));
    if (!o.dualshock || !o.pending || !same(applied, o.expected) || (analog != 0 && analog != 1) || !config_capable ||
        !acceptable)
        observation_failed("SIO delivery differs from complete DualShock route");
    if (o.n < o.end) add(o.applied, applied);
    if (o.full_audit) {
        if (!o.noted_source || o.noted_source != o.n + 1)
            observation_failed("full audit input has no exact source frame");
        // Samples before the end go to the full chain, later ones to the tail chain, each with its
        // own frame counter.
        PsxSha256Ctx& chain = o.n < o.end ? o.full_chain : o.tail_chain;
        // The source frame in little-endian order, then port number 1: frame 300 gives 2C 01 00 00
        // 01. A neutral port 2 follows with a 2 and its own seven bytes.
        const uint8_t head[5] = {uint8_t(o.noted_source), uint8_t(o.noted_source >> 8), uint8_t(o.noted_source >> 16),
                                 uint8_t(o.noted_source >> 24), 1};
        psx_sha256_update(&chain, head, sizeof head);
        add(chain, applied);
        o.row_p1 = applied;
        o.row_p2 = ControllerSample{};
        if (o.port2_neutral) {
            const uint8_t two = 2;
            o.row_p2 = port2_sample();
            psx_sha256_update(&chain, &two, 1);
            add(chain, o.row_p2);
        }
        ++(o.n < o.end ? o.full_frames : o.tail_frames);
        // Marks the source frame as used, so the next delivery needs a new note.
        o.noted_source = 0;
    }
    o.guest_analog = uint8_t(analog);
    ++o.n;
    o.pending = false;
}

void input_route_observer_resume(uint32_t n) {
    Observer& o = observer();
    if (!o.observing) return;
    if (o.full_audit) observation_failed("full audit resume requires its verified actual observer checkpoint");
    // Widened to 64 bits so the sum cannot wrap. With end 600 and tail 60, resuming at 659 is
    // accepted and at 660 refused.
    if (uint64_t(n) >= uint64_t(o.end) + o.tail) observation_failed("resume is past the observation interval");
    o.n = n;
    o.resumed_inputs = n;
    o.resumed = true;
    o.pending = false;
}

void input_route_observer_set_end(uint32_t n) {
    Observer& o = observer();
    if (!o.observing) return;
    // The end can only be placed at the current sample count with no delivery open on either port.
    // Samples after it are held to the neutral rule.
    if (n == 0 || n != o.n || o.pending || o.port2_pending) observation_failed("invalid dynamic input end");
    o.end = n;
}

uint64_t input_route_observer_terminal_frame(void) { return observer().terminal_frame; }

FILE* input_route_observer_output(const char* name) {
    if (!observer().started_once) observation_failed("cannot create new output"); // no capture directory yet
    const std::string path = observer().dir + "/" + name;
    if (path.size() >= kPathMax) observation_failed("output path too long");
    // O_EXCL makes an existing file an error, so a capture cannot overwrite an earlier one in the
    // same directory.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        // Saved at once, because close may change errno before the message is printed. The
        // descriptor is closed here only when fdopen failed; otherwise the stream owns it.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "output %s: %s\n", path.c_str(), std::strerror(err));
        observation_failed("cannot create new output");
    }
    return f;
}

// All three report 0 whatever they are given, so callers find no active observer checkpoint and
// nothing is written.
int input_route_observer_checkpoint_active(void) { return 0; }
int input_route_observer_checkpoint_save(const char*, uint64_t) { return 0; }
int input_route_observer_checkpoint_prepare(void) { return 0; }

} // extern "C"
