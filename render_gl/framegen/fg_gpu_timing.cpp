/*
 * Measures GPU time in a ring of queries: begin and end fill the slot at s_write, and collect
 * drains from s_read, with s_outstanding telling a full ring from an empty one. The query objects
 * are created on first use.
 */
#include "render_gl/framegen/fg_gpu_timing.h"

#include "render_gl/context/gl_procs.h"

namespace psx::gl {

namespace {

constexpr int kQueries = 4;

GLuint s_query[kQueries] = {};
uint64_t s_cpu_ns[kQueries] = {};
int s_read = 0, s_write = 0, s_outstanding = 0;
int s_available = -1; // unknown until first use

bool available() {
    if (s_available < 0) {
        s_available = gl.GenQueries && gl.BeginQuery && gl.EndQuery && gl.GetQueryObjectiv && gl.GetQueryObjectui64v
                          ? 1
                          : 0;
        if (s_available) gl.GenQueries(kQueries, s_query);
    }
    return s_available == 1;
}

} // namespace

bool fg_timing_begin() {
    // After false no query is running, so fg_timing_end must not be called for that frame.
    if (!available() || s_outstanding >= kQueries) return false;
    gl.BeginQuery(GL_TIME_ELAPSED, s_query[s_write]);
    return true;
}

void fg_timing_end(uint64_t cpu_ns) {
    gl.EndQuery(GL_TIME_ELAPSED);
    s_cpu_ns[s_write] = cpu_ns;
    s_write = (s_write + 1) % kQueries;
    ++s_outstanding;
}

void fg_timing_collect(void (*sample)(double cpu_s, double gpu_s)) {
    while (s_outstanding > 0) {
        GLint ready = 0;
        gl.GetQueryObjectiv(s_query[s_read], GL_QUERY_RESULT_AVAILABLE, &ready);
        // Asking for an unfinished result would stall; later queries wait their turn, which keeps
        // the order.
        if (!ready) return;
        GLuint64 gpu_ns = 0;
        gl.GetQueryObjectui64v(s_query[s_read], GL_QUERY_RESULT, &gpu_ns);
        // Copied out before the slot is released and the callback runs.
        const double cpu_s = static_cast<double>(s_cpu_ns[s_read]) / 1e9;
        s_read = (s_read + 1) % kQueries;
        --s_outstanding;
        sample(cpu_s, static_cast<double>(gpu_ns) / 1e9);
    }
}

int fg_timing_outstanding() { return s_outstanding; }

void fg_timing_free() {
    if (s_available == 1 && gl.DeleteQueries) gl.DeleteQueries(kQueries, s_query);
    for (GLuint& q : s_query) q = 0;
    // Back to unknown, so the next begin creates new queries.
    s_available = -1;
    s_read = s_write = s_outstanding = 0;
}

} // namespace psx::gl
