/* OpenBIOS kernel: the shared declarations of the kernel's C and assembly.
 * The kernel runs from RAM below 64 KB; the reset code in ROM copies it there. */
#ifndef OPENBIOS_KERNEL_H
#define OPENBIOS_KERNEL_H

/* Fixed kernel words every program and the runtime read. */
#define K_EXCEPTION_VECTOR 0x80000080u
#define K_A0_STUB 0x800000A0u
#define K_B0_STUB 0x800000B0u
#define K_C0_STUB 0x800000C0u
#define K_PCB_PTR 0x80000108u /* word: address of the process control block */
#define K_PCB_SIZE 0x8000010Cu
#define K_TCB_TABLE 0x80000110u /* word: TCB array; next word: its size in bytes */
#define K_TCB_TABLE_SIZE 0x80000114u
#define K_EVCB_TABLE 0x80000120u /* word: EvCB array; next word: its size in bytes */
#define K_EVCB_TABLE_SIZE 0x80000124u

/* Kernel heap for the thread and event tables, and the sideload slot above it. */
#define K_HEAP_START 0x8000E000u
#define K_HEAP_END 0x8000F800u
#define K_SIDELOAD_HEADER 0x8000F800u /* a PS-X EXE header placed by the host before reset */

#define TCB_SIZE 192
#define TCB_STATUS 0
#define TCB_REG(i) (8 + 4 * (i))
#define TCB_PC 136
#define TCB_HI 140
#define TCB_LO 144
#define TCB_SR 148
#define TCB_CAUSE 152
#define TCB_FREE 0x1000u
#define TCB_USED 0x4000u

#define EVCB_SIZE 28
#define EV_FREE 0u
#define EV_DISABLED 0x1000u
#define EV_ENABLED 0x2000u
#define EV_READY 0x4000u
#define EV_MODE_CALL 0x1000u
#define EV_MODE_READY 0x2000u

#define DEFAULT_TCBS 4
#define DEFAULT_EVCBS 16
#define DEFAULT_STACK 0x801FFF00u

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

#define KWORD(a) (*(volatile uint32_t*)(uintptr_t)(a))
#define IO32(a) (*(volatile uint32_t*)(uintptr_t)(a))
#define IO16(a) (*(volatile uint16_t*)(uintptr_t)(a))
#define IO8(a) (*(volatile uint8_t*)(uintptr_t)(a))

#define I_STAT 0x1F801070u
#define I_MASK 0x1F801074u

typedef struct Tcb {
    uint32_t status;
    uint32_t unused;
    uint32_t reg[32]; /* slot 0 unused */
    uint32_t pc, hi, lo, sr, cause;
    uint32_t pad[9];
} Tcb;

typedef struct Evcb {
    uint32_t cls, status, spec, mode, handler, pad[2];
} Evcb;

typedef struct Pcb {
    Tcb* current;
} Pcb;

/* The interrupt chain entry of SysEnqIntRP. */
typedef struct IntrChain {
    struct IntrChain* next;
    uint32_t (*handler)(uint32_t);
    uint32_t (*verifier)(void);
    uint32_t unused;
} IntrChain;

/* What SetCustomExitFromException keeps: the same layout as setjmp's buffer. */
typedef struct JmpBuf {
    uint32_t ra, sp, fp, s[8], gp;
} JmpBuf;

/* kernel_entry.S */
void k_exception_handler(void);
void k_return_from_exception(void);
void k_a0_dispatch(void);
void k_b0_dispatch(void);
void k_c0_dispatch(void);
void k_tty_out(int ch);
void k_change_thread_syscall(uint32_t tcb);
void k_call_event_handler(uint32_t handler);
int k_setjmp(JmpBuf* jb);
void k_longjmp(JmpBuf* jb, int value) __attribute__((noreturn));
uint32_t k_enter_critical(void);
void k_exit_critical(void);
void k_flush_cache(void* scratch);
uint32_t k_exec_call(uint32_t pc, uint32_t gp, uint32_t sp, int argc, char** argv);
void k_halt(void) __attribute__((noreturn));
extern const uint32_t k_vector_stub[4];
extern const uint32_t k_call_stubs[12];

/* Tables and their sizes. */
extern uint32_t k_a0_table[0xC0];
extern uint32_t k_b0_table[0x60];
extern uint32_t k_c0_table[0x20];

/* kprintf.c */
int k_printf(const char* fmt, ...);
int k_sprintf(char* out, const char* fmt, ...);
int k_putchar(int ch);
int k_puts(const char* s);
uint32_t k_unknown_call(uint32_t table, uint32_t number, uint32_t ra);

/* events.c */
uint32_t k_open_event(uint32_t cls, uint32_t spec, uint32_t mode, uint32_t handler);
uint32_t k_close_event(uint32_t handle);
uint32_t k_wait_event(uint32_t handle);
uint32_t k_test_event(uint32_t handle);
uint32_t k_enable_event(uint32_t handle);
uint32_t k_disable_event(uint32_t handle);
uint32_t k_deliver_event(uint32_t cls, uint32_t spec);
uint32_t k_undeliver_event(uint32_t cls, uint32_t spec);

/* threads.c */
uint32_t k_open_thread(uint32_t pc, uint32_t sp, uint32_t gp);
uint32_t k_close_thread(uint32_t handle);
uint32_t k_change_thread(uint32_t handle);

