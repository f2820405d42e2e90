/* The A0, B0 and C0 function tables at their standard numbers. Entries left 0 print
 * the unknown-call line and return -1. The tables live in RAM so programs may patch them. */
#include "heap.h"
#include "kernel.h"
#include "klibc.h"

/* Table entries are 32-bit words, so a function's address has to fit in 32 bits; the step through
   uintptr_t converts the pointer at its own width first. */
#define F(fn) ((uint32_t)(uintptr_t)(fn))

/* The descriptor is ignored: the character goes to the tty whatever fd says. */
static int a0_putc(int ch, int fd) {
    (void)fd;
    return k_putchar(ch);
}

/* Answers -1 at once instead of waiting for input. */
static int a0_getchar(void) { return -1; }

static void a0_init_heap(void* start, size_t size) { k_init_heap(start, size); }

/* A fixed address, not the stack pointer of the caller. */
static uint32_t a0_get_sys_sp(void) { return DEFAULT_STACK; }

/* Polls bit 26 of the GPU status, ready for a command word. The loop is bounded, so a GPU that
   stays busy costs 100,000 reads and a 0 instead of hanging the kernel. */
static uint32_t gpu_wait_ready(void) {
    for (uint32_t i = 0; i < 100000u; ++i)
        if (IO32(0x1F801814u) & (1u << 26)) return 1;
    return 0;
}

/* The same address is GP1 when written and the status register when read, as a0_gpu_status does.
   Control commands do not go through the wait used for GP0. */
static void a0_gpu_send_gp1(uint32_t cmd) { IO32(0x1F801814u) = cmd; }

/* The word is sent even when the wait ran out; the return value is how the caller learns of it, 1
   for ready and 0 for a timeout. */
static uint32_t a0_gpu_cw(uint32_t cmd) {
    uint32_t ok = gpu_wait_ready();
    IO32(0x1F801810u) = cmd;
    return ok;
}

/* One wait comes before the whole list, not one per word, and its result is not passed on. With n
   0 nothing is written. */
static void a0_gpu_cwp(const uint32_t* words, uint32_t n) {
    gpu_wait_ready();
    for (uint32_t i = 0; i < n; ++i) IO32(0x1F801810u) = words[i];
}

static uint32_t a0_gpu_status(void) { return IO32(0x1F801814u); }

/* For calls that need no work here but whose callers get 1 as the answer. */
static uint32_t k_ok(void) { return 1; }

/* Hands out the address of the live table, not a copy, so a program that writes through it changes
   the entries themselves. */
static uint32_t b0_get_c0_table(void) { return F(k_c0_table); }
static uint32_t b0_get_b0_table(void) { return F(k_b0_table); }

/* Accepts the request and changes nothing: k_rcnt_irq acknowledges the interrupts it handles
   whatever flag was passed. */
static uint32_t c0_change_clear_rcnt(uint32_t t, uint32_t flag) {
    (void)t;
    (void)flag;
    return 0;
}

/* Needed here only for its address, entry 0x07 of the C0 table. */
void k_install_exception_handlers(void);

/* The index in brackets is the call number and places the entry, so the order of the lines does
   not matter: 0xA5 may stand beside 0x04. Numbers not listed are 0. Some functions serve two
   numbers, such as k_strchr at 0x1C and 0x1E, and patching one leaves the other as it was. */
