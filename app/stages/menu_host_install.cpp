#include "app/stages/menu_host_install.h"

#include "app/settings/game_config_apply.h"
#include "app/handover/player_settings_provider.h"
#include "frontend/menus/menu_host_neighbours.h"

namespace psx::app {

namespace {

// The wrapper, or the mod table itself when it cannot be wrapped.
OstrelLauncherCModProvider* player_settings_over(OstrelLauncherCModProvider* mod) {
    return VAVAdadizV4::player_settings_provider_install(mod);
}

const char* session_game_name() { return game_title_state().title_name.c_str(); }

} // namespace

void install_menu_host_neighbours() {
    psx::frontend::MenuHostNeighbours& n = psx::frontend::menu_host_neighbours();
    n.player_settings_table = player_settings_over;
    n.game_name = session_game_name;
}

} // namespace psx::app
