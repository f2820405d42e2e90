/* The command side of the cycle-timed GPU model: its GP0 queue, busy budget, drawing state and
 * the record of a completed command handed to the GPU core. */
#ifndef VDZ_GPU_SOURCE_COMMAND_STATE_H
#define VDZ_GPU_SOURCE_COMMAND_STATE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Kinds: 0 nothing, 1 a complete command, 2 a quad's first triangle, 3 a quad's second
 * triangle (the whole quad packet), 4 one CPU-to-VRAM data word. */
typedef struct SourceDispatchRecord {
    uint32_t kind;
    uint32_t count;
    uint32_t words[12];
} SourceDispatchRecord;

enum {
    SOURCE_DISPATCH_NONE = 0,
    SOURCE_DISPATCH_COMMAND = 1,
    SOURCE_DISPATCH_QUAD_FIRST = 2,
    SOURCE_DISPATCH_QUAD_SECOND = 3,
    SOURCE_DISPATCH_UPLOAD_WORD = 4,
};

/* Phases and error codes of the command state. */
enum {
    SOURCE_PHASE_IDLE = 0,
    SOURCE_PHASE_QUAD_SECOND = 2,
    SOURCE_PHASE_UPLOAD = 4,
    SOURCE_PHASE_READBACK = 8,
};
enum {
    SOURCE_ERROR_NONE = 0,
    SOURCE_ERROR_UNSUPPORTED = 1,
    SOURCE_ERROR_OVERFLOW = 2,
    SOURCE_ERROR_TIME_REVERSED = 3,
};

typedef struct SourceCommandState {
    int32_t budget; /* grows 2 per cycle up to 256; negative while the GPU is busy */
    uint32_t fifo[32];
    uint32_t queued;
    uint32_t phase;
    uint32_t current_command;
    uint64_t last_service_cycle;
    int32_t draw_x1, draw_y1, draw_x2, draw_y2;
    int32_t offset_x, offset_y;
    uint32_t texpage;
    uint32_t texwindow;
    uint32_t mask_setting;
    uint32_t gp1_display_mode;
    uint32_t dma_direction;
    uint32_t interlace_permit;
    uint32_t field_bit;
    uint32_t polygons_started;
    uint32_t quad_halves;
    uint32_t polyline_active;
    uint32_t polyline_command;
    uint32_t polyline_color;
    uint32_t polyline_vertex;
    uint32_t packet[12];
    uint32_t transfer_remaining;
    SourceDispatchRecord dispatch;
    uint32_t error;
} SourceCommandState;

/* Cost in budget units of one triangle of the polygon in `state->packet` (half 0: vertices
 * 0-2, half 1: vertices 1-3), or -1 when the rows cannot be walked. The GPU core's timed
 * queue calls it with a record it fills from its own drawing state. */
PSX_EXPORT int32_t source_gpu_command_polygon_cost(const SourceCommandState* state, uint32_t half);

PSX_END_DECLS

#endif
