// The replay session: one state machine that records player 1 from an anchor state or from
// power-on, and plays a replay back against its digests and END checkpoint. It advances only
// at frame boundaries and reaches the machine only through the replay host services.
#include "savestate/replay/replay_session.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "machine/core/checksums.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/routes/ram_pages.h"
#include "savestate/replay/replay_host.h"
#include "savestate/replay/replay_session_host.h"
#include "savestate/replay/replay_session_text.h"

namespace psx::savestate {
namespace {

// Recording goes kIdle, kArming, kRecording, kIdle, and playback goes kIdle, kLoading, kPlaying,
// kIdle. A replay from power-on has no anchor to wait for and skips the middle state.
enum State { kIdle = 0, kArming = 1, kRecording = 2, kLoading = 3, kPlaying = 4 };
// The values index kResultText, so both lists must change together; kDiverged = 2 gives
// "diverged".
enum Result { kIncomplete = 0, kInSync = 1, kDiverged = 2, kStoppedByInput = 3, kFailed = 4 };
constexpr const char* kResultText[] = {"incomplete", "in_sync", "diverged", "stopped_by_input", "failed"};

constexpr uint32_t kMaxFrames = INPUT_ROUTE_MAX_FRAMES;
constexpr uint32_t kMaxSteps = INPUT_ROUTE_STEP_CAPACITY;
// With one digest every 60 frames from frame 0, the last of 16668 entries falls on frame 16667 *
// 60 = 1000020.
constexpr uint32_t kMaxDigests = 16668;
constexpr uint32_t kDigestEvery = 60;
// A multiple of kDigestEvery, so each partial copy ends on a frame that also has a digest, as long
// as the digest table is not full.
constexpr uint32_t kPartialEvery = 1800;
constexpr size_t kMaxAnchor = 8u * 1024 * 1024;
constexpr size_t kPathMax = 1023;
constexpr size_t kThumbPixels = size_t(REPLAY_THUMB_W) * REPLAY_THUMB_H;

// Everything one recording owns until it is written. It is filled in a local by begin_recording,
// moved into the session once nothing can refuse any more, and released as a whole by
// free_recording.
struct Recording {
    std::string path;
    int slot = -1;
    std::unique_ptr<InputRouteMeta> identity;
    std::string settings, product;
    time_t started = 0;
    uint32_t frames = 0, steps = 0;
    uint64_t last_cycle = 0;
    // Frames recorded when the RAM copy and last_cycle were taken (the end state's frame),
    // and whether the frame stored after it began a step.
    uint32_t copy_frames = 0;
    // Lets trim_to_end_state take back the step count together with the frame.
    bool last_frame_changed = false;
    std::unique_ptr<ReplayFrameInput[]> inputs;
    std::unique_ptr<uint8_t[]> ram;
    std::vector<ReplayDigestEntry> digests;
    std::vector<uint32_t> thumb; // empty until captured
    std::unique_ptr<uint8_t[]> cards;
    uint32_t card_mask = 0;
    std::vector<uint8_t> anchor;
    bool power_on = false;
    // Only a request: the next boundary acts on it, so the end state is taken there.
    bool stop = false;
};

// What playback needs, together with the facts the verdict reports. `steps` and `digests` are
// emptied at the end, while the scalar fields and names stay until the next play_file.
struct Playback {
    std::string path;
    uint32_t frames_total = 0, frames_played = 0;
    std::vector<InputRouteDualShockStep> steps;
    uint32_t step_count = 0, step_index = 0, frames_left = 0;
    std::vector<ReplayDigestEntry> digests;
    size_t digest_index = 0;
    InputRouteCheckpoint end{};
    // These two say what end_playback has to undo.
    bool power_on = false, settings_applied = false, cards_installed = false;
    bool neutral_seen = false, end_reached = false, cross_platform = false;
    uint64_t end_cycle = 0, recorded_end_cycle = 0;
    uint32_t differing_pages = 0;
    std::string recorded_pin, player_pin, recorded_exe, player_exe;
    std::string recorded_platform, player_platform, recorded_codegen, player_codegen;
};

// The divergence fields and `digests_checked` outlive the playback, so they can still be asked for
// when idle; the next accepted play_file call clears them.
struct Session {
    int state = kIdle;
    int last_result = kIncomplete;
    bool diverged = false;
    uint32_t divergence_frame = 0, divergence_parts = 0;
    unsigned digests_checked = 0;
    Recording rec;
    Playback play;
    std::string verdict_path;
};
Session s;

ReplaySessionHost real_host() {
    // The entries are matched by position, so their order must follow the fields of
    // ReplaySessionHost.
    return ReplaySessionHost{
        replay_host_osd,
        replay_host_can_record,
        replay_host_identity,
        replay_host_product,
        replay_host_game_title,
        replay_host_frame_rate,
        replay_host_disc_serial,
        replay_host_request_anchor,
        replay_host_take_anchor,
        replay_host_load_anchor,
        replay_host_take_load_result,
        replay_host_at_power_on,
        replay_host_power_on_begin,
        replay_host_ram,
        replay_host_cycle,
        replay_host_state_digest,
        replay_host_thumb,
        replay_host_settings_capture,
        replay_host_settings_apply,
        replay_host_settings_restore,
        replay_host_cards_capture,
        replay_host_cards_install,
        replay_host_cards_restore,
        replay_host_slot_base,
        replay_host_export_dir,
    };
}
// The session calls services through this table, and replay_session_host hands out a reference to
// it, so single entries can be replaced.
ReplaySessionHost s_host = real_host();

void show(const std::string& text, int ms) { s_host.osd(text.c_str(), ms); }

// Live bytes p0..p3 are stored p1, p0, p3, p2; the same swap turns them back.
void swap_stick_order(const uint8_t in[4], uint8_t out[4]) {
    out[0] = in[1];
    out[1] = in[0];
    out[2] = in[3];
    out[3] = in[2];
}

// Byte 0 goes lowest: {1, 2, 3, 4} becomes 0x04030201. unpack reverses it.
uint32_t pack(const uint8_t b[4]) { return b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }
void unpack(uint32_t v, uint8_t b[4]) {
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

// ---- recording ----

void free_recording() { s.rec = Recording{}; }

bool refuse_record(const std::string& reason) {
    show("Replay not recorded: " + reason, 2200);
    return false;
}

// Takes the large buffers up front, so memory running out refuses the recording before it starts
// instead of losing it midway. Card buffers are needed only from power-on, where no anchor carries
// the cards.
bool allocate_recording(Recording& r, bool power_on) {
    try {
        r.identity.reset(new InputRouteMeta{});
        r.inputs.reset(new ReplayFrameInput[kMaxFrames]);
        r.ram.reset(new uint8_t[kCheckpointRamBytes]());
        r.digests.reserve(kMaxDigests);
        r.thumb.reserve(kThumbPixels);
        if (power_on) r.cards.reset(new uint8_t[2 * size_t(REPLAY_CARD_BYTES)]());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The recording as the writer takes it; the anchor moves in and must be moved back.
ReplayRecording recording_record(Recording& r) {
    ReplayRecording out;
    out.identity = *r.identity;
    out.inputs = r.inputs.get();
    out.frame_count = r.frames;
    out.anchor = std::move(r.anchor);
    out.power_on = r.power_on;
    out.card_mask = r.card_mask;
    out.card_images = r.cards.get();
    out.product = r.product;
    out.settings = r.settings;
    out.digests = r.digests;
    // A thumbnail that was never captured is empty and stays out of the file.
    if (r.thumb.size() == kThumbPixels) out.thumbnail = r.thumb;
    out.title = s_host.game_title() ? s_host.game_title() : "";
    out.frame_rate = s_host.frame_rate();
    out.started = r.started;
    out.end_cycles = r.last_cycle;
    out.end_ram = r.ram.get();
    return out;
}

const char* write_held_recording(Recording& r, const char* path) {
    ReplayRecording out = recording_record(r);
    const char* reason = write_recording(out, path);
    // Done on failure as well: after a partial copy the recording goes on and needs its anchor for
    // the final file.
    r.anchor = std::move(out.anchor);
    return reason;
}

std::string display_file_name(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    static const std::string ext = ".zuridi";
    // The strict '>' keeps a name that is nothing but the extension. "/r/run.zuridi" gives "run".
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.resize(name.size() - ext.size());
    return name;
}

// The end state belongs to the boundary it was taken at. A recording ended between
// boundaries (the quit command, a signal, the window closed) holds one frame more, whose
// end nobody saw: it is left out, so playback compares where the state was taken.
void trim_to_end_state(Recording& r) {
    // For example, the boundary after 120 frames takes the state and then stores frame 121. A quit
    // now finds frames = 121 and copy_frames = 120, so one frame goes. When recording ends at a
    // boundary, both are equal and nothing is cut.
    if (r.frames <= r.copy_frames) return;
    r.frames = r.copy_frames;
    // The dropped frame counts as a step only if its input differed from the one before.
    if (r.last_frame_changed && r.steps > 0) --r.steps;
}

void finish_recording() {
    // Every way out leaves the session idle and the buffers released, whether or not the file
    // could be written.
    s.state = kIdle;
    Recording& r = s.rec;
    trim_to_end_state(r);
    if (r.frames == 0) {
        show("Replay not saved: nothing was recorded", 2000);
    } else if (const char* reason = write_held_recording(r, r.path.c_str())) {
        const std::string message = std::string("Replay not saved: ") + reason;
        show(message, 2200);
        std::fprintf(stderr, "replay: %s (%s)\n", message.c_str(), r.path.c_str());
    } else {
        if (r.power_on) {
            char partial[kPathMax + 1];
            // The partial copy goes only after the full file is written, so a failed save still
            // leaves the last partial one.
            if (replay_session_partial_path(r.path.c_str(), partial, sizeof partial)) std::remove(partial);
        }
        char text[64];
        // Slots count from 0 inside and from 1 on screen.
        if (r.slot >= 0) std::snprintf(text, sizeof text, "Replay saved: slot %d", r.slot + 1);
        show(r.slot >= 0 ? std::string(text) : "Replay saved: " + display_file_name(r.path), 2200);
        std::printf("replay_recorded: path=%s frames=%u steps=%u\n", r.path.c_str(), r.frames, r.steps);
        std::fflush(stdout);
    }
    free_recording();
}

// The partial copy goes through "<partial>.tmp" and one rename, so a crash leaves either
// the old copy or the new one.
void write_partial_copy(Recording& r) {
    char partial[kPathMax + 1];
    if (!replay_session_partial_path(r.path.c_str(), partial, sizeof partial)) return;
    const std::string tmp = std::string(partial) + ".tmp";
    // Clears a temporary file left by an interrupted run.
    std::remove(tmp.c_str());
    // A failure here is only logged; the recording itself goes on and tries again at the next
    // interval.
    if (const char* reason = write_held_recording(r, tmp.c_str())) {
        std::fprintf(stderr, "replay: partial copy not written: %s (%s)\n", reason, partial);
        return;
    }
    if (std::rename(tmp.c_str(), partial) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "replay: partial copy not written: rename failed (%s)\n", partial);
        return;
    }
    std::printf("replay_partial: path=%s frames=%u\n", partial, r.frames);
    std::fflush(stdout);
}

// Starts a recording, or refuses with a message and leaves the session as it was. All checks and
// allocations work on a local Recording, so s.rec changes only when the start is certain.
bool begin_recording(const char* path, int slot, bool power_on) {
    if (s.state != kIdle) return false;
    if (power_on && !s_host.at_power_on()) return refuse_record("a replay from power-on must start at boot");
    char reason[256] = "";
    if (!s_host.can_record(reason, sizeof reason)) return refuse_record(reason);
    Recording r;
    if (!allocate_recording(r, power_on)) return refuse_record("out of memory");
    if (!s_host.identity(r.identity.get(), reason, sizeof reason)) return refuse_record(reason);

    char settings[REPLAY_SETTINGS_MAX + 1] = "";
    if (power_on) {
        // Cards and settings are captured before power_on_begin, because playback has to install
        // the same ones before its own power_on_begin.
        s_host.cards_capture(r.cards.get(), &r.card_mask);
        s_host.settings_capture(settings, sizeof settings);
        r.settings = settings;
        r.path = path;
        r.slot = slot;
        char product[REPLAY_PRODUCT_MAX + 1] = "";
        s_host.product(product, sizeof product);
        r.product = product;
        s_host.power_on_begin();
        r.power_on = true;
        r.started = std::time(nullptr);
        s.rec = std::move(r);
        s.last_result = kIncomplete;
        // With no anchor to wait for, the first boundary already records frame 0.
        s.state = kRecording;
        show("Recording replay from power-on", 1600);
        std::printf("replay_recording: path=%s power_on=1 cards=%u\n", path, s.rec.card_mask);
        std::fflush(stdout);
        return true;
    }
    // Asked for after every other check, so a refusal above leaves no anchor request pending. The
    // state arrives later, through arming_step.
    if (!s_host.request_anchor()) return refuse_record("the save-state service cannot take an anchor state now");
    s_host.settings_capture(settings, sizeof settings);
    r.settings = settings;
    r.path = path;
    r.slot = slot;
    s.rec = std::move(r);
    s.last_result = kIncomplete;
    s.state = kArming;
    return true;
}

// A caller-named recording never replaces a file: a path in use is refused without a word.
bool record_new_file(const char* path, bool power_on) {
    if (!path || !*path || std::strlen(path) > kPathMax) return false;
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
        return false;
    }
    return begin_recording(path, -1, power_on);
}

// Input of one frame in file order: buttons then sticks.
ReplayFrameInput frame_input(int32_t pad, uint32_t sticks) {
    ReplayFrameInput in;
    // A negative pad means no input. Buttons are active low, so all bits set means nothing is
    // pressed.
    in.buttons = pad < 0 ? 0xFFFF : uint16_t(pad);
    uint8_t live[4];
    unpack(sticks, live);
    swap_stick_order(live, in.sticks);
    return in;
}

bool same_input(const ReplayFrameInput& a, const ReplayFrameInput& b) {
    return a.buttons == b.buttons && std::memcmp(a.sticks, b.sticks, 4) == 0;
}

// One boundary while recording: the machine stands at the end of frame f - 1, and the input of
// frame f is about to be chosen. The state is taken first, then a stop or a limit is handled, and
// only then is the input stored. Returns false, with the outputs untouched, when the recording has
// ended.
bool record_step(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks) {
    Recording& r = s.rec;
    const uint32_t f = r.frames;
    // Cycle, RAM and copy_frames must describe the same boundary, because the END checkpoint is
    // made from them.
    r.last_cycle = s_host.cycle();
    r.copy_frames = f;
    if (const uint8_t* ram = s_host.ram()) std::memcpy(r.ram.get(), ram, kCheckpointRamBytes);
    ReplayStateDigest digest{};
    // Comes before the stop check, so a recording stopped at frame 120 also holds the digest of
    // boundary 120, which playback checks just before it finishes.
    if (f % kDigestEvery == 0 && r.digests.size() < kMaxDigests && s_host.state_digest(&digest))
        r.digests.push_back(ReplayDigestEntry{f, digest});
    if (r.stop) {
        finish_recording();
        return false;
    }
    // Runs before this frame's input is stored, so the copy's frame count matches the RAM copy
    // just taken. Frame 0 is left out because nothing is recorded yet.
    if (r.power_on && f > 0 && f % kPartialEvery == 0) write_partial_copy(r);

    const ReplayFrameInput in = frame_input(pad, sticks);
    // Frame 0 always begins a step. After that, a step begins only when buttons or sticks change:
    // inputs A A B B B make two steps.
    const bool change = f == 0 || !same_input(in, r.inputs[f - 1]);
    // Tested before storing, since `inputs` has room for exactly kMaxFrames entries. A full step
    // table ends the recording only when a new step is needed; repeated input still fits the
    // current one.
    if (f == kMaxFrames || (change && r.steps == kMaxSteps)) {
        show("Replay stopped: length limit reached", 2200);
        finish_recording();
        return false;
    }
    r.inputs[f] = in;
    if (change) ++r.steps;
    r.last_frame_changed = change;
    ++r.frames;
    if (out_pad) *out_pad = in.buttons;
    if (out_sticks) *out_sticks = pad < 0 ? 0x80808080u : sticks;
    return true;
}

// Polls for the anchor at each boundary: 0 means not ready yet, a negative value means it failed.
// Once it is there, recording starts at this same boundary.
bool arming_step(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks) {
    uint8_t* anchor = nullptr;
    size_t size = 0;
    const int ready = s_host.take_anchor(&anchor, &size);
    if (ready == 0) return false;
    // The buffer was handed over and is released with free on every path below.
    std::unique_ptr<uint8_t, decltype(&std::free)> held(anchor, &std::free);
    if (ready < 0 || !anchor || size < 1 || size > kMaxAnchor) {
        show("Replay not recorded: the anchor state could not be saved", 2400);
        free_recording();
        s.state = kIdle;
        return false;
    }
    // A stop during arming is acted on only here, after the host has delivered its state, so no
    // finished anchor is left for a later recording to pick up.
    if (s.rec.stop) {
        show("Replay cancelled", 1200);
        free_recording();
        s.state = kIdle;
        return false;
    }
    try {
        s.rec.anchor.assign(anchor, anchor + size);
    } catch (const std::bad_alloc&) {
        show("Replay not recorded: the anchor state could not be saved", 2400);
        free_recording();
        s.state = kIdle;
        return false;
    }
    s.state = kRecording;
    s.rec.frames = s.rec.steps = 0;
    s.rec.thumb.assign(kThumbPixels, 0);
    // The thumbnail is optional: when it cannot be taken, the list is cleared and the recording
    // goes on.
    if (!s_host.thumb(s.rec.thumb.data())) s.rec.thumb.clear();
    s.rec.started = std::time(nullptr);
    show("Recording replay", 1200);
    std::printf("replay_recording: path=%s\n", s.rec.path.c_str());
    std::fflush(stdout);
    // Frame 0 has to be stored at this boundary. Waiting for the next one would let a frame run
    // after the anchor without its input in the replay.
    return record_step(pad, sticks, out_pad, out_sticks);
}

// ---- playback ----

ReplayVerdict verdict_of(const char* result) {
    const Playback& p = s.play;
    ReplayVerdict v;
    v.result = result;
    v.frames_played = p.frames_played;
    v.frames_total = p.frames_total;
    v.diverged = s.diverged;
    v.first_divergence_frame = s.divergence_frame;
    v.divergence_parts = replay_digest_parts_text(s.divergence_parts);
    v.digests_checked = s.digests_checked;
    v.reached_end = p.end_reached;
    v.end_cycle = p.end_cycle;
    v.recorded_end_cycle = p.recorded_end_cycle;
    v.differing_ram_pages = p.differing_pages;
    v.recorded_build = p.recorded_pin;
    v.player_build = p.player_pin;
    v.recorded_exe_sha256 = p.recorded_exe;
    v.player_exe_sha256 = p.player_exe;
    v.recorded_platform = p.recorded_platform;
    v.player_platform = p.player_platform;
    v.recorded_codegen = p.recorded_codegen;
    v.player_codegen = p.player_codegen;
    v.cross_platform = p.cross_platform;
    v.power_on = p.power_on;
    v.replay = p.path;
    return v;
}

// Resets the indices with the tables, so none is left pointing into an empty list.
void free_tables() {
    s.play.steps = {};
    s.play.digests = {};
    s.play.step_count = s.play.step_index = s.play.frames_left = 0;
    s.play.digest_index = 0;
}

// Ends a playback that has already changed the host, whether it finished, was stopped or failed to
// start. The flags decide what is restored and are then cleared, so a second call would not
// restore again. An empty message, as at shutdown, shows nothing on screen.
void end_playback(int result, const std::string& message) {
    write_verdict(s.verdict_path.c_str(), verdict_of(kResultText[result]), message.c_str());
    if (s.play.settings_applied) s_host.settings_restore();
    if (s.play.cards_installed) s_host.cards_restore();
    s.play.settings_applied = s.play.cards_installed = false;
    free_tables();
    s.state = kIdle;
    s.last_result = result;
    if (!message.empty()) show(message, 2400);
}

// For refusals before settings_apply only, when there is nothing on the host to undo. Later
// failures must go through end_playback.
bool fail_play(const std::string& reason) {
    replay_session_refuse_play(reason.c_str());
    free_tables();
    return false;
}

// A short read counts as failure, so callers never use a partly filled buffer.
bool read_at(FILE* f, uint64_t offset, void* out, size_t n) {
    return fseeko(f, off_t(offset), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

uint32_t u32_at(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string value_of(const char* text, const char* key, size_t max) {
    // One extra byte for the NUL. The buffer starts zeroed, so it reads as an empty string if
    // nothing is written to it.
    std::vector<char> out(max + 1);
    replay_line_value(text, key, out.data(), out.size());
    return out.data();
}

// The result points into `t`, so use it only while that string lives.
const char* or_unknown(const std::string& t) { return t.empty() ? "?" : t.c_str(); }

// The state digests checked during playback, in strictly rising frame order; the refusal reason otherwise.
const char* read_digests(FILE* file, const ReplayFileInfo& info, const InputRouteMeta& meta, Playback& p) {
    if (info.digest_count == 0) return nullptr;
    std::vector<uint8_t> raw;
    try {
        raw.resize(size_t(info.digest_count) * 20);
        p.digests.resize(info.digest_count);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
    // Skips the 4 bytes in front of the entries. Each entry is five little-endian 32-bit words,
    // the frame and then four digest words, so entry 2 starts at byte 40 of `raw`.
    if (!read_at(file, info.digest_offset + 4, raw.data(), raw.size()))
        return "cannot read the state digests";
    for (uint32_t i = 0; i < info.digest_count; ++i) {
        const uint8_t* e = raw.data() + 20 * size_t(i);
        ReplayDigestEntry& d = p.digests[i];
        d = ReplayDigestEntry{u32_at(e), {u32_at(e + 4), u32_at(e + 8), u32_at(e + 12), u32_at(e + 16)}};
        // A frame equal to frame_count is allowed: it is the boundary after the last input. Rising
        // order matters because check_digest compares only the next entry and would wait forever
        // behind one that is out of order.
        if (d.frame > meta.frame_count || (i > 0 && d.frame <= p.digests[i - 1].frame))
            return "state digest order";
    }
    return nullptr;
}

// Warns when the replay came from another build or platform, or with other settings.
void announce_playback(const Playback& p, bool other_build, const char* differences) {
    // Only the first case that applies is announced. Cross-platform comes first because its
    // executables normally differ too and would otherwise be reported as another build.
    if (p.cross_platform) {
        show("Replay from the same build on another platform (" + p.recorded_platform + ")", 2600);
        std::fprintf(stderr, "replay: recorded on build %s for %s (exe %s), this is the %s build (exe %s)\n",
                     p.recorded_pin.c_str(), p.recorded_platform.c_str(), or_unknown(p.recorded_exe),
                     p.player_platform.c_str(), or_unknown(p.player_exe));
    } else if (other_build) {
        show("Replay from a different build: it may go out of sync", 2600);
        std::fprintf(stderr, "replay: recorded on build %s (exe %s), this is %s (exe %s)\n", p.recorded_pin.c_str(),
                     or_unknown(p.recorded_exe), p.player_pin.c_str(), or_unknown(p.player_exe));
    } else if (differences[0]) {
        show(std::string("Replay may go out of sync: different ") + differences, 2600);
    } else {
        show("Replay playing", 1200);
    }
}

// Reads and checks the whole file before it touches the host. Up to settings_apply, each refusal
// goes through fail_play; after it, through end_playback, which puts settings and cards back. On
// success the session is in kPlaying or kLoading, and the boundaries do the rest.
bool play_file(const char* path) {
    if (s.state != kIdle) {
        // The running replay keeps its tables.
        replay_session_refuse_play("a replay is already recording or playing");
        return false;
    }
    s.play = Playback{};
    Playback& p = s.play;
    p.path = path ? path : "";
    s.diverged = false;
    s.divergence_frame = s.divergence_parts = 0;
    s.digests_checked = 0;

    std::unique_ptr<FILE, decltype(&std::fclose)> file(path && *path ? std::fopen(path, "rb") : nullptr, &std::fclose);
    if (!file) return fail_play("cannot open the file");
    std::unique_ptr<InputRouteMeta> meta(new (std::nothrow) InputRouteMeta{});
    std::unique_ptr<ReplayMarker[]> markers(new (std::nothrow) ReplayMarker[INPUT_ROUTE_MAX_MARKERS]);
    std::unique_ptr<InputRouteCheckpoint[]> checkpoints(new (std::nothrow)
                                                            InputRouteCheckpoint[INPUT_ROUTE_MAX_CHECKPOINTS]);
    std::unique_ptr<ReplayFileInfo> info(new (std::nothrow) ReplayFileInfo{});
    try {
        p.steps.resize(kMaxSteps);
    } catch (const std::bad_alloc&) {
        return fail_play("out of memory");
    }
    if (!meta || !markers || !checkpoints || !info) return fail_play("out of memory");
    if (const char* reason =
            input_route_v3_read_ex(file.get(), meta.get(), p.steps.data(), markers.get(), checkpoints.get(), info.get()))
        return fail_play(reason);
    // Later code takes steps[0] and the last checkpoint without asking again.
    if (meta->checkpoint_count == 0 || meta->step_count == 0) return fail_play("replay END checkpoint missing");

    std::vector<uint8_t> cards, anchor;
    if (info->power_on) {
        p.power_on = true;
        if (!s_host.at_power_on()) return fail_play("it starts at power-on: play it from startup (--replay FILE)");
        try {
            // Two card images side by side; one that the file does not hold stays zeroed.
            cards.assign(2 * size_t(REPLAY_CARD_BYTES), 0);
        } catch (const std::bad_alloc&) {
            return fail_play("out of memory");
        }
        uint64_t at = info->cards_offset;
        for (uint32_t card = 0; card < 2; ++card) {
            // Only the cards in the mask are stored, one after another. With card_mask = 2, the
            // image at cards_offset is the second card's and goes into the second half of the
            // buffer.
            if (!(info->card_mask & (1u << card))) continue;
            if (!read_at(file.get(), at, cards.data() + card * REPLAY_CARD_BYTES, REPLAY_CARD_BYTES))
                return fail_play("cannot read the memory cards");
            at += REPLAY_CARD_BYTES;
        }
    } else {
        try {
            anchor.resize(info->anchor_length);
        } catch (const std::bad_alloc&) {
            return fail_play("out of memory");
        }
        if (!read_at(file.get(), info->anchor_offset, anchor.data(), anchor.size()))
            return fail_play("cannot read the anchor");
    }

    if (const char* why = read_digests(file.get(), *info, *meta, p)) return fail_play(why);

    InputRouteMeta current{};
    char reason[256] = "";
    if (!s_host.identity(&current, reason, sizeof reason)) return fail_play(reason);
    // Serial, digest kind and digest must all agree: another image of the same game has the same
    // serial but may lead to different timing or data.
    if (std::strcmp(current.disc_serial, meta->disc_serial) != 0 ||
        current.disc_digest_kind != meta->disc_digest_kind ||
        std::memcmp(current.disc_digest, meta->disc_digest, 32) != 0)
        return fail_play("it was recorded on a different game or disc image");

    char product[REPLAY_PRODUCT_MAX + 1] = "";
    s_host.product(product, sizeof product);
    p.recorded_exe = value_of(info->product, "exe_sha256", 64);
    p.player_exe = value_of(product, "exe_sha256", 64);
    p.recorded_platform = value_of(info->product, "platform", 23);
    p.player_platform = value_of(product, "platform", 23);
    p.recorded_codegen = value_of(info->product, "codegen", 15);
    p.player_codegen = value_of(product, "codegen", 15);
    const std::string recorded_bios = value_of(info->product, "bios_crc32", 15);
    const std::string current_bios = value_of(product, "bios_crc32", 15);
    // The checksum decides when both sides have one, whatever the files are called. If either is
    // missing, the BIOS names are compared instead.
    const bool same_bios = !recorded_bios.empty() && !current_bios.empty()
                               ? equal_ignoring_case(recorded_bios, current_bios)
                               : equal_ignoring_case(meta->bios_name, current.bios_name);
    if (!same_bios) return fail_play("it was recorded with a different BIOS");
    if (std::strcmp(meta->boot_mode, current.boot_mode) != 0)
        return fail_play("it was recorded with a different boot mode");

    p.recorded_pin = meta->pin;
    p.player_pin = current.pin;
    const bool same_pin = p.recorded_pin == p.player_pin;
    // The same pin with two known but different executable hashes still counts as another build.
    // An unknown hash is not held against the replay.
    const bool other_build =
        !same_pin || (!p.recorded_exe.empty() && !p.player_exe.empty() && p.recorded_exe != p.player_exe);
    p.cross_platform = same_pin && !p.recorded_platform.empty() && !p.player_platform.empty() &&
                       p.recorded_platform != p.player_platform;

    char differences[512] = "";
    // First change to the host. The flag below must follow at once, because end_playback restores
    // only what is marked.
    s_host.settings_apply(info->settings, differences, sizeof differences);
    p.settings_applied = true;

    if (p.power_on) {
        if (!s_host.cards_install(cards.data(), info->card_mask)) {
            end_playback(kFailed, "Replay not played: its memory cards cannot be inserted");
            return false;
        }
        p.cards_installed = true;
        // The cards have to be in place before the power-on run begins.
        s_host.power_on_begin();
    } else if (!s_host.load_anchor(anchor.data(), anchor.size())) {
        end_playback(kFailed, "Replay not played: the anchor state cannot be loaded");
        return false;
    }

    // The last checkpoint is the END state that finish_playback compares with.
    p.end = checkpoints[meta->checkpoint_count - 1];
    p.recorded_end_cycle = p.end.cycles;
    p.frames_total = meta->frame_count;
    p.step_count = meta->step_count;
    p.frames_left = p.steps[0].count;
    // An anchor is loaded by the host in its own time, so playback waits in kLoading for the
    // result.
    s.state = p.power_on ? kPlaying : kLoading;

    announce_playback(p, other_build, differences);
    std::printf("replay_playing: path=%s frames=%u other_build=%d power_on=%d cross_platform=%d\n", p.path.c_str(),
                p.frames_total, other_build ? 1 : 0, p.power_on ? 1 : 0, p.cross_platform ? 1 : 0);
    std::fflush(stdout);
    return true;
}

// Compares the live state with the recorded one when this boundary has an entry. `parts` is a bit
// set, 1 core, 2 av, 4 aux, 8 ext, so a difference in core and aux gives 5.
void check_digest(uint32_t frame) {
    Playback& p = s.play;
    if (p.digest_index >= p.digests.size() || p.digests[p.digest_index].frame != frame) return;
    // The index moves on even if no live digest can be taken; otherwise this entry would block all
    // later ones.
    const ReplayStateDigest& want = p.digests[p.digest_index++].digest;
    ReplayStateDigest live{};
    if (!s_host.state_digest(&live)) return;
    ++s.digests_checked;
    const uint32_t parts = (live.core != want.core ? 1u : 0u) | (live.av != want.av ? 2u : 0u) |
                           (live.aux != want.aux ? 4u : 0u) | (live.ext != want.ext ? 8u : 0u);
    // Only the first divergence is kept and printed, while checking and counting go on to the end.
    if (!parts || s.diverged) return;
    s.diverged = true;
    s.divergence_frame = frame;
    s.divergence_parts = parts;
    std::printf("replay_diverged: frame=%u parts=%s core=%08x/%08x av=%08x/%08x aux=%08x/%08x ext=%08x/%08x\n", frame,
                replay_digest_parts_text(parts).c_str(), live.core, want.core, live.av, want.av, live.aux, want.aux,
                live.ext, want.ext);
    std::fflush(stdout);
}

// No button pressed and every stick byte from 80 to 176, which is 48 either side of the centre
// 128, so a stick that rests a little off centre does not count as input.
bool neutral(int32_t pad, uint32_t sticks) {
    if ((pad < 0 ? 0xFFFF : pad) != 0xFFFF) return false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = uint8_t(sticks >> (8 * i));
        if (b < 80 || b > 176) return false;
    }
    return true;
}

void finish_playback() {
    Playback& p = s.play;
    static const std::vector<uint8_t> kNoRam(kCheckpointRamBytes, 0);
    const uint8_t* ram = s_host.ram();
    // Without live RAM, zeros are compared, so the same code still yields a result and a page
    // count.
    if (!ram) ram = kNoRam.data();
    uint8_t sha[32];
    psx_sha256_compute(ram, kCheckpointRamBytes, sha);
    p.end_cycle = s_host.cycle();
    p.differing_pages = 0;
    // The page count is for the report and the message; the hash over the whole RAM decides the
    // result.
    for (size_t page = 0; page < kCheckpointPages; ++page)
        if (ram_page_fnv1a64(ram + page * kCheckpointPageBytes, kCheckpointPageBytes) != p.end.page_fnv[page])
            ++p.differing_pages;
    // Set before end_playback, which writes the verdict from this field.
    p.end_reached = true;
    // A divergence in av alone (2) does not spoil the result, since 2 & 13 is 0; core, aux and ext
    // do.
    const bool state_diverged = s.diverged && (s.divergence_parts & (1u | 4u | 8u));
    // RAM, cycle count and state digests must all agree.
    const bool in_sync = std::memcmp(sha, p.end.ram_sha256, 32) == 0 && p.end_cycle == p.end.cycles && !state_diverged;
    std::printf("replay_end: frames=%u result=%s cycle=%llu recorded_cycle=%llu differing_pages=%u digests_checked=%u "
                "first_divergence=%d divergence_parts=%s\n",
                p.frames_played, in_sync ? "in_sync" : "out_of_sync", (unsigned long long)p.end_cycle,
                (unsigned long long)p.end.cycles, p.differing_pages, s.digests_checked,
                s.diverged ? int(s.divergence_frame) : -1,
                replay_digest_parts_text(s.diverged ? s.divergence_parts : 0).c_str());
    std::fflush(stdout);
    if (in_sync) {
        end_playback(kInSync, "Replay finished (in sync)");
        return;
    }
    char message[128];
    // The subtraction wraps as unsigned and the cast gives the sign back: end 1000 against
    // recorded 1010 prints -10.
    std::snprintf(message, sizeof message, "Replay finished (out of sync: %u RAM pages, cycle %+lld)",
                  p.differing_pages, (long long)(p.end_cycle - p.end.cycles));
    end_playback(kDiverged, message);
}

// One boundary of playback, in the order record_step used: state first, then the end, then input.
// It returns false without touching the outputs once playback is over.
bool play_boundary(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks) {
    Playback& p = s.play;
    check_digest(p.frames_played);
    // Checked after the digest, so the entry at boundary frames_total is still compared.
    if (p.frames_played >= p.frames_total) {
        finish_playback();
        return false;
    }
    // The player takes over only after the pad has been neutral once. A button still held from
    // starting the replay would otherwise stop it on its first frame.
    if (neutral(pad, sticks)) {
        p.neutral_seen = true;
    } else if (p.neutral_seen) {
        end_playback(kStoppedByInput, "Playback stopped: you have control");
        return false;
    }
    const InputRouteDualShockStep& step = p.steps[p.step_index];
    uint8_t live[4];
    // The file keeps each stick pair swapped, and the same swap gives the live order back.
    swap_stick_order(step.sticks, live);
    if (out_pad) *out_pad = step.buttons;
    if (out_sticks) *out_sticks = pack(live);
    ++p.frames_played;
    // Steps are run lengths: counts 3 and 2 give step 0 for three frames and step 1 for two. After
    // the last step the index equals step_count and no count is read, so the table is not read
    // past its end here.
    if (--p.frames_left == 0 && ++p.step_index < p.step_count) p.frames_left = p.steps[p.step_index].count;
    return true;
}

bool loading_step(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks) {
    const int loaded = s_host.take_load_result();
    if (loaded == 0) return false;
    // The settings were already applied when the load was requested, so this failure has to
    // restore them through end_playback.
    if (loaded < 0) {
        end_playback(kFailed, "Replay not played: its anchor state does not load in this build");
        return false;
    }
    s.state = kPlaying;
    // Plays frame 0 at this same boundary, mirroring arming_step, so the first recorded input
    // meets the loaded state.
    return play_boundary(pad, sticks, out_pad, out_sticks);
}

} // namespace

ReplaySessionHost& replay_session_host() { return s_host; }

// Reports a refused replay on stderr, on screen and in the verdict, and sets the last result to
// failed. It does not change the session's state. A null reason leaves the text after the colon
// empty.
void replay_session_refuse_play(const char* reason) {
    const std::string message = std::string("Replay not played: ") + (reason ? reason : "");
    std::fprintf(stderr, "replay: %s\n", message.c_str());
    show(message, 2600);
    s.last_result = kFailed;
    write_verdict(s.verdict_path.c_str(), verdict_of(kResultText[kFailed]), message.c_str());
}

void replay_session_reset() {
    // Drops a running recording or playback without saving, writing a verdict or restoring the
    // host; replay_session_shutdown ends one properly. Replaced host services go back to the real
    // ones as well.
    s = Session{};
    s_host = real_host();
}

} // namespace psx::savestate

using namespace psx::savestate;

extern "C" {

int replay_session_state(void) { return s.state; }
int replay_session_last_result(void) { return s.last_result; }
// Arming and loading do not count: until their state is ready, the boundary call supplies no
// input.
int replay_session_owns_p1(void) { return s.state == kRecording || s.state == kPlaying; }

int replay_session_rec_visible(uint32_t now_ms) {
    // Blinks once a second: visible at 1200 ms (200 < 500), hidden at 1700 ms.
    return (s.state == kArming || s.state == kRecording) && now_ms % 1000 < 500;
}

void replay_session_set_verdict_path(const char* path) { s.verdict_path = path ? path : ""; }

int replay_session_record_to(const char* path) { return record_new_file(path, false) ? 1 : 0; }
int replay_session_record_power_on(const char* path) { return record_new_file(path, true) ? 1 : 0; }

// The first press starts a recording into the next free slot, and the second asks it to stop. The
// stop takes effect at the next boundary, not inside this call.
void replay_session_toggle_record(void) {
    if (s.state == kArming || s.state == kRecording) {
        s.rec.stop = true;
        return;
    }
    if (s.state != kIdle) {
        show("Replay playing: take over to record", 1800);
        return;
    }
    const int slot = replay_session_next_free_slot();
    if (slot < 0) {
        show("No free replay slots", 2200);
        return;
    }
    char path[kPathMax + 1];
    if (!replay_session_slot_path(slot, path, sizeof path)) {
        show("Replay not recorded: save states are not available", 2200);
        return;
    }
    // The result is not needed, since the state is idle here and each remaining refusal shows its
    // own message.
    begin_recording(path, slot, false);
}

int replay_session_play_file(const char* path) { return play_file(path) ? 1 : 0; }

// Call this once at each frame boundary; nothing else moves a session forward. With 1, the outputs
// hold the input for the coming frame; with 0, they were not written. Either output may be null.
int replay_session_boundary(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks) {
    switch (s.state) {
        case kArming: return arming_step(pad, sticks, out_pad, out_sticks) ? 1 : 0;
        case kRecording: return record_step(pad, sticks, out_pad, out_sticks) ? 1 : 0;
        case kLoading: return loading_step(pad, sticks, out_pad, out_sticks) ? 1 : 0;
        case kPlaying: return play_boundary(pad, sticks, out_pad, out_sticks) ? 1 : 0;
        default: return 0;
    }
}

// Ends whatever is running, and is harmless when idle. An unfinished arming is dropped, since it
// has no frames yet.
void replay_session_shutdown(void) {
    switch (s.state) {
        case kArming:
            free_recording();
            s.state = kIdle;
            break;
        // Called between boundaries, so the newest frame may be cut by trim_to_end_state before
        // the file is written.
        case kRecording: finish_recording(); break;
        case kLoading:
        // Writes an "incomplete" verdict and gives back the settings and cards without a message
        // on screen.
        case kPlaying: end_playback(kIncomplete, ""); break;
        default: break;
    }
}

// Returns 0 and leaves both outputs untouched when no divergence was found. The answer stays
// available after playback ends.
int replay_session_first_divergence(uint32_t* frame, uint32_t* parts) {
    if (!s.diverged) return 0;
    if (frame) *frame = s.divergence_frame;
    if (parts) *parts = s.divergence_parts;
    return 1;
}

unsigned replay_session_digests_checked(void) { return s.digests_checked; }

} // extern "C"
