/* What the overlay loader shows of itself: the recent native calls, register fingerprints
 * of native and interpreted runs, the hottest native entry, the shadow diff's records, the
 * candidate-selection probe and the JSON dumps the debug server serves. Dumps format into
 * the caller's buffer and return the length written; they stop adding records while less
 * than their margin is left. */
#ifndef VDZ_CODEGEN_LOADER_LOADER_DIAGNOSTICS_H
#define VDZ_CODEGEN_LOADER_LOADER_DIAGNOSTICS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* r0..r31, hi, lo. */
#define OVERLAY_FP_REGS 34

PSX_EXPORT void overlay_regs_snap(const CPUState* ctx, uint32_t* out34);
/* CRC-32 of r1..r31, hi, lo. */
PSX_EXPORT uint32_t overlay_regs_crc(const CPUState* ctx);
PSX_EXPORT int overlay_fp_enabled(void);
/* One fingerprint: the registers before (as overlay_regs_snap gave them) and the context after. */
PSX_EXPORT void overlay_fp_log(uint32_t entry, const uint32_t* in34, const CPUState* out, int native);
/* The fingerprint ring, oldest first; the count written, or 0xFFFFFFFF when the file cannot be opened. */
PSX_EXPORT uint32_t overlay_loader_write_fp_file(const char* path);

PSX_EXPORT void overlay_loader_take_hot_native(uint32_t* entry, uint64_t* count);

PSX_EXPORT void overlay_loader_set_diff_mode(int on);
PSX_EXPORT int psx_overlay_shadow_diff_active(void);
PSX_EXPORT void overlay_loader_get_shadow_summary(uint64_t* calls, uint64_t* divergences, uint32_t* captured_entry);

/* Candidate-selection probe for one physical address. */
typedef struct OverlayZadProbe {
    uint32_t address;
    uint64_t hits;
    int32_t chosen;
    uint32_t chosen_entry;
    int32_t chosen_ranges;
    int32_t containing;
    int32_t live_match; /* -1 unknown */
    int32_t outcome;    /* -1 after set; 1 stale, 2 native, 3 device_touch, 4 refused, 5 diff not applicable */
} OverlayZadProbe;
PSX_EXPORT void overlay_loader_zad_probe_set(uint32_t address);
PSX_EXPORT void overlay_loader_zad_probe_get(OverlayZadProbe* out);

PSX_EXPORT int overlay_loader_dump_native_ring(char* buf, size_t size);
PSX_EXPORT int overlay_loader_dump_candidates(char* buf, size_t size);
PSX_EXPORT int overlay_loader_dump_candidates_at(uint32_t address, char* buf, size_t size);
PSX_EXPORT int overlay_loader_dump_lazy_at(uint32_t address, char* buf, size_t size);
PSX_EXPORT int overlay_loader_dump_shadow(char* buf, size_t size);
PSX_EXPORT int overlay_loader_dump_shadow_detail(char* buf, size_t size);

/* One shadow divergence record. */
typedef struct OverlayShadowRecord {
    uint64_t seq;
    uint32_t entry, kind, index, reg;
    uint32_t reg_native, reg_interp;
    uint32_t hi_differs, lo_differs;
    int32_t ram_off;
    uint32_t ram_native, ram_interp;
    uint64_t cycle_native, cycle_interp;
    uint32_t trace_ops, replay_ops, trace_kind, trace_pc, trace_addr, trace_expected, trace_actual;
} OverlayShadowRecord;
/* Records kept so far (at most 512); the i-th oldest into out. */
PSX_EXPORT uint32_t overlay_loader_shadow_record_count(void);
PSX_EXPORT int overlay_loader_shadow_record(uint32_t i, OverlayShadowRecord* out);

/* Counters and getters; every output pointer is optional. */
PSX_EXPORT void overlay_loader_get_kernel_window_dispatch(uint64_t* dispatches, uint64_t* misses);
PSX_EXPORT void overlay_loader_get_status(int* initialised, int32_t* valid, uint32_t* recovered_count, char* cache_root,
                                          size_t cache_root_size, char* game_id, size_t game_id_size,
                                          uint32_t* recovered, uint32_t recovered_capacity, uint32_t* recovered_copied,
                                          uint32_t* last_live_crc, int* lazy_attempted);
PSX_EXPORT void overlay_loader_get_modified_text(uint64_t* loads, uint64_t* taken_out, uint64_t* saturated,
                                                 uint32_t* threshold);
PSX_EXPORT void overlay_loader_get_modified_text_loads(uint64_t* zero, uint64_t* pages_at_limit, uint32_t* limit);
PSX_EXPORT void overlay_loader_get_rehash_counts(uint64_t* crc_checks, int32_t* mismatches);
PSX_EXPORT void overlay_loader_get_load_timing(uint64_t* a, uint64_t* b, uint64_t* c);
PSX_EXPORT uint64_t overlay_loader_gen_fastpath(void);
PSX_EXPORT uint64_t overlay_loader_segment_alias_interp(void);
PSX_EXPORT uint64_t overlay_loader_segment_native(void);
PSX_EXPORT int32_t overlay_loader_call_unit_depth(void);
PSX_EXPORT uint32_t overlay_loader_get_inprogress(void);
PSX_EXPORT int overlay_unit_defer_enabled(void);
/* The last live CRC (the address is not consulted); companion 0. */
PSX_EXPORT uint32_t psx_overlay_resident_crc_at(uint32_t address, uint8_t* companion);

PSX_END_DECLS

#endif
