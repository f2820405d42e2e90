// The PGXP triangle log: a text line per batched triangle and per depth clear, written only
// while the log's ".on" file exists, so a running game can be logged for a few frames.
#include <cstdio>
#include <string>

#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/draw/pgxp_depth.h"
#include "render_gl/context/render_gl_switches.h"

namespace psx::gl {

namespace {
FILE* s_log = nullptr;
} // namespace

FILE* pgxp_tri_log() {
    const std::string path = switches::kPgxpTriLog.get();
    if (path.empty()) return nullptr;
    if (FILE* on = std::fopen((path + ".on").c_str(), "rb")) {
        std::fclose(on);
        if (!s_log) {
            s_log = std::fopen(path.c_str(), "ab");
            // Whole lines reach the file as they are written: it is read while the game runs.
            if (s_log) std::setvbuf(s_log, nullptr, _IOLBF, 1 << 16);
        }
    } else if (s_log) {
        std::fclose(s_log);
        s_log = nullptr;
    }
    return s_log;
}

void pgxp_tri_log_tri(char kind, bool depth_tested, int semi, const float* first, int stride) {
    FILE* log = pgxp_tri_log();
    if (!log) return;
    // A plain triangle logs its integer positions with depth flag 0 and z 0, so a log shows
    // what was drawn without precise geometry beside what was.
    const bool depth = s_draw.precise && s_draw.depth;
    std::fprintf(log, "%c %d %d %d", kind, depth_tested ? 1 : 0, semi, depth ? 1 : 0);
    for (int i = 0; i < 3; ++i)
        std::fprintf(log, " %.3f %.3f %.1f", first[i * stride], first[i * stride + 1], depth ? s_draw.z[i] : 0.0f);
    std::fprintf(log, " area %d %d %d %d\n", s_draw.area_x0, s_draw.area_y0, s_draw.area_x1, s_draw.area_y1);
}

void tri_log(char kind, bool depth_tested, int semi, const float* vertices, int stride) {
    pgxp_tri_log_tri(kind, depth_tested, semi, vertices, stride);
}

} // namespace psx::gl
