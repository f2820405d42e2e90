/* The sound processor: 512 KiB of sound RAM, 24 voices playing ADPCM through pitch,
 * Gaussian interpolation, envelopes and volume sweeps, the reverb, the transfer port and
 * DMA channel 4, the sound-RAM interrupt (line 9), and the 44.1 kHz output ring the host
 * pulls from. Everything runs on the emulator thread, in step with guest time. */
#ifndef VDZ_DEVICES_SPU_SPU_H
#define VDZ_DEVICES_SPU_SPU_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

/* One record of the SPU event ring. */
typedef struct SpuEvent {
    uint64_t seq;
    uint32_t frame; /* host frame */
    uint8_t kind;   /* SPU_EVENT_... */
    uint8_t v;      /* voice, 255 when none */
    uint16_t pitch;
    uint32_t addr;
    uint16_t adsr_lo;
    uint16_t adsr_hi;
    uint16_t vol_l;
    uint16_t vol_r;
} SpuEvent;

enum {
    SPU_EVENT_NONE = 0,
    SPU_EVENT_KEYON = 1,
    SPU_EVENT_KEYOFF = 2,
    SPU_EVENT_END_STOP = 3,
    SPU_EVENT_END_LOOP = 4,
    SPU_EVENT_IRQ = 5,
};

typedef struct SpuDebugInfo {
    uint32_t ctrl;
    uint32_t active_mask;
    int16_t main_l; /* current main volume, halved */
    int16_t main_r;
    uint16_t cd_l;
    uint16_t cd_r;
    uint32_t key_on_count;
    uint64_t render_frames;
    uint64_t nonzero_frames;
    uint32_t last_peak;
    uint32_t peak;
    uint32_t cd_frames;
    uint64_t cd_push_frames;
    uint64_t cd_overflow_frames;
    uint64_t cd_underflow_frames;
} SpuDebugInfo;

typedef struct SpuVoiceState {
    uint32_t active;
    uint16_t vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, loop;
    uint32_t cur_addr;
    uint32_t repeat_addr;
    uint8_t flags;
    uint8_t sample_idx;
    uint16_t phase; /* low half of the pitch counter */
    uint16_t env;
    uint8_t env_phase;
    int16_t vol_cur_l;
    int16_t vol_cur_r;
} SpuVoiceState;

typedef struct SpuGlobalState {
    uint16_t ctrl;
    uint16_t main_l, main_r;
    uint32_t kon, koff;
    uint32_t pmon, non, eon;
    uint32_t endx;
    uint32_t active_mask;
    uint16_t irq_flag;
    uint16_t reverb_on;
    uint32_t irq_addr;     /* bytes */
    uint32_t reverb_mbase; /* bytes */
    uint32_t reverb_cur;
    uint32_t capture_pos;
    uint16_t noise_lfsr;
    uint16_t reserved;
    uint32_t sweep_l_mask;
    uint32_t sweep_r_mask;
    uint32_t sweep_main; /* bit 0 left, bit 1 right */
} SpuGlobalState;

typedef int (*SpuOutputGate)(void);
typedef void (*SpuPcmOverlay)(int16_t* frames, int32_t count);

/* Power-on reset: clears sound RAM, registers, voices, reverb, the event ring and the
 * output ring, and picks the voice model. Hooks stay installed. */
PSX_EXPORT void spu_init(void);

/* Guest register access, 0x1F801C00..0x1F801FFF; 16-bit values. */
PSX_EXPORT uint32_t spu_read(uint32_t addr);
PSX_EXPORT void spu_write(uint32_t addr, uint32_t value);

/* DMA channel 4: one word at the transfer address. */
PSX_EXPORT void spu_dma_write(uint32_t word);
PSX_EXPORT uint32_t spu_dma_read(void);
/* Always 1: the transfer port never stalls. */
PSX_EXPORT int spu_dma_ready(void);

/* Sound RAM; peek copies min(len, 0x80000 - addr) bytes (0 past the end or for null). */
PSX_EXPORT uint8_t* spu_get_ram(void);
PSX_EXPORT uint8_t* spu_get_ram_ptr(void);
PSX_EXPORT uint32_t spu_get_ram_bytes(void);
PSX_EXPORT uint32_t spu_ram_peek(uint32_t addr, uint8_t* out, uint32_t len);

