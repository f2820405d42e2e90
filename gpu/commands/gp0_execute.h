/* GP0 command execution: the per-command bookkeeping between command intake and the
 * renderer (counters, the widescreen view of the packet, margin clears, transfer history,
 * detectors), the drawing environment, fills, copies, the start of VRAM transfers and the
 * commit of CPU-to-VRAM uploads. */
#ifndef VDZ_GPU_GP0_EXECUTE_H
#define VDZ_GPU_GP0_EXECUTE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Executes the collected command in gp0_cmd_buf. */
PSX_EXPORT void gp0_execute_command(void);
/* Acts on one command byte; returns the backend's result (callers ignore it). */
PSX_EXPORT int gp0_dispatch_command(uint8_t command);
PSX_EXPORT void gp0_exec_fill_rect(void);
PSX_EXPORT void gp0_exec_draw_mode(void);
PSX_EXPORT void gp0_exec_draw_area_tl(void);
PSX_EXPORT void gp0_exec_draw_area_br(void);
PSX_EXPORT void gp0_exec_draw_offset(void);
/* A vertex word of the current command: x sign-extended from 11 bits, or 16 under the
 * widescreen background rule; y from bits 16-26. The drawing offset is not added. */
PSX_EXPORT void parse_vertex(uint32_t word, int32_t* x, int32_t* y);
/* The end of a CPU-to-VRAM upload: hands the rectangle to the renderer in one piece. */
PSX_EXPORT void gp0_commit_cpu_to_vram(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <cstdint>

namespace psx::gpu {

// Whether vertex x of the packet at `packet_addr` takes 16 bits: the packet is a record of
// the widescreen background arena, or native wide draws a tagged world primitive.
bool vertex_x_is_16bit(uint32_t packet_addr);
// The packet is a record of the widescreen background arena (the record starts 4 bytes
// before it).
bool is_host_packet(uint32_t packet_addr);

// GPU reset: frame markers 1000 frames back, the backdrop grid and the tag tables cleared.
void exec_reset();

// Transfer history, fed by intake and GPUREAD.
void upload_history_add_word(uint32_t word);
void readback_history_add_word(uint32_t word, bool ended);

#pragma pack(push, 1)
struct UploadRecord {
    uint16_t x, y, w, h;
    uint32_t first_words[4];
    uint32_t words;
    uint32_t func;
    uint32_t sp, ra, s1, s2, a0, a1;
    uint32_t frame;
    uint32_t stack[10];
};
struct ReadbackRecord {
    uint16_t x, y, w, h;
    uint32_t func;
    uint32_t sp, s1;
    uint32_t first_words[4];
    uint32_t words;
    uint32_t frame;
};
struct CensusRecord {
    uint32_t frame;
    uint32_t packet;
    int16_t cam_x, cam_y;
    int16_t x, y;
    int16_t x_min, x_max;
    int16_t base_x;
    uint8_t opcode;
    uint8_t tagged;
};
#pragma pack(pop)
static_assert(sizeof(UploadRecord) == 100);
static_assert(sizeof(ReadbackRecord) == 44);
static_assert(sizeof(CensusRecord) == 24);

constexpr int kUploadRecords = 128;
constexpr int kReadbackRecords = 256;
constexpr uint32_t kCensusRecords = 1u << 21;

// What subsystem 10's presentation decisions read of the detectors.
struct ExecDetectors {
    uint32_t gouraud_frame; // frame of the latest gouraud polygon
    bool gouraud_seen;      // one was drawn in the current frame
    uint32_t offscreen_frame, offscreen_count, offscreen_prev_count;
    uint32_t offscreen_flagged_frame, offscreen_pair_frame;
};
const ExecDetectors& exec_detectors();
// The enhancement forgets a scene's 3D history: both edge stamps 1000 frames back and this
// frame's count of edge polygons cleared.
void exec_forget_edge_polygons();

// The scalar widescreen markers of execution, kept across a render pass.
struct ExecMarkers {
    ExecDetectors det;
    int ui_pass;
};
ExecMarkers exec_markers();
void exec_markers_restore(const ExecMarkers& m);

// Transfer history as recorded.
const UploadRecord* upload_history(uint32_t* count);
const ReadbackRecord* readback_history(uint64_t* total);

// Census of drawing commands (allocated on first use while on).
void census_set_recording(bool on);
uint64_t census_count();
const CensusRecord* census_records();

// -1 outside the duplicated dispatch of a shared UI element, else the pass (0, then 1).
int ui_pass();

} // namespace psx::gpu
#endif

#endif
