/* What the presenters tell the debug server about the picture on screen: the composition
 * of the last present (published under a sequence counter that is odd while written) and
 * the count and spacing of presents. */
#ifndef VDZ_DEBUG_VIDEO_TELEMETRY_H
#define VDZ_DEBUG_VIDEO_TELEMETRY_H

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

PSX_EXPORT void psx_video_telemetry_compose(int kind, int scale, int a, int b, int width, int height, int c, int d);
PSX_EXPORT void psx_video_telemetry_present(int ok);
PSX_EXPORT void psx_video_telemetry_present_at(int ok, uint64_t time_us);
PSX_EXPORT void psx_video_telemetry_snapshot(PsxVideoTelemetry* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
void video_telemetry_reset(); // tests
}
#endif

#endif
