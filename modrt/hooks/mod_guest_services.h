/* Services plugins use to act on the console: running guest functions (also outside the
 * guest's clock), writing RAM as a CD-ROM DMA or the host would, uploading into sound RAM
 * and into VRAM. Inside a host-output scope each refuses with 0 and changes nothing. */
#ifndef VDZ_MODRT_MOD_GUEST_SERVICES_H
#define VDZ_MODRT_MOD_GUEST_SERVICES_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Runs the guest function with a0..a3 and ra set; returns its v0. The caller's registers,
 * pc, hi and lo are put back. */
PSX_EXPORT uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t address, uint32_t return_address, uint32_t a0,
                                       uint32_t a1, uint32_t a2, uint32_t a3);
/* The same outside the guest clock, up to budget cycles (0: no limit): *charged is 1 when
 * the call overran and its cycles stayed on the clock; *counted the cycles it spent. */
PSX_EXPORT uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t address, uint32_t return_address,
                                                         uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                                         uint64_t budget, int* charged, uint64_t* counted);
PSX_EXPORT uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t address, uint32_t return_address,
                                                 uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint64_t budget,
                                                 int* charged);
PSX_EXPORT int psx_mod_dma_write_ram(uint32_t address, const void* data, uint32_t length, int32_t tag);
/* 1 when the whole range lies in RAM and was written. */
PSX_EXPORT int psx_mod_host_write_ram(uint32_t address, const void* data, uint32_t length);
/* Copies guest RAM into sound RAM through the SPU's transfer port; stop ends DMA-write mode. */
PSX_EXPORT int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t count, int stop);
/* LoadImage: a 16-bit rectangle from guest RAM into VRAM through GP0. */
PSX_EXPORT int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                       uint32_t guest_address);

PSX_END_DECLS

#endif
