/* PNG dumps of published stereo pairs and of promoted render-pass generations, armed by the
 * debug server: the directory must exist and fit, and every file is published whole. */
#ifndef VDZ_RENDER_GL_STEREO_DUMPS_H
#define VDZ_RENDER_GL_STEREO_DUMPS_H

#include <stdint.h>

#include "machine/exported.h"

#define PSX_STEREO_CAPTURE_RECORDS 100
#define PSX_DUMP_DIR_CHARS 400

typedef struct StereoCaptureRecord {
    uint64_t pair_id;
    uint64_t guest_cycle;
    uint32_t width, height;
    int32_t views[2][3];
} StereoCaptureRecord;

PSX_BEGIN_DECLS

/* Arms min(n, 100) pair dumps and clears the records; n <= 0 or an empty directory disarms.
 * A directory that does not exist or does not fit is refused and changes nothing: 0. */
PSX_EXPORT int gl_renderer_stereo_dump_arm(const char* directory, int n);
/* The same rule for generation dumps. */
PSX_EXPORT int gl_renderer_pass_dump_arm(const char* directory, int n);
PSX_EXPORT uint32_t gl_renderer_stereo_capture_records(StereoCaptureRecord* out, uint32_t max);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
// Dumps left over of the pair arm.
int stereo_dumps_left();
// Writes p<id>_left, _right and the side-by-side _sbs of a published pair (RGB rows, top
// first) and records it; false when not armed or a file could not be written.
bool stereo_dump_pair(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3], const uint8_t* left,
                      const uint8_t* right, uint32_t w, uint32_t h);
// The stereo reset: no dumps armed, no records.
void stereo_dumps_reset();
// The generation arm: its directory and the dumps left.
const char* pass_dump_directory();
int pass_dumps_left();
void pass_dump_taken();
} // namespace psx::gl
#endif

#endif
