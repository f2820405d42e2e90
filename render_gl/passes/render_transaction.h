/* Render transactions: guest code re-run from a checkpoint of the whole machine so a mod
 * plugin can draw a view the game never draws, then every byte put back. This is the
 * machine side (checkpoint, restore, state hash, device policy, watchdog, VRAM journal,
 * faults); the GL side is reached through render_pass_gl.h. Emulator thread only. */
#ifndef VDZ_RENDER_GL_RENDER_TRANSACTION_H
#define VDZ_RENDER_GL_RENDER_TRANSACTION_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/render.h"

/* Kinds of transaction, by the mode callers pass. */
enum {
    PSX_RT_MODE_PASS = -1,
    PSX_RT_MODE_LOCAL_VIEW = -2,
    PSX_RT_MODE_STEREO_LEFT = 0,
    PSX_RT_MODE_STEREO_RIGHT = 1,
    PSX_RT_MODE_LOCAL_PAIR_LEFT = 2,
    PSX_RT_MODE_LOCAL_PAIR_RIGHT = 3,
};
/* Status kinds used for admission. */
enum { PSX_RT_KIND_PASS = 0, PSX_RT_KIND_STEREO = 1, PSX_RT_KIND_LOCAL_VIEW = 2, PSX_RT_KIND_LOCAL_PAIR = 3 };
/* Transaction status codes. */
enum {
    PSX_RT_AVAILABLE = 0,
    PSX_RT_GL_UNAVAILABLE = 1,
    PSX_RT_GL_REFUSED = 2,
    PSX_RT_DISABLED = 3,
    PSX_RT_EXCLUDED = 4,
    PSX_RT_FAST_FORWARD = 5,
    PSX_RT_BUSY = 6,
};
/* Refused store classes, the index of g_render_pass_dropped_writes. */
enum { PSX_RT_DROP_SPU, PSX_RT_DROP_CD, PSX_RT_DROP_TIMER, PSX_RT_DROP_DMA, PSX_RT_DROP_GPU, PSX_RT_DROP_OTHER };

typedef struct RenderPassRequest {
    uint32_t size;     /* below 16 the request is refused */
    int32_t argument;  /* a pass's blend phase in 1/65536 (1..65535); 0 for eyes and views */
    uint16_t x, y, w, h;
} RenderPassRequest;

/* What the GL side said about a begin it refused. */
typedef struct RenderPassGlDiag {
    const char* reason;
    const char* failed_resource;
    int32_t status;
    uint32_t flags;
    int32_t scale, vram_scale;
    int32_t width, height;
    int32_t gen_x, gen_y, gen_w, gen_h;
    uint32_t fbo_status;
    uint32_t gl_errors;
} RenderPassGlDiag;

typedef struct RenderPassAttempt {
    const char* reason;
    uint64_t attempt;
    uint64_t plan;
    uint64_t guest_cycle;
    uint32_t status;
    uint32_t alpha_q16;
    uint32_t size;
    uint16_t x, y, w, h;
    RenderPassGlDiag gl;
} RenderPassAttempt;

typedef struct RenderPassStats {
    uint64_t plans, planned, wanted, refused;
    uint64_t pass_attempts;
    uint64_t argument_refused, status_refused, begin_refused, checkpoint_refused;
    RenderPassAttempt last_failure;
    uint64_t passes;
    uint64_t local_views, local_attempts;
    uint64_t aborted;
    uint64_t discarded;
    uint64_t watchdog;
    uint64_t vram_leaks;
    uint64_t device_reads;
    uint32_t last_device_read, last_device_read_width;
    uint64_t nesting_repairs;
    char last_abort_detail[192];
    uint64_t verify_checks, verify_mismatch;
    uint64_t spans, span_failures;
    uint64_t dropped[6];
    double last_pass_ms, avg_pass_ms;
    double avg_begin_ms, avg_guest_ms, avg_end_ms, avg_restore_ms;
    uint64_t guest_cycles_last;
    uint32_t disabled;
    uint32_t watchdog_flag;
} RenderPassStats;

