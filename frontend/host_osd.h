// The on-screen display's message line.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/platform/platform_renderer.h"

namespace psx::frontend {

// Shows the text (copied) for that many milliseconds.
void host_osd_push(const char* text, uint32_t duration_ms);
// The last message pushed and its duration (what the display will show).
std::string host_osd_last_text();
uint32_t host_osd_last_duration_ms();
// Draws the display on the software path; the message line has no glyphs yet.
void host_osd_draw(platform::Renderer* renderer);
// The display's status line (copied); empty hides it.
void host_osd_set_status(const char* text);
std::string host_osd_status();

} // namespace psx::frontend
