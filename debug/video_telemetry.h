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

typedef struct PsxVideoTelemetry {
    uint64_t presents; /* successful presents */
    uint64_t failed_presents;
    uint32_t last_interval_us; /* between the last two successful presents, saturated */
    int compose_valid;         /* a consistent composition was read */
    int32_t compose[8];        /* kind, scale, source w, h, window w, h, viewport w, h */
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
