// Compiled-code hosting's seam tables with their idle answers; the layers above fill them.
#include "codegen/host/host_seams.h"
#include "codegen/seams/debug.h"
#include "codegen/seams/enhance.h"
#include "codegen/seams/launcher.h"
#include "codegen/seams/mods.h"
#include "codegen/seams/netplay.h"

namespace psx {
namespace {
// Gives codegen_mods_seams.guest_functions a real address from the start, so reading through it
// before the mod runtime fills the table yields 0, not a null dereference.
uint32_t no_guest_functions = 0;
} // namespace

int32_t seam_same_value(int32_t value) { return value; }
int32_t seam_first_value(int32_t value, int32_t) { return value; }
int32_t seam_same_backdrop_value(int32_t value, int32_t, int32_t) { return value; }
int32_t seam_unwidened_cone(uint32_t, int32_t unwidened, uint32_t, int32_t, int32_t, int32_t) { return unwidened; }
// Unlike its neighbours this gives a 0 or 1 answer, not the value: 0 gives 0, while 5 and -1 both
// give 1, whatever the mask.
int32_t seam_masked_reject(int32_t value, int32_t) { return value != 0; }
int seam_branch_as_taken(uint32_t, uint32_t, uint32_t, int taken) { return taken; }

// constinit sets the idle entries before any dynamic initialisation runs, so no constructor here
// can later overwrite an entry filled at start-up.
constinit CodegenEnhanceSeams codegen_enhance_seams;
constinit CodegenDebugSeams codegen_debug_seams;
constinit CodegenNetplaySeams codegen_netplay_seams;
constinit CodegenStartSeams codegen_start_seams;
constinit CodegenLauncherSeams codegen_launcher_seams;
constinit CodegenModsSeams codegen_mods_seams = {.guest_functions = &no_guest_functions};
} // namespace psx
