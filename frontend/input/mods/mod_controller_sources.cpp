/*
 * Holds one controller source and one pad transform for player 0 and checks what their callbacks
 * return. The first sample of a frame runs the source and caches the result; later samples repeat
 * it until mod_controller_source_begin_frame clears the sampled flag. The transform keeps no such
 * cache and runs its callback on each call while active. Removing either one leaves a release
 * pending, which delivers a single neutral pad before the host is told that no mod applies.
 */
#include "frontend/input/mods/mod_controller_sources.h"
#include "debug/seams/frontend.h"

#include <cstdio>

namespace psx::frontend {

namespace {
constexpr uint32_t kStateSize = sizeof(DOZIzeControllerState);
constexpr uint32_t kTransformSize = sizeof(DOZIzePadTransform);
constexpr uint32_t kOutputSize = sizeof(DOZIzePadOutput);
constexpr uint32_t kFailureReportEvery = 600;

struct ControllerSource {
    int (*callback)(DOZIzeControllerState*) = nullptr;
    bool connected = false;
    bool sampled = false; // this frame
    DOZIzeControllerState cached{};
    uint32_t cached_release = 0;
    bool release_pending = false;
    uint32_t invalid = 0;
};

struct PadTransform {
    bool active = false;
    bool release_pending = false;
    DOZIzePadTransform record{};
    uint32_t invalid = 0;
};

ControllerSource s_source;
PadTransform s_transform;

bool state_valid(const DOZIzeControllerState& s) {
    // The fields are 32 bits wide but carry 16-bit buttons and 8-bit axes, so larger values are
    // refused rather than cut.
    return s.struct_size == kStateSize && s.buttons <= 0xFFFF && s.lx <= 255 && s.ly <= 255 && s.rx <= 255 &&
           s.ry <= 255 && s.analog <= 1;
}

bool output_valid(const DOZIzePadOutput& o, uint32_t allowed_types) {
    // The test for type at most 3 comes before the shift and keeps it in range. With allowed_types
    // 5, type 2 passes (5 >> 2 is 1) and type 1 fails (5 >> 1 is 2, low bit clear).
    return o.struct_size == kOutputSize && o.buttons <= 0xFFFF && o.type <= 3 && (allowed_types >> o.type) & 1u &&
           o.lx <= 255 && o.ly <= 255 && o.rx <= 255 && o.ry <= 255 && o.negcon_i <= 255 && o.negcon_ii <= 255 &&
           o.negcon_l <= 255;
}

// Says so on the 1st, 601st, 1201st ... failure; a mod failing every frame stays readable.
bool count_failure(uint32_t& counter) { return counter++ % kFailureReportEvery == 0; }

DOZIzePadOutput output_from_frame(const DOZIzePadFrame& f) {
    return DOZIzePadOutput{kOutputSize, f.buttons, f.type, f.lx, f.ly, f.rx, f.ry, 0, 0, 0};
}
} // namespace

DOZIzeControllerState neutral_controller_state() {
    // Buttons are active low, so 0xFFFF means none pressed; 128 is the middle of the axis range.
    return DOZIzeControllerState{kStateSize, 0xFFFF, 128, 128, 128, 128, 1};
}

DOZIzePadOutput neutral_pad_output(uint32_t type) {
    return DOZIzePadOutput{kOutputSize, 0xFFFF, type, 0x80, 0x80, 0x80, 0x80, 0, 0, 0};
}

bool mod_controller_source_connected(int player) { return player == 0 && s_source.callback && s_source.connected; }

bool mod_controller_source_present(int player) { return player == 0 && s_source.callback; }

extern "C" int psx_debug_mod_controller_source(int player) { return mod_controller_source_present(player) ? 1 : 0; }

void mod_controller_source_begin_frame() {
    s_source.sampled = false;
    s_source.cached_release = 0;
}

void mod_controller_source_reset() {
    s_source = ControllerSource{};
    // Set even if no source was installed, so the first sample after a reset gives a neutral pad
    // with release 1.
    s_source.release_pending = true;
}

void mod_pad_transform_reset() {
    s_transform = PadTransform{};
    s_transform.release_pending = true;
}

bool mod_controller_source_sample(int player, DOZIzeControllerState* state, uint32_t* release) {
    if (release) *release = 0;
    if (player != 0 || !state) return false;
    // The sampled flag counts here because the release sample has already cleared release_pending;
    // without it a second caller in that frame would get false instead of the same neutral pad.
    if (!s_source.callback && !s_source.release_pending && !s_source.sampled) return false;
    if (s_source.sampled) {
        *state = s_source.cached;
        if (release) *release = s_source.cached_release;
        return true;
    }
    *state = neutral_controller_state();
    uint32_t released = 0;
    if (s_source.release_pending) {
        s_source.release_pending = false;
        released = 1;
    } else if (s_source.callback(state) != 0) {
        if (!state_valid(*state)) {
            // Copied before the neutral state overwrites it, so that the message can show the
            // values received.
            const DOZIzeControllerState bad = *state;
            *state = neutral_controller_state();
            if (count_failure(s_source.invalid)) {
                std::fprintf(stderr,
                             "vavadadiz: mod controller source (player %u) returned an invalid state (struct_size %u, "
                             "expected %u; buttons 0x%x lx %u ly %u rx %u ry %u analog %u); delivering neutral (%u so "
                             "far)\n",
                             0u, bad.struct_size, kStateSize, bad.buttons, bad.lx, bad.ly, bad.rx, bad.ry, bad.analog,
                             s_source.invalid);
            }
        } else if (state->analog == 0) {
            // A digital pad has no sticks, so whatever the callback left in the axes is replaced
            // by the centre.
            state->lx = state->ly = state->rx = state->ry = 128;
        }
    } else {
        *state = neutral_controller_state(); // a zero answer leaves nothing of what it wrote
    }
    s_source.cached = *state;
    s_source.cached_release = released;
    s_source.sampled = true;
    if (release) *release = released;
    return true;
}

int32_t mod_pad_transform_initial_type(int player) {
    return player == 0 && s_transform.active ? static_cast<int32_t>(s_transform.record.initial_type) : -1;
}

bool mod_pad_transform_run(int player, const DOZIzePadFrame* frame, const DOZIzePadOutput* current,
                           DOZIzePadOutput* out) {
    if (player != 0 || !frame || !out) return false;
    if (!s_transform.active) {
        // After a removal one call returns a neutral pad of the frame's own type; the following
        // calls return false.
        if (!s_transform.release_pending) return false;
        s_transform.release_pending = false;
        *out = neutral_pad_output(frame->type);
        return true;
    }
    const DOZIzePadOutput preset = current ? *current : output_from_frame(*frame);
    // The callback edits a copy that starts as the current pad, so it need only change what it
    // wants. If it returns 0, its edits are dropped and the preset goes out.
    DOZIzePadOutput answer = preset;
    if (s_transform.record.callback(frame, &answer) == 0) {
        *out = preset;
        return true;
    }
    if (output_valid(answer, s_transform.record.allowed_types)) {
        *out = answer;
        return true;
    }
    *out = neutral_pad_output(frame->type);
    if (count_failure(s_transform.invalid)) {
        std::fprintf(stderr,
                     "vavadadiz: mod pad transform (player %u) returned an invalid frame (struct_size %u, type %u, "
                     "buttons 0x%x); delivering neutral (%u so far)\n",
                     0u, answer.struct_size, answer.type, answer.buttons, s_transform.invalid);
    }
    return true;
}

} // namespace psx::frontend

