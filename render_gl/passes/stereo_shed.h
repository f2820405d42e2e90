/* Stereo shedding: while the running average of pair costs is over budget, pairs are skipped,
 * with a probe pair now and then to see whether they fit again. Plain record, no GL. */
#ifndef VDZ_RENDER_GL_STEREO_SHED_H
#define VDZ_RENDER_GL_STEREO_SHED_H

#include <stdint.h>

#include "machine/exported.h"

typedef struct StereoShedPolicy {
    uint32_t enabled;
    double budget_ms;
    double probe_ms;
    uint32_t max_streak;
    double hysteresis;
    double avg_ms;
    uint32_t shedding;
    uint32_t probe_pending;
    uint32_t streak;
    uint64_t streak_start_ms;
    uint64_t last_pair_ms;
    uint32_t has_pair;
    uint64_t pairs_noted;
    uint64_t total_sheds;
} StereoShedPolicy;

PSX_BEGIN_DECLS

PSX_EXPORT void stereo_shed_policy_init(StereoShedPolicy* p);
/* Applies the PSX_STEREO_SHED variables. */
PSX_EXPORT void stereo_shed_policy_configure_from_env(StereoShedPolicy* p);
PSX_EXPORT void stereo_shed_policy_set_budget(StereoShedPolicy* p, double budget_ms);
PSX_EXPORT void stereo_shed_policy_reset(StereoShedPolicy* p);
/* 1 when the pair starting now is to be skipped. */
PSX_EXPORT int stereo_shed_policy_should_shed(StereoShedPolicy* p, uint64_t now_ms);
PSX_EXPORT void stereo_shed_policy_note_pair(StereoShedPolicy* p, uint64_t now_ms, int published, double ms);
PSX_EXPORT uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy* p);
PSX_EXPORT uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy* p, uint64_t now_ms);
PSX_EXPORT double stereo_shed_policy_avg_ms(const StereoShedPolicy* p);
PSX_EXPORT uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy* p, uint64_t now_ms);

PSX_END_DECLS

#endif
