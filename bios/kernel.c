/* The kernel: start-up from the reset code, the kernel tables, the exception dispatch
 * and the shell. */
#include "heap.h"
#include "kernel.h"
#include "klibc.h"

#ifdef OPENBIOS_VARIANT
/* Another image of the same kernel (another CRC-32) for tests of BIOS modules. */
#define K_VERSION_TEXT "OpenBIOS for vavadadiz, kernel 1 (variant)"
#else
#define K_VERSION_TEXT "OpenBIOS for vavadadiz, kernel 1"
#endif

static Pcb s_pcb;
static uint32_t s_kheap_next;
static IntrChain* s_chains[4];
static JmpBuf* s_custom_exit;
static uint32_t s_in_interrupt; /* the dispatch runs the program's handlers */
static unsigned char s_flush_scratch[4096] __attribute__((aligned(16)));

void* k_alloc_kernel(uint32_t size) {
    uint32_t p = s_kheap_next, n = (size + 3u) & ~3u;
    if (n > K_HEAP_END - p) return 0;
    s_kheap_next = p + n;
    return (void*)(uintptr_t)p;
}

void k_free_kernel(void* p) { (void)p; }

void k_init_tables(uint32_t tcbs, uint32_t evcbs) {
    Tcb* t;
    Evcb* e;
    s_kheap_next = K_HEAP_START;
    t = (Tcb*)k_alloc_kernel(tcbs * TCB_SIZE);
    e = (Evcb*)k_alloc_kernel(evcbs * EVCB_SIZE);
    if (!t || !e) { /* SYSTEM.CNF asked for more than the kernel holds */
        s_kheap_next = K_HEAP_START;
        tcbs = DEFAULT_TCBS;
        evcbs = DEFAULT_EVCBS;
        t = (Tcb*)k_alloc_kernel(tcbs * TCB_SIZE);
        e = (Evcb*)k_alloc_kernel(evcbs * EVCB_SIZE);
    }
    k_memset(t, 0, tcbs * TCB_SIZE);
    k_memset(e, 0, evcbs * EVCB_SIZE);
    for (uint32_t i = 0; i < tcbs; ++i) t[i].status = TCB_FREE;
    t[0].status = TCB_USED;
    s_pcb.current = &t[0];
    KWORD(K_PCB_PTR) = (uint32_t)(uintptr_t)&s_pcb;
    KWORD(K_PCB_SIZE) = sizeof s_pcb;
    KWORD(K_TCB_TABLE) = (uint32_t)(uintptr_t)t;
    KWORD(K_TCB_TABLE_SIZE) = tcbs * TCB_SIZE;
    KWORD(K_EVCB_TABLE) = (uint32_t)(uintptr_t)e;
    KWORD(K_EVCB_TABLE_SIZE) = evcbs * EVCB_SIZE;
}

void k_flush(void) { k_flush_cache(s_flush_scratch); }

uint32_t k_sys_enq_intrp(uint32_t priority, IntrChain* entry) {
    if (priority > 3 || !entry) return 0;
    entry->next = s_chains[priority];
    s_chains[priority] = entry;
    return 1;
}

uint32_t k_sys_deq_intrp(uint32_t priority, IntrChain* entry) {
    IntrChain** link;
    if (priority > 3) return 0;
    for (link = &s_chains[priority]; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            return 1;
        }
    }
    return 0;
}

void k_set_default_exit(JmpBuf* jb) {
    (void)jb;
    s_custom_exit = 0;
}

void k_set_custom_exit(JmpBuf* jb) { s_custom_exit = jb; }

int k_in_interrupt(void) { return s_in_interrupt != 0; }

static int valid_tcb(uint32_t addr) {
    uint32_t base = KWORD(K_TCB_TABLE), size = KWORD(K_TCB_TABLE_SIZE);
    return base && addr - base < size && (addr - base) % TCB_SIZE == 0 && ((Tcb*)(uintptr_t)addr)->status == TCB_USED;
}

/* Called by the exception handler with the interrupted state in the current TCB. */
void k_exception_dispatch(void) {
    Tcb* t = s_pcb.current;
    uint32_t code = (t->cause >> 2) & 31u;
    if (code == 0) {
        /* A device woke a wait of the kernel's own: no interrupt of the program's. */
        if (k_line_irq() && !(IO32(I_STAT) & IO32(I_MASK) & 0x7FFu)) return;
        s_in_interrupt = 1;
        for (int prio = 0; prio < 4; ++prio) {
            for (IntrChain* c = s_chains[prio]; c; c = c->next) {
                uint32_t r = c->verifier ? c->verifier() : 0;
                if (r && c->handler) c->handler(r);
            }
        }
        k_pad_vblank();
        k_rcnt_irq();
        s_in_interrupt = 0;
        if (s_custom_exit) {
            k_line_abandon();
            k_longjmp(s_custom_exit, 1);
        }
        return;
    }
    if (code == 8) {
        t->pc += 4;
        switch (t->reg[4]) {
            case 1: /* EnterCriticalSection: the previous interrupt enable is the result */
                t->reg[2] = (t->sr >> 2) & 1u;
                t->sr &= ~0x4u;
                break;
            case 2: /* ExitCriticalSection */ t->sr |= 0x404u; break;
            case 3: /* ChangeThread: a1 is the target TCB */
                if (valid_tcb(t->reg[5])) {
                    t->reg[2] = 1;
                    s_pcb.current = (Tcb*)(uintptr_t)t->reg[5];
                } else {
                    t->reg[2] = 0;
                }
                break;
            default: break;
        }
        return;
    }
    k_printf("openbios: unhandled exception %u at %08X (cause %08X)\n", code, t->pc, t->cause);
    k_halt();
}

void k_exit(int code) {
    k_printf("openbios: program exit %d\n", code);
    k_halt();
}

/* The shell: the runtime's boot-skip anchor. Here it only introduces itself. */
void __attribute__((noinline)) k_shell(void) {
    k_puts(K_VERSION_TEXT);
    k_puts("openbios: shell");
}

static void hardware_init(void) {
    IO32(I_MASK) = 0;
    IO32(I_STAT) = 0;
    for (uint32_t n = 0; n < 3; ++n) IO16(0x1F801104u + 0x10u * n) = 0;
    IO32(0x1F8010F0u) = 0x07654321u; /* DMA priorities, all channels off */
    IO32(0x1F8010F4u) = 0;
    IO32(0x1F801814u) = 0; /* GPU reset */
    IO16(0x1F801DAAu) = 0; /* SPU off */
}

static void install_low_stubs(void) {
    for (int i = 0; i < 4; ++i) KWORD(K_EXCEPTION_VECTOR + 4 * i) = k_vector_stub[i];
    for (int i = 0; i < 12; ++i) KWORD(K_A0_STUB + 4 * i) = k_call_stubs[i];
}

void k_install_exception_handlers(void) { install_low_stubs(); }

/* Entered from the reset code with the kernel copied, its BSS cleared and a stack. */
void k_kernel_main(void) {
    hardware_init();
    install_low_stubs();
    k_init_tables(DEFAULT_TCBS, DEFAULT_EVCBS);
    k_flush();
    __asm__ volatile("mtc0 %0, $12" ::"r"(0x400u)); /* normal vectors, IM2, interrupts off */
    k_shell();
    if (k_boot_sideloaded() == 0) k_boot_disc();
    k_puts("openbios: nothing to run; waiting");
    k_halt();
}