#define PSX_RT_JOURNAL_ENTRIES 64
typedef struct RenderPassJournal {
    int32_t count;
    int32_t x[PSX_RT_JOURNAL_ENTRIES], y[PSX_RT_JOURNAL_ENTRIES], w[PSX_RT_JOURNAL_ENTRIES], h[PSX_RT_JOURNAL_ENTRIES];
    uint16_t* pixels[PSX_RT_JOURNAL_ENTRIES];
    uint64_t capacity[PSX_RT_JOURNAL_ENTRIES];
} RenderPassJournal;

/* The guest callback a plugin hands a transaction: runs guest code, non-zero keeps the view. */
typedef int (*RenderPassGuestFn)(CPUState* ctx, void* user, int32_t argument);

/* VRAM write policy answers. */
enum { PSX_RT_VRAM_ALLOW = 0, PSX_RT_VRAM_JOURNAL = 1, PSX_RT_VRAM_REFUSE = 2 };

PSX_BEGIN_DECLS

/* The refused class a device store would get (-1 where it would be allowed). */
PSX_EXPORT int render_pass_mmio_class(uint32_t addr, uint32_t value, uint32_t width);
/* rect: pass rectangle {x, y, w, h}; write: the write rectangle, clipped in place. */
PSX_EXPORT int render_pass_vram_policy(const RenderPassJournal* journal, const int32_t rect[4], int32_t vram_w,
                                       int32_t vram_h, int journaling, int32_t write[4]);
PSX_EXPORT int render_pass_journal_add(RenderPassJournal* journal, const uint16_t* vram, int32_t stride, int32_t x,
                                       int32_t y, int32_t w, int32_t h);
PSX_EXPORT void render_pass_journal_rollback(RenderPassJournal* journal, uint16_t* vram, int32_t stride);
PSX_EXPORT void render_pass_journal_free(RenderPassJournal* journal);

/* Null destination: null; else copies the statistics there and returns it. */
PSX_EXPORT RenderPassStats* render_pass_get_stats(RenderPassStats* out);
PSX_EXPORT void render_pass_reset_session(void);
PSX_EXPORT int render_pass_verification_enabled(void);
PSX_EXPORT int psx_mod_local_view_scope(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {

// 1 when the view was drawn and committed; the machine is restored in every case.
int render_transaction(CPUState* ctx, const RenderPassRequest* req, RenderPassGuestFn cb, void* user, int mode);
int transaction_status(int kind);
int transaction_end(int mode, int32_t argument, int commit);

int checkpoint_save(CPUState* ctx, int reuse);
void checkpoint_restore(CPUState* ctx);
// The reason of the last failed save, or "".
const char* checkpoint_error();
uint64_t state_hash(const CPUState* ctx);

uint64_t watchdog_cycles();
// The next watchdog_cycles reads PSX_RENDER_PASS_WATCHDOG again (tests that change it).
void watchdog_forget();
void watchdog_overrun();
int nesting_balanced();
// Writes the differing terms (at most 191 characters) into out; returns how many differ.
int nesting_describe(uint32_t deferral_at_freeze, char* out, int size);
void note_fault(const char* text);
bool verify_on();
bool baseline_reuse_enabled();

// What render-pass planning (stereo pairs, plans) sets around a transaction.
void set_render_pass_netplay(bool on);
bool render_pass_netplay();
// The statistics planning and the plugin calls count into.
RenderPassStats& transaction_stats();
// The eye whose transaction the frame trace follows now, -1 none.
int traced_eye();
// Planning's share of the session reset (pair state, shed policy, cost model).
void render_pairs_reset_session();
void set_plan(uint64_t plan_number, bool admitted, int frames);
void set_plan_number(uint64_t plan_number);
// A pair starts: no eye failure, eye cycles or hashes yet.
void clear_eye_notes();
void set_capture_pair(bool on);
void set_pair_baseline_valid(bool valid);
bool pair_baseline_valid();

// What the transactions counted for stereo statistics and the eye records.
struct RenderPassEyeNotes {
    uint64_t checkpoint_saves, checkpoint_reuses, checkpoint_ram_bytes;
    uint64_t start_cycle[2], start_hash[2];
    int32_t view[2][3];
    const char* failure; // "eye_capture" or "restore_verify", null when none
};
const RenderPassEyeNotes& eye_notes();
// The attempt record of the transaction running or last run.
const RenderPassAttempt& current_attempt();

} // namespace psx::gl
#endif

#endif
