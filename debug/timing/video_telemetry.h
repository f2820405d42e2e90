/* What the presenters tell about the picture on screen: the composition of the last
 * present (published under a sequence counter that is odd while written), the count of
 * presents and a ring of the intervals between them, from which the host frame's title and
 * the debug server read the present cadence. */
#ifndef VDZ_DEBUG_VIDEO_TELEMETRY_H
#define VDZ_DEBUG_VIDEO_TELEMETRY_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The counters and, when a consistent copy was read, the last composition: kind (1 the
 * software path, 2 OpenGL), scale, source width and height, window width and height,
 * viewport width and height. */
typedef struct PsxVideoTelemetry {
    uint64_t presents; /* successful presents */
    uint64_t failed_presents;
    uint32_t valid; /* a published composition was read whole */
    uint32_t kind;
    uint32_t scale;
    uint32_t present_seen; /* any present was reported */
    uint32_t source_w, source_h;
    uint32_t window_w, window_h;
    uint32_t viewport_w, viewport_h;
} PsxVideoTelemetry;

/* How regularly presents reached the screen over a window of the newest intervals. */
typedef struct PsxVideoCadence {
    uint32_t valid; /* a consistent copy was read */
    uint32_t swaps; /* intervals in the window */
    uint32_t mean_us;
    uint32_t p50_us;
    uint32_t p95_us;
    uint32_t p99_us;
    uint32_t max_us;
    uint32_t hitches; /* intervals longer than 1.5 x the median */
    double span_ms;
    double fps;
} PsxVideoCadence;

PSX_EXPORT void psx_video_telemetry_compose(int kind, int scale, int a, int b, int width, int height, int c, int d);
PSX_EXPORT void psx_video_telemetry_present(int ok);
PSX_EXPORT void psx_video_telemetry_present_at(int ok, uint64_t time_us);
PSX_EXPORT void psx_video_telemetry_snapshot(PsxVideoTelemetry* out);
/* The newest intervals summing to at most window_ms (all kept ones when window_ms <= 0);
 * with reset, the ring starts empty at the next successful present. */
PSX_EXPORT void psx_video_telemetry_cadence(int window_ms, int reset, PsxVideoCadence* out);
/* The same as a JSON fragment without braces; the length snprintf gives. */
PSX_EXPORT int psx_video_telemetry_cadence_json(int window_ms, int reset, char* buffer, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
void video_telemetry_reset(); // tests
}
#endif

#endif
