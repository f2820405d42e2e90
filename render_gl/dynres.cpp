/*
 * Records measured intervals as load, lateness and rate figures in two controller structs owned by
 * the caller, and keeps the level each one reports within its range. Init has to run first,
 * because it writes the floor and ceiling that a force clamps against and the parameters that the
 * samples compare with. A sample updates the figures and hands back the level unchanged; only init
 * and a positive force set it. Nothing here locks, so calls on one controller from two threads
 * have to be serialised by the caller.
 */
#include "render_gl/dynres.h"

#include <cstring>

namespace {

// The ceiling is applied after the floor and 1 is the last word: level 5 with floor 1 and ceiling
// 0 becomes 0, then 1.
int clamp_level(int level, int floor, int ceiling) {
    if (level < floor) level = floor;
    if (level > ceiling) level = ceiling;
    return level < 1 ? 1 : level;
}

// Releasing clears only the forced mark; the level stays where the force left it and does not
// return to an earlier one.
template <typename C>
int force_level(C* c, int level) {
    if (!c) return 0;
    if (level <= 0) {
        c->forced = 0;
        return c->level;
    }
    c->forced = clamp_level(level, c->floor, c->ceiling);
    c->level = c->forced;
    return c->level;
}

template <typename C>
void hold_until(C* c, double now_s, double hold_s) {
    if (!c || hold_s <= 0) return;
    // A hold can only be lengthened: with one running to 12 s, a call at 10 s for 1 s would end at
    // 11 s and changes nothing.
    if (now_s + hold_s > c->hold_until_s) c->hold_until_s = now_s + hold_s;
}

} // namespace

extern "C" {

void dynres_default_params(DynresParams* params) {
    if (params) *params = DynresParams{1.10, 0.10, 0.5};
}

void dynrt_default_params(DynrtParams* params) {
    if (params) *params = DynrtParams{0.15, 0.05, 0.5};
}

void dynres_init(DynresController* c, const DynresParams* params, int floor, int ceiling, int start) {
    if (!c) return;
    std::memset(c, 0, sizeof *c);
    // Without params the zeros from the memset stay in force.
    if (params) c->params = *params;
    c->floor = floor < 1 ? 1 : floor;
    // An inverted range collapses onto the floor: floor 2 with ceiling 0 gives 2 to 2.
    c->ceiling = ceiling < c->floor ? c->floor : ceiling;
    c->level = clamp_level(start, c->floor, c->ceiling);
    c->last_reason = "start";
}

void dynrt_init(DynrtController* c, const DynrtParams* params, int floor, int ceiling, int start) {
    if (!c) return;
    std::memset(c, 0, sizeof *c);
    if (params) c->params = *params;
    c->floor = floor < 1 ? 1 : floor;
    c->ceiling = ceiling < c->floor ? c->floor : ceiling;
    c->level = clamp_level(start, c->floor, c->ceiling);
    c->last_reason = "start";
}

int dynres_force(DynresController* c, int level) { return force_level(c, level); }
int dynrt_force(DynrtController* c, int level) { return force_level(c, level); }

void dynres_hold(DynresController* c, double now_s, double hold_s) { hold_until(c, now_s, hold_s); }
void dynrt_hold(DynrtController* c, double now_s, double hold_s) { hold_until(c, now_s, hold_s); }

void dynrt_arm_descent(DynrtController* c) {
    if (c) c->descent_armed = 1;
}

// The decision rules come with the renderer; until then a sample is measured and counted
// and the level stays where it was put.
int dynres_sample(DynresController* c, const DynresSample* s, double now_s) {
    if (!c) return 1;
    if (s) {
        ++c->windows;
        if (s->blocked || now_s < c->hold_until_s) ++c->held_windows;
        c->load = s->budget_s > 0 ? s->busy_s / s->budget_s : 0;
        // With a 20 ms budget and the default factor 1.10, an interval is late above 22 ms.
        c->late = s->wall_s > s->budget_s * c->params.budget_factor ? 1 : 0;
        c->vblank_hz = s->wall_s > 0 ? 1.0 / s->wall_s : 0;
    }
    return c->level;
}

int dynrt_sample(DynrtController* c, const DynrtSample* s, double now_s) {
    if (!c) return 1;
    if (s) {
        ++c->windows;
        if (s->blocked || now_s < c->hold_until_s) ++c->held_windows;
        const double budget_ms = s->budget_s * 1000.0;
        c->cpu_ms = s->cpu_ms;
        c->gpu_ms = s->gpu_ms;
        // CPU time is recorded but does not enter the load. GPU and frame generation time share
        // the budget.
        c->load = budget_ms > 0 ? (s->gpu_ms + s->frame_gen_ms) / budget_ms : 0;
        c->guest_hz = s->wall_s > 0 ? static_cast<double>(s->guest_frames) / s->wall_s : 0;
        // With the default margin 0.05 and a 20 ms budget, this is set from about 19 ms of work.
        c->over = c->load >= 1.0 - c->params.margin ? 1 : 0;
    }
    return c->level;
}

void dynres_note_step_cost(DynresController* c, double seconds) {
    if (!c) return;
    // The first cost is taken whole, later ones are smoothed: 10 ms followed by 20 ms gives 13 ms.
    c->step_cost_s = c->step_cost_s > 0 ? c->step_cost_s * 0.7 + seconds * 0.3 : seconds;
}
}