uint32_t k_a0_table[0xC0] = {
    [0x00] = F(k_open),          [0x01] = F(k_lseek),     [0x02] = F(k_read),
    [0x03] = F(k_write),         [0x04] = F(k_close),     [0xA5] = F(k_cd_read_sector_call),
    [0x06] = F(k_exit),          [0x09] = F(a0_putc),     [0x0A] = F(k_todigit),
    [0x0C] = F(k_strtoul),       [0x0D] = F(k_strtol),    [0x0E] = F(k_abs),
    [0x0F] = F(k_labs),          [0x10] = F(k_atoi),      [0x11] = F(k_atol),
    [0x13] = F(k_setjmp),        [0x14] = F(k_longjmp),   [0x15] = F(k_strcat),
    [0x16] = F(k_strncat),       [0x17] = F(k_strcmp),    [0x18] = F(k_strncmp),
    [0x19] = F(k_strcpy),        [0x1A] = F(k_strncpy),   [0x1B] = F(k_strlen),
    [0x1C] = F(k_strchr),        [0x1D] = F(k_strrchr),   [0x1E] = F(k_strchr),
    [0x1F] = F(k_strrchr),       [0x20] = F(k_strpbrk),   [0x21] = F(k_strspn),
    [0x22] = F(k_strcspn),       [0x23] = F(k_strtok),    [0x24] = F(k_strstr),
    [0x25] = F(k_toupper),       [0x26] = F(k_tolower),   [0x27] = F(k_bcopy),
    [0x28] = F(k_bzero),         [0x29] = F(k_bcmp),      [0x2A] = F(k_memcpy),
    [0x2B] = F(k_memset),        [0x2C] = F(k_memmove),   [0x2D] = F(k_memcmp),
    [0x2E] = F(k_memchr),        [0x2F] = F(k_rand),      [0x30] = F(k_srand),
    [0x31] = F(k_qsort),         [0x33] = F(k_malloc),    [0x34] = F(k_free),
    [0x36] = F(k_bsearch),       [0x37] = F(k_calloc),    [0x38] = F(k_realloc),
    [0x39] = F(a0_init_heap),    [0x3A] = F(k_exit),      [0x3B] = F(a0_getchar),
    [0x3C] = F(k_putchar),       [0x3E] = F(k_puts),      [0x3F] = F(k_printf),
    [0x42] = F(k_load),          [0x43] = F(k_exec),      [0x44] = F(k_flush),
    [0x48] = F(a0_gpu_send_gp1), [0x49] = F(a0_gpu_cw),   [0x4A] = F(a0_gpu_cwp),
    [0x4D] = F(a0_gpu_status),   [0x51] = F(k_load_exec), [0x52] = F(a0_get_sys_sp),
    [0x55] = F(k_bu_init),       [0x70] = F(k_bu_init),
};

/* The file calls repeat those of the A0 table at other numbers: k_open is 0x00 there and 0x32
   here. Each table holds its own word, so a patch meant for both has to be made twice. */
uint32_t k_b0_table[0x60] = {
    [0x00] = F(k_alloc_kernel),
    [0x01] = F(k_free_kernel),
    [0x02] = F(k_set_rcnt),
    [0x03] = F(k_get_rcnt),
    [0x04] = F(k_start_rcnt),
    [0x05] = F(k_stop_rcnt),
    [0x06] = F(k_reset_rcnt),
    [0x07] = F(k_deliver_event),
    [0x08] = F(k_open_event),
    [0x09] = F(k_close_event),
    [0x0A] = F(k_wait_event),
    [0x0B] = F(k_test_event),
    [0x0C] = F(k_enable_event),
    [0x0D] = F(k_disable_event),
    [0x0E] = F(k_open_thread),
    [0x0F] = F(k_close_thread),
    [0x10] = F(k_change_thread),
    [0x12] = F(k_init_pad),
    [0x13] = F(k_start_pad),
    [0x14] = F(k_stop_pad),
    [0x17] = F(k_return_from_exception),
    [0x18] = F(k_set_default_exit),
    [0x19] = F(k_set_custom_exit),
    [0x20] = F(k_undeliver_event),
    [0x32] = F(k_open),
    [0x33] = F(k_lseek),
    [0x34] = F(k_read),
    [0x35] = F(k_write),
    [0x36] = F(k_close),
    [0x3D] = F(k_putchar),
    [0x3F] = F(k_puts),
    [0x41] = F(k_format),
    [0x42] = F(k_first_file),
    [0x43] = F(k_next_file),
    [0x44] = F(k_rename),
    [0x45] = F(k_erase),
    [0x4A] = F(k_init_card),
    [0x4B] = F(k_start_card),
    [0x4C] = F(k_stop_card),
    [0x4D] = F(k_card_info),
    [0x4E] = F(k_card_write),
    [0x4F] = F(k_card_read),
    [0x50] = F(k_new_card),
    [0x51] = F(k_krom2_raw_add),
    [0x54] = F(k_get_errno),
    [0x55] = F(k_get_error),
    [0x5C] = F(k_card_status),
    [0x5B] = F(k_ok), /* ChangeClearPad */
    [0x56] = F(b0_get_c0_table),
    [0x57] = F(b0_get_b0_table),
};

/* The smallest table, for the kernel's own services; a number must stay below 0x20 to have an
   entry. */
uint32_t k_c0_table[0x20] = {
    [0x02] = F(k_sys_enq_intrp),
    [0x03] = F(k_sys_deq_intrp),
    [0x07] = F(k_install_exception_handlers),
    [0x0A] = F(c0_change_clear_rcnt),
};
