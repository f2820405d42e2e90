// Optional 60 FPS smoothing of games that show every picture twice: the second showing of
// a picture is replaced by the average of it and the next one, so A A B B is shown as
// A A AB B. The guest's own timing is untouched; scene cuts are shown as they are.
#pragma once

#include <cstdint>

namespace psx::frontend {

// May replace the w x h picture in place by a blend with the previous one. eligible: the
// software path with a picture that is neither 24-bit nor held at 4:3. The switch is
// psx_smooth_60fps_set (or PSX_SMOOTH_60FPS at start).
void smooth_60_present(uint32_t* pixels, unsigned width, unsigned height, bool eligible);

// A host pause or a save-state load: the next picture starts a new history.
void smooth_60_reset();

// Whether a blend has been shown in this process (its message printed); tests.
bool smooth_60_has_blended();
void smooth_60_forget_message(); // tests

} // namespace psx::frontend