/* kernel.c */
void k_init_tables(uint32_t tcbs, uint32_t evcbs);
void* k_alloc_kernel(uint32_t size);
void k_free_kernel(void* p);
void k_exception_dispatch(void);
/* Whether the program's interrupt handlers are running, where the kernel takes no interrupt. */
int k_in_interrupt(void);
uint32_t k_sys_enq_intrp(uint32_t priority, IntrChain* entry);
uint32_t k_sys_deq_intrp(uint32_t priority, IntrChain* entry);
void k_set_default_exit(JmpBuf* jb);
void k_set_custom_exit(JmpBuf* jb);
void k_shell(void);
void k_flush(void);
void k_exit(int code);
extern uint32_t k_b0_table_size, k_c0_table_size;
void k_kernel_main(void);
void k_install_exception_handlers(void);

/* rcnt.c */
uint32_t k_set_rcnt(uint32_t spec, uint32_t target, uint32_t mode);
uint32_t k_get_rcnt(uint32_t spec);
uint32_t k_start_rcnt(uint32_t spec);
uint32_t k_stop_rcnt(uint32_t spec);
uint32_t k_reset_rcnt(uint32_t spec);
void k_rcnt_irq(void);

/* sio.c: port 0 or 1; k_sio_xfer is 0 when no answer came, or no acknowledge when asked. */
void k_sio_init(void);
void k_sio_select(int port);
void k_sio_deselect(void);
int k_sio_xfer(uint8_t out, uint8_t* in, int want_ack);

/* card.c */
uint32_t k_init_card(uint32_t pad_enable);
uint32_t k_start_card(void);
uint32_t k_stop_card(void);
uint32_t k_card_info(uint32_t port);
uint32_t k_card_write(uint32_t port, uint32_t sector, const uint8_t* src);
uint32_t k_card_read(uint32_t port, uint32_t sector, uint8_t* dst);
void k_new_card(void);
uint32_t k_bu_init(void);
/* One frame without events, for the file services: CARD_IO_OK, _ABSENT or _FAILED. */
int k_card_frame_read(int slot, uint32_t frame, uint8_t* dst);
int k_card_frame_write(int slot, uint32_t frame, const uint8_t* src);
/* The same read; *fresh tells whether the card says it was not written since inserted. */
int k_card_frame_read_fresh(int slot, uint32_t frame, uint8_t* dst, int* fresh);
uint32_t k_card_status(uint32_t port);

/* files.c */
struct CardDirEntry;
uint32_t k_open(const char* path, uint32_t mode);
uint32_t k_lseek(uint32_t fd, int32_t offset, uint32_t whence);
uint32_t k_read(uint32_t fd, void* dst, uint32_t len);
uint32_t k_write(uint32_t fd, const void* src, uint32_t len);
uint32_t k_close(uint32_t fd);
uint32_t k_get_errno(void);
uint32_t k_get_error(uint32_t fd);
struct CardDirEntry* k_first_file(const char* pattern, struct CardDirEntry* out);
struct CardDirEntry* k_next_file(struct CardDirEntry* out);
uint32_t k_format(const char* device);
uint32_t k_erase(const char* path);
uint32_t k_rename(const char* from, const char* to);
uint32_t k_cd_read_sector_call(uint32_t count, uint32_t lba, void* dst);
uint32_t k_krom2_raw_add(uint32_t code);
/* Raw card writes may change the directory under the file services' copy. */
void k_files_forget_card_dir(void);

/* pad.c */
uint32_t k_init_pad(uint8_t* b1, uint32_t n1, uint8_t* b2, uint32_t n2);
uint32_t k_start_pad(void);
uint32_t k_stop_pad(void);
void k_pad_vblank(void);

/* exec.c */
#include "exe_header.h"
uint32_t k_exec(ExeInfo* info, int argc, char** argv);
uint32_t k_load(const char* path, ExeInfo* info);
void k_load_exec(const char* path, uint32_t stack_addr, uint32_t stack_size);
int k_boot_sideloaded(void);
void k_boot_disc(void);

/* line_wait.c: a wait for a device sleeping on its I_MASK line (outside interrupt handlers).
 * k_line_sleep counts n down until the line's interrupt or 0 and gives what is left (with
 * no line armed, a pause of n passes);
 * k_line_irq, from the interrupt dispatch, is 1 when the interrupt was the line's and is
 * acknowledged; k_line_abandon gives the line back when the dispatch leaves a wait for the
 * program's custom exit, and k_line_resume, in the wait after each sleep, arms it again when
 * the exit returned into the wait. */
void k_line_arm(uint32_t line);
uint32_t k_line_sleep(uint32_t n);
void k_line_disarm(void);
int k_line_irq(void);
void k_line_abandon(void);
void k_line_resume(void);

/* cdrom.c */
/* 1 ready, 0 the drive does not answer, -1 no disc (lid open or nothing inside). */
int k_cd_init(void);
int k_cd_read_sectors(uint32_t lba, uint32_t count, void* dst);
/* Double speed, 2048-byte sectors: a program may have left the drive in another mode. */
int k_cd_set_mode(void);
/* The sector buffer of the disc boot and the file services, and its ISO9660 reader. */
extern unsigned char k_cd_sector[2048];
int k_cd_read_one(void* ctx, uint32_t lba, unsigned char* sector);

#endif
#endif
