/* The GPU core's side of the cycle-timed model: the sink through which the model has each
 * command it timed executed and drawn by the reference-model rasteriser. */
#ifndef VDZ_GPU_SOURCE_DISPATCH_SINK_H
#define VDZ_GPU_SOURCE_DISPATCH_SINK_H

#include <stdint.h>

#include "gpu/source/source_command_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Returns the extra budget units (texture and CLUT cache fills) the command took. */
PSX_EXPORT int32_t gpu_source_dispatch(const SourceDispatchRecord* record);
/* One triangle of a model polygon: vertices 0-2, or 1-3 for the second of a quad. Returns
 * the texture cost the backend reports. */
PSX_EXPORT uint32_t gpu_source_draw_triangle(const uint32_t* words, int second);

PSX_END_DECLS

#endif
