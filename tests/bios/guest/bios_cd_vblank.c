/* Started by OpenBIOS with the file disc in the drive and a VBlank event handler counting:
 * CdReadSector with the program's interrupts on, of sector 16 and sector 150 in turn, so
 * that every read waits frames for its seek. Outputs: the reads that succeeded, the
 * handler's calls over the reads, and the scanlines root counter 1 counted meanwhile;
 * each read's sector lands at its own place. */
#include "bios_calls.h"
#include "guest_abi.h"

#define VBLANK_CLASS 0xF2000003u
#define RCNT1 0xF2000001u
#define EV_CALL_HANDLER 0x1000u
#define RCNT_MD_SC 0x0001u /* counter 1 counts scanlines */
#define READS 12
#define SECTORS 0x80100000u

static volatile uint32_t s_vblanks;

static void on_vblank(void) { s_vblanks = s_vblanks + 1; }

uint32_t guest_main(void) {
    uint32_t ok = 0, lines, calls;
    bios_enter_critical_section();
    uint32_t ev = bios_open_event(VBLANK_CLASS, 2, EV_CALL_HANDLER, on_vblank);
    bios_enable_event(ev);
    bios_set_rcnt(RCNT1, 0xFFFF, RCNT_MD_SC);
    bios_start_rcnt(3); /* VBlank */
    bios_exit_critical_section();
    lines = bios_get_rcnt(RCNT1);
    calls = s_vblanks;
    for (uint32_t i = 0; i < READS; ++i)
        ok += bios_cd_read_sector(1, (i & 1) ? 150 : 16, (void*)(SECTORS + 2048 * i)) == 1;
    lines = (bios_get_rcnt(RCNT1) - lines) & 0xFFFF;
    calls = s_vblanks - calls;
    bios_enter_critical_section();
    bios_stop_rcnt(3);
    guest_out(0, ok);
    guest_out(1, calls);
    guest_out(2, lines);
    return 0xCDB1;
}
