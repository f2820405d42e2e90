/* Overlay loader: the shard cache, shard libraries and native candidates for guest PCs. */
#ifndef VDZ_CODEGEN_LOADER_OVERLAY_LOADER_H
#define VDZ_CODEGEN_LOADER_OVERLAY_LOADER_H

#include <stddef.h>
#include <stdint.h>

#include "codegen/abi/compiled_code_abi.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/codegen.h"

PSX_BEGIN_DECLS

/* Range mode: set by compiled code; PCs inside a candidate's ranges may run it. */
PSX_EXPORT extern int32_t g_psx_zad_mode;
/* Advances when a store writes over a running compiled function (see the ABI header). */
PSX_EXPORT extern uint32_t g_overlay_selfmod_gen;
PSX_EXPORT int overlay_selfmod_overlaps(uint32_t since, const uint32_t* ranges, uint32_t count);
PSX_EXPORT extern uint32_t g_overlay_selfmod_since;

/* Start-up: keeps the cache root, game id and configuration hash, scans the cache tree
 * root/game/{gcc,tcc}/<arch>/cg19_976cef21_gc<hash>_f0 and preloads BIOS-resident shards. */
PSX_EXPORT int overlay_loader_init(const char* cache_root, const char* game_id, uint32_t config_hash);
PSX_EXPORT void overlay_loader_rescan(void);

PSX_EXPORT int overlay_loader_is_candidate(uint32_t address);
PSX_EXPORT void overlay_loader_clear_lazy_miss(void);
/* Whether a dispatch of pc would run compiled code already loaded (an entry, or a resume
 * site inside a body that may be entered there); nothing is run or loaded. */
PSX_EXPORT int overlay_loader_can_enter(uint32_t pc);
PSX_EXPORT void overlay_loader_check_cache(uint32_t address, uint32_t length);

/* Services for compiled code (slots 0-3 and 16 of OverlayHostCallbacks). */
PSX_EXPORT void overlay_dispatch_call_probed(CPUState* ctx, uint32_t target, uint32_t return_pc);
PSX_EXPORT void overlay_ci_wrapper(CPUState* ctx);
PSX_EXPORT void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc);
/* Compiled code's CPU step boundary at a block start (slot 56): ctx->pc 0 when it goes on. */
PSX_EXPORT void overlay_step_boundary(CPUState* ctx, uint32_t pc);
PSX_EXPORT void overlay_cpu_charge(uint32_t cycles);
PSX_EXPORT void psx_native_bad_entry(uint32_t address, uint32_t value);
/* Slots 61 and 62: a call within one library that skips the dispatch when it would only run
 * the callee (see the ABI header). */
PSX_EXPORT int overlay_direct_enter(CPUState* ctx, uint32_t target, uint32_t return_pc, OverlayFunctionFn fn,
                                    OverlayDirectCell* cell, OverlayDirectFrame* frame);
PSX_EXPORT void overlay_direct_leave(CPUState* ctx, uint32_t return_pc, OverlayDirectFrame* frame);
/* Direct calls on (the default) or off: off, every call of compiled code goes through slot 0. */
PSX_EXPORT void overlay_loader_set_direct_calls(int on);
/* Calls compiled code made directly, and calls that asked and were sent through the dispatch. */
PSX_EXPORT void overlay_loader_direct_call_counts(uint64_t* direct, uint64_t* dispatched);

/* Constants of the compiled-code contract. */
PSX_EXPORT int overlay_loader_abi_tag(void);
PSX_EXPORT int overlay_loader_codegen_ver(void);
PSX_EXPORT uint32_t overlay_loader_codegen_hash(void);
PSX_EXPORT const char* overlay_loader_arch_abi(void);
PSX_EXPORT const OverlayHostCallbacks* overlay_loader_callbacks(void);

/* Cache tree and manifests. */
PSX_EXPORT int psx_overlay_cache_name_parse(const char* name, uint32_t* region_base, uint32_t* content_tag);
/* Formats the tier directory of this build; 0 when it does not fit. */
PSX_EXPORT int overlay_loader_tier_dir(const char* tier, char* out, size_t out_size);
PSX_EXPORT int overlay_loader_has_cached_crc(uint32_t region_base, uint32_t content_tag);
PSX_EXPORT void* overlay_loader_prepare_published(const char* path);
PSX_EXPORT int overlay_loader_commit_published(void* prepared);
PSX_EXPORT void overlay_loader_discard_prepared(void* prepared);
/* Loads one shard library by path (its manifest beside it); > 0 candidates, -1 alias, 0 refused. */
PSX_EXPORT int overlay_loader_load_library(const char* path);

/* Switches, holds and the witness. */
typedef struct OverlayTierWitness {
    uint32_t holders_replay, holders_netplay;
    uint32_t native_exec;
    uint32_t load_frozen;
    uint32_t candidates, dlls;
    uint64_t native_entries;
    uint64_t intervals;
    uint64_t admission_checks, blocked_admissions;
    uint64_t dispatch_checks, blocked_dispatches;
    uint64_t blocked_flag_changes;
    uint64_t begin_frame, begin_cycle;
    uint64_t end_frame, end_cycle;
    uint64_t begin_native_entries, end_native_entries;
    uint32_t begin_candidates, end_candidates;
    uint32_t begin_dlls, end_dlls;
    uint64_t first_violation_frame, first_violation_cycle;
    uint32_t first_violation_pc;
    uint32_t violations;
    uint32_t overflow;
} OverlayTierWitness;

