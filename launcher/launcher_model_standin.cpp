// Stand-ins for the launcher's areas that are not built yet: the display-settings rules
// (the renderer choice and the per-option rules keep the block as start-up gave it) and the
// binding stores (the zapper switches stay in the model until the NES store keeps them), and
// the player and card tabs and binding captures (the player area's, which leave the model
// as it is until they land).
// Those areas' own files replace these bodies.
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"

void launcher_model_apply_renderer_choice(LauncherModel*) {}
void launcher_model_init_options(LauncherModel*) {}

void launcher_binds_set_zapper(int, int) {}

void launcher_model_set_player_tab(LauncherModel*, int) {}
void launcher_model_set_card_tab(LauncherModel*, int) {}
void launcher_model_begin_capture(LauncherModel*, int) {}
void launcher_model_begin_pad_capture(LauncherModel*, int) {}
void launcher_model_begin_hk_capture(LauncherModel*, int) {}
