// A titled warning start-up raises when a launch cannot go on ("Already running",
// "Disc Could Not Be Mounted"). It counts as a start warning, so a refusal that
// follows reuses its title and text instead of showing a second box.
#pragma once

namespace psx::app {

// Standard error always; a warning box unless the run is headless or its window hidden.
// A null title or text is the empty text.
void launcher_warning(const char* title, const char* text);

} // namespace psx::app
