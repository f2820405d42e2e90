// Stand-ins for the launcher model's display-settings area, which is not built yet: the
// renderer choice and the per-option rules keep the block as start-up gave it. That area's
// own file replaces this one whole.
#include "launcher/launcher_model.h"

void launcher_model_apply_renderer_choice(LauncherModel*) {}
void launcher_model_init_options(LauncherModel*) {}
