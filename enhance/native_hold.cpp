/*
 * Decides, from state gathered over recent frames, whether the picture is held or widened. Setters
 * and the GTE projection hook write into one shared state; the GPU's detectors and the display
 * registers are read when a decision is due. gpu_ws_present_native_43 is the centre: it asks the
 * scene predicates, then the gameplay tests and the 3D heuristic, then the movie check, and for
 * retained scenes it may return an earlier answer. Asking is not free of effects, since it moves
 * the 3D latch and the kept answer forward. Frame ages are unsigned differences, so stamps stay
 * comparable when subtraction wraps.
 */
#include "enhance/native_hold.h"

#include <algorithm>
#include <iterator>

#include "enhance/backdrop.h"
#include "enhance/enhance_switches.h"
#include "enhance/widescreen.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/display_state.h"
#include "gpu/gpu_state.h"
#include "gpu/seams/devices.h"
#include "gpu/seams/enhance.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "machine/gte/gte.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"

namespace {

// An age larger than all the windows tested here, so a stamp set this far back reads as "not seen
// lately". At frame 5 the subtraction wraps, yet now - stamp still gives 1000.
constexpr uint32_t kFramesBack = 1000;
constexpr int kGateValues = 16;
// Frames of GTE activity that still count as gameplay with gte_game_mode.
constexpr uint32_t kGameModeFrames = 46;
// Frames of colour macroblock decoding that hold the picture as a movie.
constexpr uint32_t kMovieFrames = 30;

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

// A stamp is the last frame that reached its projection threshold; a run is the last frame that
// did so directly after another such frame. previous holds the count of the frame before, or 0 if
// that frame had none.
struct Projections {
    uint32_t count = 0, previous = 0, frame = 0u - kFramesBack;
    uint32_t stamp48 = 0u - kFramesBack, run48 = 0u - kFramesBack;
    uint32_t stamp512 = 0u - kFramesBack, run512 = 0u - kFramesBack;
    uint32_t game_stamp = 0u - kFramesBack;
};

// The answer remembered for a retained scene: result is true for a held picture and counts only
// while valid is set. latched says that start holds the display position noted for scene class 1.
struct Retained {
    bool valid = false, result = true, latched = false;
    uint32_t start = 0;
};

struct HoldState {
    // The configuration's mode and whether the netplay split view is drawn native wide,
    // kept here as widescreen.cpp sets them: the decision is asked per primitive.
    int mode = GPU_WS_MODE_OFF;
    bool split_native_wide = false;
    bool full_2d = false, gte_game_mode = false;
    // Address 0 or a count of 0 means that no gate is set.
    uint32_t gate_address = 0;
    uint32_t gate_values[kGateValues] = {};
    int gate_count = 0;
    Projections proj;
    bool scene3d = false, hold_eval_seen = false;
    uint32_t scene3d_frame = 0u - kFramesBack, hold_eval_frame = 0u - kFramesBack;
    uint32_t fmv_frame = 0u - kFramesBack;
    bool fmv_hold = false;
    PsxScenePredicate native = nullptr, world = nullptr, retained = nullptr;
    Retained kept;
};
HoldState s_hold;

// Clears only what was observed. Mode, flags, gate, predicates and the kept answer stay. Moving
// fmv_frame back also makes the next query check the display again.
void stamps_back(uint32_t now) {
    const uint32_t past = now - kFramesBack;
    auto& p = s_hold.proj;
    p.count = p.previous = 0;
    p.frame = p.stamp48 = p.run48 = p.stamp512 = p.run512 = p.game_stamp = past;
    s_hold.scene3d = false;
    s_hold.hold_eval_seen = false;
    s_hold.scene3d_frame = s_hold.hold_eval_frame = s_hold.fmv_frame = past;
    s_hold.fmv_hold = false;
}

// A guest load of the word, not traced as the guest's own.
bool word_among(uint32_t address, const uint32_t* values, int count) {
    const uint32_t word = psx_peek_word_untraced(address);
    return std::find(values, values + count, word) != values + count;
}

bool gameplay_gate_set() { return s_hold.gate_address != 0 && s_hold.gate_count != 0; }

// The split-screen route: the local viewport is drawn native wide and the GPU saw both
// halves lately. Its answer is the viewport state gate's (an unset gate passes).
bool split_route(bool* gate_passes) {
    if (!s_hold.split_native_wide) return false;
    // The ages start at 255, so halves the call does not report fail the test below.
    int split = 0, left = 255, right = 255;
    gpu_vertical_split_debug(&split, &left, &right);
    if (left >= 9 || right >= 9) return false;
    *gate_passes = split != 0;
    return true;
}

bool world_scene() { return s_hold.mode == GPU_WS_MODE_NATIVE_WIDE && s_hold.world && s_hold.world() != 0; }

// Why the game counts as in gameplay, first match wins.
enum class Gameplay { No, World, Split, Gate, Other };

// The order matters. Once a gate is set its word decides alone, and neither the 2D flags nor the
// projection and sprite tests after it are asked. A split route whose gate does not pass falls
// through to the later tests instead of answering No.
Gameplay gameplay(uint32_t now) {
    if (world_scene()) return Gameplay::World;
    bool gate_passes = false;
    if (split_route(&gate_passes) && gate_passes) return Gameplay::Split;
    if (gameplay_gate_set())
        return word_among(s_hold.gate_address, s_hold.gate_values, s_hold.gate_count) ? Gameplay::Gate : Gameplay::No;
    if (s_hold.full_2d || psx::switches::kWsForce2d.get()) return Gameplay::Other;
    // A stamp from frame 100 counts up to frame 145; at 146 the difference is 46 and the test
    // fails.
    if (s_hold.gte_game_mode && now - s_hold.proj.game_stamp < kGameModeFrames) return Gameplay::Other;
    return now - psx::ws::sprite_tag_frame() < 3 ? Gameplay::Other : Gameplay::No;
}

// Packs the position into one number for comparing, with y from bit 10 up: x = 320, y = 256 gives
// 262464.
uint32_t display_start() { return psx::gpu::g_gpu.display_area_x | (psx::gpu::g_gpu.display_area_y << 10); }

// A retained scene switched to another picture: what was seen of 3D before is forgotten.
void forget_3d(uint32_t now) {
    // game_stamp is left alone, so gameplay shown by projections survives the change of picture.
    auto& p = s_hold.proj;
    p.stamp48 = p.run48 = p.stamp512 = p.run512 = now - kFramesBack;
    s_hold.scene3d = false;
    psx::gpu::exec_forget_edge_polygons();
}

// A recent confirmed backdrop picture without fresh 3D evidence: a 2D screen.
bool backdrop_screen(uint32_t now, uint32_t edge_run) {
    const WsBackdropExtent& b = ws_bdx;
    if (!b.pair || b.gap_frame != b.pair_frame || now - b.pair_frame >= 7) return false;
    // The backdrop loses only when both signs of 3D are fresh. At frame 104, an edge pair from 103
    // with a run from 103 lets the scene count as 3D, while a run from 101 is 3 frames old and the
    // picture is held.
    return now - edge_run > 6 || now - s_hold.proj.run512 > 2;
}

// Whether the heuristic sees a 3D scene; false holds the picture.
bool scene_is_3d(uint32_t now) {
    // A latch with a time limit. An edge pair no older than 6 frames sets it; 48 or more
    // projections within the last 3 frames can prolong it but not start it. Asked every frame, a
    // single pair at frame 100 refreshes the latch until 106, and without projections it lasts
    // through 112 and drops at 113.
    const auto& det = psx::gpu::exec_detectors();
    const uint32_t edge_run = det.offscreen_pair_frame;
    if (backdrop_screen(now, edge_run)) {
        s_hold.scene3d = false;
        return false;
    }
    // A frame number lower than at the last query means the counter went back, so the latch no
    // longer says anything about the present.
    if (s_hold.hold_eval_seen && now < s_hold.hold_eval_frame) s_hold.scene3d = false;
    s_hold.hold_eval_seen = true;
    s_hold.hold_eval_frame = now;
    if (now - edge_run <= 6) {
        s_hold.scene3d = true;
        s_hold.scene3d_frame = now;
    } else {
        if (now - s_hold.proj.stamp48 < 3 && s_hold.scene3d) s_hold.scene3d_frame = now;
        if (!s_hold.scene3d) return false;
    }
    if (now - s_hold.scene3d_frame > 6) {
        s_hold.scene3d = false;
        return false;
    }
    return true;
}

// 24-bit pictures and movies are held; asked once per frame, so a change of display
// depth inside a frame shows from the next one.
bool display_holds(uint32_t now) {
    if (s_hold.fmv_frame != now) {
        s_hold.fmv_frame = now;
        s_hold.fmv_hold = psx::gpu::g_gpu.display_depth != 0 || mdec_recently_active(kMovieFrames) != 0;
    }
    return s_hold.fmv_hold;
}

// Steps 4-6 of the decision: true holds the picture.
bool decide_hold(uint32_t now) {
    const Gameplay g = gameplay(now);
    if (g == Gameplay::No) {
        // Dropping the latch makes a return to gameplay wait for a new edge pair before the
        // heuristic widens again.
        s_hold.scene3d = false;
        return true;
    }
    if (g == Gameplay::World || g == Gameplay::Split) return false;
    // Either 2D flag or GTE game mode skips the heuristic, even when the gate was what confirmed
    // gameplay.
    if (s_hold.full_2d || psx::switches::kWsForce2d.get() || s_hold.gte_game_mode) return false;
    return !scene_is_3d(now);
}

} // namespace

