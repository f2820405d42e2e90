#include "devices/spu/spu_switches.h"

#include <cstring>

namespace psx::switches {
namespace {
bool names_bounded_source_model(const char* t) {
    return t && (std::strcmp(t, "octoshock-2.2.2-bounded-linked-list") == 0 ||
                 std::strcmp(t, "octoshock-2.2.2-bounded-quad") == 0);
}
bool names_keyoff_1_11_9(const char* t) { return t && std::strcmp(t, "octoshock-1.11.9") == 0; }
} // namespace

const env::Switch<bool> kSpuSourceModel{"PSX_GPU_DMA_MODEL", names_bounded_source_model, env::ReadAt::EachUse};
const env::Switch<bool> kSpuKeyoffModel1119{"PSX_SPU_KEYOFF_MODEL", names_keyoff_1_11_9, env::ReadAt::EachUse};

} // namespace psx::switches
