/* Guest clock: cycles charged by compiled code, the interpreter and the bus, and the
 * device service that catches the devices up whenever the clock reaches its deadline. */
#ifndef VDZ_MACHINE_CLOCK_GUEST_CLOCK_H
#define VDZ_MACHINE_CLOCK_GUEST_CLOCK_H

#include <stdint.h>

#include "machine/clock/lockstep.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Longest span the devices may go unserviced, and the batch bound of the charge path. */
#define PSX_SERVICE_DEADLINE_CAP 16384u
#define PSX_CYC_BATCH_MAX 64u
#define PSX_GCS_MAX_DIVISOR 64u
#define PSX_GCS_MAX_RAM_GATES 8u

PSX_EXPORT extern uint64_t psx_cycle_count;
PSX_EXPORT extern uint32_t g_psx_cyc_batch;
PSX_EXPORT extern uint32_t g_psx_cyc_batch_limit;
PSX_EXPORT extern uint32_t* g_psx_cyc_local_acc;
PSX_EXPORT extern uint32_t g_psx_cyc_bb_defer;
PSX_EXPORT extern uint64_t psx_next_service_cycle;
PSX_EXPORT extern uint32_t psx_in_device_service;
PSX_EXPORT extern uint64_t g_psx_cycle_fast_limit;
PSX_EXPORT extern uint32_t g_psx_guest_time_frozen;
PSX_EXPORT extern int32_t g_event_step_conservative;
PSX_EXPORT extern uint32_t g_psx_gcs_recip_q16;
PSX_EXPORT extern uint32_t g_psx_gcs_frac;

/* psx_get_cycle_count without the call, for checks made on every interpreted link. */
static inline uint64_t psx_cycle_count_now(void) {
    return psx_cycle_count + g_psx_cyc_batch + (g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0);
}
PSX_EXPORT extern uint32_t g_psx_gcs_batch;
/* Guest-cycle sampling: the hook gets the cycle and the whole periods passed since its last call. */
typedef void (*PsxCycleSampleHook)(uint64_t now, uint32_t periods);
PSX_EXPORT extern uint32_t psx_cycle_sample_period;
PSX_EXPORT extern PsxCycleSampleHook psx_cycle_sample_hook;

/* Step-boundary slot, filled by the cycle-timed GPU model. */
typedef void (*PsxCpuStepBoundaryFn)(CPUState* ctx, uint32_t pc, uint64_t cycle);
PSX_EXPORT extern PsxCpuStepBoundaryFn g_psx_cpu_step_boundary_cb;

typedef void (*PsxCycleFreezeTimeout)(void);
typedef uint32_t (*PsxGuestRamReader)(uint32_t address, uint32_t size);

typedef struct PsxCycleClockSave {
    uint64_t cycle;
    uint64_t deadline;
    uint64_t fast_limit;
    uint32_t batch;
    uint32_t batch_limit;
    uint32_t* local_acc;
    uint32_t local_acc_value;
    uint32_t in_service;
    uint32_t bb_defer;
    uint32_t gcs_frac;
    uint32_t mod_gate_open;
    uint32_t ram_gate_matched;
} PsxCycleClockSave;

typedef struct PsxGuestCycleScaleSave {
    uint32_t gcs_frac;
    uint32_t mod_gate_open;
    uint32_t ram_gate_matched;
} PsxGuestCycleScaleSave;

typedef struct PsxGuestCycleScaleGate {
    uint32_t address;
    uint32_t size;
    uint32_t mask;
    uint32_t value;
} PsxGuestCycleScaleGate;

/* The configured scale as start-up hands it over (applied in one fixed order). */
typedef struct PsxGuestCycleScaleConfig {
    int32_t gated;
    uint32_t batch;
    const PsxGuestCycleScaleGate* gates;
    uint32_t gate_count;
    uint32_t divisor;
    PsxGuestRamReader reader;
} PsxGuestCycleScaleConfig;

PSX_EXPORT uint64_t psx_get_cycle_count(void);
PSX_EXPORT void psx_advance_cycles(uint32_t n);
PSX_EXPORT void psx_advance_cycles_slow(uint32_t n);
PSX_EXPORT uint32_t psx_cyc_batch_flush(void);
/* Drops cycles charged but not applied (escapes abandon them, they are not charged). */
PSX_EXPORT void psx_cycle_batch_discard(void);
/* The batched charge of c whole cycles that the instruction paths share. */
PSX_EXPORT void psx_cyc_batched_charge(uint32_t c);
/* n cycles through the guest cycle scale. */
PSX_EXPORT void psx_cyc_scaled_charge(uint32_t n);
/* One instruction's base cycle through the guest cycle scale. */
PSX_EXPORT void psx_cyc_scaled_base_charge(void);