/* Event ring: newest min(max, total, capacity) records, oldest first. */
PSX_EXPORT uint64_t spu_event_total(void);
PSX_EXPORT uint32_t spu_event_get(SpuEvent* out, uint32_t max);
PSX_EXPORT void spu_event_reset(void);

/* Debug getters: zero the record, then fill it; null does nothing. */
PSX_EXPORT void spu_debug_info(SpuDebugInfo* out);
PSX_EXPORT void spu_get_voice_state(uint32_t voice, SpuVoiceState* out);
PSX_EXPORT void spu_get_global_state(SpuGlobalState* out);

/* Renders every whole 768-cycle frame up to now. */
PSX_EXPORT void spu_catch_up(void);

/* Output ring of 16384 interleaved stereo frames; a full ring drops its oldest frame. */
PSX_EXPORT uint32_t spu_output_available(void);
PSX_EXPORT uint32_t spu_output_pop(int16_t* out, uint32_t max_frames);
PSX_EXPORT void spu_output_drop(uint32_t frames);
PSX_EXPORT void spu_output_flush(void);
PSX_EXPORT uint64_t spu_output_overflow_drops(void);

/* While the gate returns non-zero, frames are rendered but not queued. The overlay may
 * change each rendered block in place. Both survive spu_init. */
PSX_EXPORT void spu_set_output_gate(SpuOutputGate gate);
PSX_EXPORT void spu_set_pcm_overlay(SpuPcmOverlay overlay);

/* The CD-ROM drive's audio input: interleaved stereo frames at 44.1 kHz. */
PSX_EXPORT void spu_cd_audio_push(const int16_t* frames, int32_t count);
PSX_EXPORT void spu_cd_audio_reset(void);

/* The CD audio state section: uint32 count, then count frames (left, right), oldest
 * first. validate and read accept only 4 + 4 x count bytes with count <= 352800; read
 * keeps the counters. */
PSX_EXPORT uint32_t spu_cd_snapshot_bytes(void);
PSX_EXPORT void spu_cd_snapshot_write(uint8_t* out);
PSX_EXPORT int spu_cd_snapshot_validate(const uint8_t* data, uint32_t size);
PSX_EXPORT int spu_cd_snapshot_read(const uint8_t* data, uint32_t size);

/* Mod sample banks 1..31: ADPCM data a voice plays instead of sound RAM. A bank is
 * never replaced; spu_init frees them all and advances the epoch (never 0). Refused
 * calls return 0 and change nothing. */
PSX_EXPORT int spu_register_sample_bank(uint32_t bank, const void* data, uint32_t length);
/* The bank of hardware voice 0..23's next key on only (0: sound RAM). */
PSX_EXPORT int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank);
PSX_EXPORT uint32_t spu_sample_bank_epoch(void);

/* Private voices 24..47 (slots 0..23): the mod runtime's own voices, playing from a bank
 * with a block of eight voice registers (addresses in 8-byte units within the bank).
 * Mode bit 0: noise, bit 1: reverb. Always the default voice model. */
typedef struct SpuPrivateVoiceParams {
    uint16_t vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, unused, repeat;
} SpuPrivateVoiceParams;
PSX_EXPORT int spu_private_voice_play(uint32_t slot, uint32_t bank, const SpuPrivateVoiceParams* params, uint32_t mode);
PSX_EXPORT void spu_private_voice_stop(uint32_t slot_mask);
PSX_EXPORT int spu_private_voice_volume(uint32_t slot, uint16_t left, uint16_t right);
/* Bit b: private voice 24 + b is active (a stopped voice until its release ends). */
PSX_EXPORT uint32_t spu_private_voice_active(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Brings the SPU up (spu_init) and attaches it to the machine: its register window and
 * its end of DMA channel 4. */
void spu_attach();

/* Test seam: while set, the SPU's DMA port forwards to these instead of sound RAM.
 * Never set by the product. */
struct SpuDmaPortHooks {
    void (*dma_write)(uint32_t word);
    uint32_t (*dma_read)(void);
};
void spu_set_dma_port_hooks(const SpuDmaPortHooks* hooks);
} // namespace psx
#endif

#endif
