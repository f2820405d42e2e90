// Stand-in for the mod option widget: draws the option's label only. Replaced whole by the
// real widget.
#include <imgui.h>

#include "launcher_ui/mod_option_widgets.h"

void draw_mod_feature_option(LauncherModel*, const OstrelLauncherCModFeature*, const OstrelLauncherCModOption* option) {
    if (option) ImGui::TextUnformatted(option->label[0] ? option->label : option->id);
}