PSX_EXPORT void psx_devices_service_to_now(void);
PSX_EXPORT void psx_devices_ravedaute_deadline(void);
PSX_EXPORT void psx_devices_mmio_sync(void);
/* A device changed outside its own step and outside a register access (an exception's
 * start or end, an event run before a step): the next service asks every unit anew. */
PSX_EXPORT void psx_devices_note_change(void);
PSX_EXPORT uint64_t psx_devices_serviced_to(void);

PSX_EXPORT void psx_cycles_resync_after_restore(void);
PSX_EXPORT void psx_cycles_reset_for_boot(void);
PSX_EXPORT int psx_cycle_replay_begin(uint64_t cycle);
PSX_EXPORT uint64_t psx_cycle_replay_end(void);
PSX_EXPORT void psx_event_step_conservative_env_init(void);

PSX_EXPORT int psx_cycle_freeze_begin(PsxCycleClockSave* save, uint64_t limit, PsxCycleFreezeTimeout timeout);
PSX_EXPORT void psx_cycle_freeze_end(PsxCycleClockSave* save);
PSX_EXPORT int psx_cycle_uncharged_begin(PsxCycleClockSave* save, uint64_t limit);
PSX_EXPORT uint64_t psx_cycle_uncharged_counted(void);
PSX_EXPORT int psx_cycle_uncharged_end(PsxCycleClockSave* save);

PSX_EXPORT void psx_guest_cycle_scale_set(uint32_t n);
PSX_EXPORT void psx_guest_cycle_scale_set_gated(int gated);
PSX_EXPORT void psx_guest_cycle_scale_gate_open(int open);
PSX_EXPORT int psx_mod_set_guest_cycle_scale_gate(int open);
PSX_EXPORT void psx_guest_cycle_scale_set_ram_reader(PsxGuestRamReader reader);
PSX_EXPORT int psx_guest_cycle_scale_ram_gate_add(uint32_t address, uint32_t size, uint32_t mask, uint32_t value);
PSX_EXPORT void psx_guest_cycle_scale_ram_gate_clear(void);
PSX_EXPORT void psx_guest_cycle_scale_vblank(void);
PSX_EXPORT uint32_t psx_guest_cycle_scale(void);
PSX_EXPORT uint32_t psx_mod_guest_cycle_scale(void);
PSX_EXPORT uint32_t psx_guest_cycle_scale_config(void);
PSX_EXPORT void psx_guest_cycle_scale_snapshot(PsxGuestCycleScaleSave* out);
PSX_EXPORT void psx_guest_cycle_scale_restore(const PsxGuestCycleScaleSave* in);
/* Start-up's application of the configured scale; "PSX_GCS_BATCH" and
 * "PSX_GUEST_CYCLE_SCALE" override the configuration. */
PSX_EXPORT void psx_guest_cycle_scale_configure(const PsxGuestCycleScaleConfig* config);

PSX_EXPORT int psx_cpu_step_boundary_enabled(int force);
PSX_EXPORT void psx_cpu_step_boundary_fn(CPUState* ctx, uint32_t pc);
PSX_EXPORT void input_instruction_histogram_sample(uint32_t pc);
PSX_EXPORT void psx_cycles_watchdog_fire(void);
PSX_EXPORT void psx_cycles_pc_sample_fire(void);

/* Device-service count while the cycle diagnostic is on. */
PSX_EXPORT void psx_plp_cycle_diag_set(int on);
PSX_EXPORT uint64_t psx_plp_svc_calls(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Cycles through the guest cycle scale (the Q16 reciprocal g_psx_gcs_recip_q16): the whole
 * cycles to charge, the remainder carried in g_psx_gcs_frac. */
inline uint64_t guest_cycle_scale_apply(uint32_t cycles) {
    if (g_psx_gcs_recip_q16 == 65536u) return cycles;
    const uint64_t sum = (uint64_t)cycles * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
    g_psx_gcs_frac = (uint32_t)(sum & 0xFFFFu);
    return sum >> 16;
}
/* psx_cyc_batched_charge's common case, for callers that take it in line: n joins the open
 * batch when it has room and no mode (lockstep replay, conservative stepping, a device
 * service) needs the full charge; false, and nothing charged, otherwise. */
inline bool cyc_batch_add(uint32_t n) {
    const uint32_t batch = g_psx_cyc_batch, sum = batch + n;
    if (batch == 0 || sum < n || sum >= g_psx_cyc_batch_limit ||
        (g_ls_replay_active | g_event_step_conservative | (int)psx_in_device_service) != 0)
        return false;
    g_psx_cyc_batch = sum;
    return true;
}
/* Whether psx_cyc_batch_flush would apply anything: callers on hot paths skip the call. */
inline bool cyc_batch_pending() {
    return (g_psx_cyc_local_acc && *g_psx_cyc_local_acc) || g_psx_cyc_batch || g_psx_cyc_batch_limit;
}
} // namespace psx
#endif

#endif
