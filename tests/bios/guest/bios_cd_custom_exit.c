/* Started by OpenBIOS with the file disc in the drive and a VBlank event handler counting:
 * CdReadSector with the program's interrupts on, sectors 16 and 150 in turn, first with no
 * custom exit and then with one that counts its calls and returns from the exception into
 * whatever the interrupt stopped (the kernel's drive wait, mostly). Outputs: the reads that
 * succeeded, the custom exit's calls, and the scanlines root counter 1 counted over each
 * half of the reads. */
#include "bios_calls.h"
#include "guest_abi.h"

#define VBLANK_CLASS 0xF2000003u
#define RCNT1 0xF2000001u
#define EV_CALL_HANDLER 0x1000u
#define RCNT_MD_SC 0x0001u /* counter 1 counts scanlines */
#define READS 6
#define SECTORS 0x80100000u

static volatile uint32_t s_vblanks, s_exits;
static uint32_t s_exit_stack[256];
static struct BiosJmpBuf s_exit;

static void on_vblank(void) { s_vblanks = s_vblanks + 1; }

static void on_exit(void) {
    s_exits = s_exits + 1;
    bios_return_from_exception();
}

static uint32_t reads(uint32_t* ok) {
    const uint32_t lines = bios_get_rcnt(RCNT1);
    for (uint32_t i = 0; i < READS; ++i)
        *ok += bios_cd_read_sector(1, (i & 1) ? 150 : 16, (void*)(SECTORS + 2048 * i)) == 1;
    return (bios_get_rcnt(RCNT1) - lines) & 0xFFFF;
}

uint32_t guest_main(void) {
    uint32_t ok = 0, gp;
    __asm__ volatile("move %0, $gp" : "=r"(gp));
    bios_enter_critical_section();
    uint32_t ev = bios_open_event(VBLANK_CLASS, 2, EV_CALL_HANDLER, on_vblank);
    bios_enable_event(ev);
    bios_set_rcnt(RCNT1, 0xFFFF, RCNT_MD_SC);
    bios_start_rcnt(3); /* VBlank */
    bios_exit_critical_section();
    const uint32_t plain = reads(&ok);
    s_exit.ra = (uint32_t)on_exit;
    s_exit.sp = s_exit.fp = (uint32_t)&s_exit_stack[252];
    s_exit.gp = gp;
    bios_set_custom_exit(&s_exit);
    const uint32_t with_exit = reads(&ok);
    bios_set_custom_exit(0);
    bios_enter_critical_section();
    bios_stop_rcnt(3);
    guest_out(0, ok);
    guest_out(1, s_exits);
    guest_out(2, plain);
    guest_out(3, with_exit);
    return 0xCDE1;
}
