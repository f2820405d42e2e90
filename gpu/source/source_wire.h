/* The cycle-timed GPU model's byte formats: the 160-byte raster wire (service raster, then
 * draw raster), the 384-byte service wire (service clock and command state) and the
 * 552-byte "SGR1" version 3 snapshot the GPU state section embeds. Little-endian; readers
 * check everything first and refuse with 0, changing nothing. */
#ifndef VDZ_GPU_SOURCE_WIRE_H
#define VDZ_GPU_SOURCE_WIRE_H

#include <stdint.h>

#include "gpu/source/source_gpu_runtime.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define SOURCE_RASTER_RECORD_BYTES 80u
#define SOURCE_RASTER_WIRE_BYTES 160u
#define SOURCE_SERVICE_WIRE_BYTES 384u
#define SOURCE_SNAPSHOT_BYTES 552u
#define SOURCE_SNAPSHOT_MAGIC 0x31524753u /* "SGR1" */
#define SOURCE_SNAPSHOT_VERSION 3u

/* Writers store nothing for a null destination. */
PSX_EXPORT void input_route_raster_wire_write(const SourceRaster* raster, uint8_t* dst);
PSX_EXPORT void source_gpu_raster_wire_write(uint8_t* dst);
PSX_EXPORT int source_gpu_raster_wire_read(const uint8_t* src, int size);
PSX_EXPORT void source_gpu_service_wire_write(uint8_t* dst);
PSX_EXPORT int source_gpu_service_parse(const uint8_t* src, int size, SourceServiceClock* clock,
                                        SourceCommandState* cmd);
PSX_EXPORT int source_gpu_service_wire_read(const uint8_t* src, int size);
/* Nothing while the model is off. */
PSX_EXPORT void source_gpu_runtime_snapshot_write(uint8_t* dst);
/* Off: 1 for size 0, else 0. On: validates, and loads when commit is non-zero. */
PSX_EXPORT int source_gpu_runtime_snapshot_read(const uint8_t* src, uint32_t size, int commit);
PSX_EXPORT uint32_t source_gpu_raster_wire_bytes(void);
PSX_EXPORT uint32_t source_gpu_service_wire_bytes(void);
PSX_EXPORT uint32_t source_gpu_runtime_snapshot_bytes(void);

PSX_END_DECLS

#endif
