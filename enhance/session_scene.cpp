// The session's scene predicates. Nothing consults them yet: they are kept for the
// widescreen detectors.
#include "enhance/widescreen.h"

namespace {
struct SceneSession {
    PsxScenePredicate world = nullptr, native = nullptr, retained = nullptr;
};
SceneSession s_scene;
} // namespace

extern "C" {

void psx_mod_set_world_scene_predicate(PsxScenePredicate predicate) { s_scene.world = predicate; }
void gpu_ws_set_native_scene_predicate(PsxScenePredicate predicate) { s_scene.native = predicate; }
void psx_mod_set_retained_scene_predicate(PsxScenePredicate predicate) { s_scene.retained = predicate; }
}