extern "C" {

int psx_mod_set_controller_source(uint32_t player, int (*callback)(DOZIzeControllerState*)) {
    using psx::frontend::s_source;
    if (player != 0) return 0;
    if (callback) {
        s_source.callback = callback;
        s_source.connected = true;
        // A new source cancels a release still pending from the old one, and dropping the cache
        // lets it answer even later in the same frame.
        s_source.release_pending = false;
        s_source.sampled = false;
        s_source.cached_release = 0;
        s_source.invalid = 0;
        return 1;
    }
    // Only a real removal asks for a release, so clearing an empty slot does nothing. The sampled
    // flag is left alone: if this frame was already sampled, its cached state is repeated and the
    // release comes with the next frame.
    if (s_source.callback) s_source.release_pending = true;
    s_source.callback = nullptr;
    s_source.connected = false;
    return 1;
}

int psx_mod_set_controller_source_connected(uint32_t player, int connected) {
    using psx::frontend::s_source;
    // The flag needs an installed source, and installing sets it to connected, so a mod that
    // starts unplugged must clear it after installing.
    if (player != 0 || (connected != 0 && connected != 1) || !s_source.callback) return 0;
    s_source.connected = connected == 1;
    return 1;
}

int psx_mod_set_pad_transform(uint32_t player, const DOZIzePadTransform* t) {
    using psx::frontend::s_transform;
    if (player != 0) return 0;
    if (!t) {
        if (s_transform.active) s_transform.release_pending = true;
        s_transform.active = false;
        s_transform.record = DOZIzePadTransform{};
        return 1;
    }
    // Size first: a shorter record is not read past its size.
    const uint32_t size = t->struct_size;
    const bool readable = size >= psx::frontend::kTransformSize;
    // The size comparison comes first and guards the reads after it. The initial type must itself
    // be allowed: with allowed_types 6, initial type 1 is accepted and 0 is rejected.
    const bool ok = size == psx::frontend::kTransformSize && t->callback && t->allowed_types >= 1 &&
                    t->allowed_types <= 15 && t->initial_type <= 3 && ((t->allowed_types >> t->initial_type) & 1u);
    if (!ok) {
        std::fprintf(stderr,
                     "vavadadiz: mod pad transform (player %u) rejected: struct_size %u (expected %u), callback %s, "
                     "allowed_types 0x%x, initial_type %u\n",
                     0u, size, psx::frontend::kTransformSize, readable && t->callback ? "set" : "NULL",
                     readable ? t->allowed_types : 0u, readable ? t->initial_type : 0u);
        return 0;
    }
    // The record is copied, so the mod's own struct need not outlive this call; the callback it
    // names must stay valid while installed.
    s_transform.record = *t;
    s_transform.active = true;
    s_transform.release_pending = false;
    s_transform.invalid = 0;
    return 1;
}

} // extern "C"
