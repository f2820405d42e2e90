/* The per-frame record a compiled game library or plugin may call once a frame (the
 * runtime never does): a history of 36,000 frames (registers, interrupt and pad state,
 * four 128-byte RAM snapshots), a ring of 64 displayed VRAM images and a ring of frame
 * fingerprints; with the capture mark that freezes them and the other exported hooks of
 * the run (FMV quiet, the savestate-loaded note). */
#ifndef VDZ_DEBUG_FRAME_HISTORY_H
#define VDZ_DEBUG_FRAME_HISTORY_H

#include <stdint.h>

#include "gpu/display_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void debug_server_record_frame(void);
PSX_EXPORT void debug_server_set_fmv_quiet(int quiet);
PSX_EXPORT int debug_server_fmv_quiet(void);
PSX_EXPORT void debug_server_note_savestate_loaded(void);
PSX_EXPORT void debug_server_capture_mark(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

namespace psx::debug {

inline constexpr uint32_t kFrameHistory = 36000;
inline constexpr uint32_t kDisplayRing = 64;
inline constexpr uint32_t kFingerprintRing = 32768;

struct FrameHistoryRecord {
    uint32_t frame;
    int32_t verify; // -1: not verified
    int32_t diff_count;
    uint32_t gpr[32], hi, lo, sr, cause, epc;
    uint32_t i_stat, i_mask;
    uint16_t disp_x, disp_y, disp_w, disp_h;
    uint8_t disp_off;
    uint16_t pad, sio_stat, sio_ctrl;
    uint32_t dispatch_count;
    uint64_t total_dispatches;
    char last_func[33];
    uint32_t snapshot_addr[4];
    uint8_t snapshot[4][128];
};

// Frames recorded (the frame counter after the last record) and the oldest still held.
uint64_t history_count();
uint64_t history_oldest();
// The record of frame f while the ring holds it; null before the ring exists, for a frame
// outside oldest..count-1, or (mismatch set) a slot holding another frame.
const FrameHistoryRecord* history_frame(uint64_t f, bool* mismatch);
bool history_ring_allocated();

struct DisplayRingEntry {
    uint32_t frame;
    bool valid;
    GpuDisplayInfo info;
    const uint16_t* vram; // 1024 x 512 words
};
bool display_ring_started();
// Entry frame mod 64 when it is valid and holds exactly that frame.
bool display_ring_entry(uint64_t frame, DisplayRingEntry* out);
struct DisplayRingStats {
    int valid;
    uint32_t oldest, newest;
};
DisplayRingStats display_ring_stats();

uint64_t fingerprint_entries();
struct FingerprintView {
    uint32_t frame;
    uint64_t words[9]; // wr, pc, wc, ws, mmio, mc, sp, sc, qc
    uint64_t cycles;
};
// Fingerprint n (0 the first since the last reset) while the ring holds it.
bool fingerprint_of(uint64_t n, FingerprintView* out);
void fingerprint_reset_request(); // applied at the next savestate-loaded note

struct CaptureMark {
    bool frozen = false;
    uint64_t frame = 0, count = 0;
    std::string file;
    bool failed = false;
    std::string error;
};
const CaptureMark& capture_mark();
void capture_mark_release(); // the rings run again

void frame_history_reset(); // tests: empty rings, no mark, switches unread

} // namespace psx::debug
#endif

#endif
