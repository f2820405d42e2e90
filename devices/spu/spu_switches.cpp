#include "devices/spu/spu_switches.h"

#include <cstring>

namespace psx::switches {
namespace {
bool names_bounded_source_model(const char* t) {
    return t && (std::strcmp(t, "octoshock-2.2.2-bounded-linked-list") == 0 ||
                 std::strcmp(t, "octoshock-2.2.2-bounded-quad") == 0);
}
bool names_keyoff_1_11_9(const char* t) { return t && std::strcmp(t, "octoshock-1.11.9") == 0; }
// -1 unset; otherwise on for a first character of On, True, Yes or 1, in either case.
int shadow_choice(const char* t) {
    if (!t) return -1;
    return t[0] != '\0' && std::strchr("OTYoty1", t[0]) ? 1 : 0;
}
} // namespace

const env::Switch<bool> kSpuSourceModel{"PSX_GPU_DMA_MODEL", names_bounded_source_model, env::ReadAt::EachUse};
const env::Switch<bool> kSpuKeyoffModel1119{"PSX_SPU_KEYOFF_MODEL", names_keyoff_1_11_9, env::ReadAt::EachUse};
const env::Switch<int> kAudioShadow{"PSX_AUDIO_SHADOW", shadow_choice, env::ReadAt::EachUse};

} // namespace psx::switches
