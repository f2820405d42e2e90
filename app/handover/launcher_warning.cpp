/*
 * Hands title and text unchanged to the start-refusal stage's warning routine.
 */
#include "app/handover/launcher_warning.h"

#include "app/stages/start_refusal.h"

namespace psx::app {

void launcher_warning(const char* title, const char* text) { show_start_warning(title, text); }

} // namespace psx::app