namespace psx::ws {

ProjectionStamps projection_stamps() {
    const auto& p = s_hold.proj;
    // Filled by position, and all members share one type, so a changed order in the struct would
    // still compile and mix the values up.
    return {p.count, p.previous, p.stamp48, p.run48, p.stamp512, p.run512, p.game_stamp};
}

void hold_configure(int mode, bool split_native_wide) {
    s_hold.mode = mode;
    s_hold.split_native_wide = split_native_wide;
    psx::g_gte_hooks.ws_note_project = psx_ws_note_gte_project;
}

bool gte_game_mode() { return s_hold.gte_game_mode; }

void hold_reset() {
    // Also sets the mode back to off, so hold_configure has to run again before anything is held
    // or widened.
    s_hold = HoldState{};
    stamps_back(frame_now());
}

} // namespace psx::ws

extern "C" {

void gpu_ws_set_full_2d(int on) { s_hold.full_2d = on != 0; }
void gpu_ws_set_gte_game_mode(int on) { s_hold.gte_game_mode = on != 0; }

void gpu_ws_set_gameplay_state_gate(uint32_t address, const uint32_t* values, int count) {
    s_hold.gate_address = address;
    // A null list unsets the gate, and values beyond the sixteenth are ignored. Only the first
    // gate_count slots are searched, so the zero filling never matches a word.
    s_hold.gate_count = values ? std::clamp(count, 0, kGateValues) : 0;
    std::fill(std::begin(s_hold.gate_values), std::end(s_hold.gate_values), 0u);
    std::copy(values, values + s_hold.gate_count, s_hold.gate_values);
}

void gpu_ws_set_native_scene_predicate(PsxScenePredicate predicate) { s_hold.native = predicate; }
void psx_mod_set_world_scene_predicate(PsxScenePredicate predicate) { s_hold.world = predicate; }

void psx_mod_set_retained_scene_predicate(PsxScenePredicate predicate) {
    s_hold.retained = predicate;
    // The kept answer belonged to the previous predicate's scene classes.
    s_hold.kept = Retained{};
    const uint32_t past = frame_now() - kFramesBack;
    s_hold.proj.stamp512 = s_hold.proj.run512 = past;
}

void gpu_ws_reset_scene_stamps(void) { stamps_back(frame_now()); }

void psx_ws_note_gte_project(int count) {
    if (count <= 0) return;
    const uint32_t now = frame_now();
    auto& p = s_hold.proj;
    if (p.frame != now) {
        // Runs on the first projection of a new frame, while p.count still holds the total of the
        // last frame that had any.
        p.previous = now == p.frame + 1 ? p.count : 0;
        p.count = 0;
        p.frame = now;
    }
    p.count += static_cast<uint32_t>(count);
    if (p.count >= 512) {
        // Must come before the stamp is updated. Reaching 512 in frames 100 and 101 sets the run
        // to 101; later calls in frame 101 find the stamp already at 101 and change nothing.
        if (p.stamp512 == now - 1) p.run512 = now;
        p.stamp512 = now;
    }
    if (p.count >= 3 && s_hold.gte_game_mode) p.game_stamp = now;
    if (p.count >= 48) {
        if (p.stamp48 == now - 1) p.run48 = now;
        p.stamp48 = now;
    }
}

int ws_game_mode(void) { return gameplay(frame_now()) != Gameplay::No ? 1 : 0; }

int gpu_ws_present_native_43(void) {
    const int mode = s_hold.mode;
    if (mode == GPU_WS_MODE_OFF) return 0;
    if (s_hold.native && s_hold.native() != 0) return 1;
    const uint32_t now = frame_now();
    const bool retained = mode == GPU_WS_MODE_NATIVE_WIDE && s_hold.retained;
    int scene_class = 0;
    uint32_t start = 0;
    auto& kept = s_hold.kept;
    if (retained) {
        scene_class = s_hold.retained();
        start = display_start();
        // Taken when a held, latched picture is left, either for another scene class or for class
        // 2 at a new display position. It must precede the decision, so old 3D evidence cannot
        // widen the new picture.
        if (kept.valid && kept.result && scene_class != 1 && kept.latched &&
            !(scene_class == 2 && start == kept.start))
            forget_3d(now);
    }
    // Both checks run before any kept answer is returned, so the latch and the movie state keep up
    // while a retained scene is shown.
    const bool hold = decide_hold(now);
    const bool fmv = display_holds(now);
    if (!retained) return hold || fmv ? 1 : 0;

    if (fmv) {
        // A movie leaves "held" as the kept answer, so a class 1 scene right after it starts held.
        kept.valid = kept.result = true;
        kept.latched = false;
        return 1;
    }
    // Class 1 notes the display position and repeats the last answer; class 2 repeats it only
    // while that position is unchanged. Any other case ends the latch and stores a fresh decision:
    // if that was "widened", a following class 1 scene stays widened even when the heuristic would
    // now hold it.
    if (scene_class == 1) {
        kept.latched = true;
        kept.start = start;
        if (kept.valid) return kept.result ? 1 : 0;
    } else if (scene_class == 2 && kept.latched && start == kept.start) {
        if (kept.valid) return kept.result ? 1 : 0;
    } else {
        kept.latched = false;
    }
    kept.valid = true;
    kept.result = hold;
    return hold ? 1 : 0;
}

int ws_native_wide_active(void) {
    return s_hold.mode == GPU_WS_MODE_NATIVE_WIDE && !gpu_ws_present_native_43() ? 1 : 0;
}

} // extern "C"
