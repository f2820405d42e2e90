/*
 * Stores the latest message with its duration and a separate status line, and hands the texts back
 * as copies. Null is stored as empty, and a push replaces the previous message.
 */
#include "frontend/host_osd.h"

namespace psx::frontend {

namespace {
struct OsdState {
    std::string text;
    uint32_t duration_ms = 0;
    std::string status;
};
OsdState s_osd;
} // namespace

void host_osd_push(const char* text, uint32_t duration_ms) {
    s_osd.text = text ? text : "";
    s_osd.duration_ms = duration_ms;
}

std::string host_osd_last_text() { return s_osd.text; }
uint32_t host_osd_last_duration_ms() { return s_osd.duration_ms; }

void host_osd_draw(platform::Renderer*) {}
void host_osd_set_status(const char* text) { s_osd.status = text ? text : ""; }
std::string host_osd_status() { return s_osd.status; }

} // namespace psx::frontend