PSX_EXPORT void overlay_loader_set_native_exec(int on);
PSX_EXPORT int overlay_loader_get_native_exec(void);
PSX_EXPORT int overlay_loader_native_owns_text(uint32_t pc);
// Before a restored machine resumes at pc: 1 when compiled code is registered for pc, loading
// the shards that hold it when none is yet; 0 leaves pc to the interpreter.
PSX_EXPORT int overlay_loader_prepare_resume(uint32_t pc);
PSX_EXPORT void overlay_loader_set_load_freeze(int freeze);
PSX_EXPORT int overlay_loader_load_frozen(void);
PSX_EXPORT int overlay_loader_tier_hold(int holder);
PSX_EXPORT void overlay_loader_tier_release(int holder);
PSX_EXPORT void overlay_loader_tier_witness(OverlayTierWitness* out);
PSX_EXPORT int overlay_loader_tier_witness_json(char* buf, size_t size);
PSX_EXPORT int overlay_loads_allowed(void);
PSX_EXPORT int overlay_loader_native_block_add(uint32_t address);
PSX_EXPORT void overlay_loader_native_block_clear(void);
PSX_EXPORT int overlay_loader_native_block_list(uint32_t* buf, int capacity);
PSX_EXPORT uint64_t overlay_loader_native_block_hits(void);
PSX_EXPORT void overlay_loader_set_irq_suppress(int on, uint32_t rate);
PSX_EXPORT void overlay_loader_get_irq_suppress(int* flag, uint32_t* rate, uint64_t* suppressed);
PSX_EXPORT void overlay_loader_native_nesting(int* depth, uint32_t* entry);
PSX_EXPORT void overlay_loader_set_native_nesting(int depth, uint32_t entry);
/* A non-local exit out of native code skips the restores around the call: forget the native
 * call stack, the in-progress entry and the running library's flush. */
PSX_EXPORT void overlay_loader_escape_reset(void);
/* Compile backends: the configured choice resolves to gcc or tcc. */
enum OverlayBackendId {
    OVERLAY_BACKEND_GCC = 1,
    OVERLAY_BACKEND_AUTO = 2,
    OVERLAY_BACKEND_TCC = 3,
    OVERLAY_BACKEND_AUTO_NO_GCC = 4
};
PSX_EXPORT int overlay_backend_resolve(const char* configured, int gcc_toolchain_available);
PSX_EXPORT int overlay_backend_active(void);
PSX_EXPORT const char* overlay_backend_name(int id);
PSX_EXPORT const char* overlay_backend_last_msg(void);

/* Diagnostics. */
PSX_EXPORT const char* overlay_loader_last_msg(void);
PSX_EXPORT const char* overlay_loader_stale_cache_msg(void);
PSX_EXPORT uint64_t overlay_loader_abi_rejected(void);
PSX_EXPORT int overlay_loader_cache_index_count(void);
PSX_EXPORT int overlay_loader_lazy_manifest_count(void);
PSX_EXPORT int overlay_loader_lazy_manifest_overflow(void);
PSX_EXPORT int overlay_loader_candidate_total(void);
PSX_EXPORT int overlay_loader_loaded_libraries(void);
PSX_EXPORT int32_t overlay_loader_registered_count(void);
PSX_EXPORT uint64_t overlay_loader_candidate_overflow(void);
PSX_EXPORT uint64_t overlay_loader_pair_aliases(void);
PSX_EXPORT int overlay_loader_range_link_count(void);
PSX_EXPORT int overlay_loader_range_index_overflow(void);
PSX_EXPORT void overlay_loader_get_counters(uint32_t* libraries, uint64_t* invalidations, uint32_t* zero,
                                            uint64_t* native_entries, uint64_t* misses, uint64_t* failed_validations,
                                            uint32_t* last_selfmod_pc, uint32_t* last_selfmod_addr,
                                            uint32_t* last_selfmod_len, uint32_t* libraries_again,
                                            uint64_t* revalidations);
PSX_EXPORT void overlay_loader_get_reload_debug(int32_t* valid, int32_t* selfmod_blacklists, int32_t* candidates,
                                                int32_t* libraries, uint32_t* last_live_crc, uint64_t* crc_checks,
                                                uint64_t* mismatches, uint32_t* last_live_crc_again);
PSX_EXPORT uint32_t overlay_loader_native_inprogress(void);
PSX_EXPORT void overlay_loader_bad_entry_stats(uint32_t* address, uint32_t* value, uint64_t* count);
PSX_EXPORT void overlay_loader_get_ci_skip_diag(uint64_t* deferrals, uint64_t* suppressions, uint64_t* none_pending,
                                                uint64_t* masked, uint64_t* not_needed, uint64_t* deliveries);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Forgets every index, candidate and switch and closes the loaded libraries (tests). */
void overlay_loader_reset_for_tests();
} // namespace psx
#endif

#endif
