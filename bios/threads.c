/* Thread control blocks: OpenThread, CloseThread, ChangeThread. */
#include "kernel.h"

/* The size word counts bytes, so the division gives the number of blocks. */
static Tcb* tcb_table(uint32_t* count) {
    *count = KWORD(K_TCB_TABLE_SIZE) / TCB_SIZE;
    return (Tcb*)(uintptr_t)KWORD(K_TCB_TABLE);
}

uint32_t k_open_thread(uint32_t pc, uint32_t sp, uint32_t gp) {
    uint32_t n;
    Tcb* t = tcb_table(&n);
    for (uint32_t i = 0; t && i < n; ++i) {
        /* Takes the first free block, so a closed thread's handle can come back for a new one. */
        if (t[i].status != TCB_FREE) continue;
        for (int r = 0; r < 32; ++r) t[i].reg[r] = 0;
        t[i].status = TCB_USED;
        t[i].pc = pc;
        t[i].reg[28] = gp;
        t[i].reg[29] = sp;
        t[i].reg[30] = sp;
        t[i].hi = t[i].lo = 0;
        t[i].sr = 0x404u; /* interrupts on once resumed */
        t[i].cause = 0;
        /* Block 2 gives 0xFF000002; the other calls keep the low 16 bits as the index. */
        return 0xFF000000u | i;
    }
    return 0xFFFFFFFFu;
}

/* Answers 1 even for a handle outside the table, which changes nothing. */
uint32_t k_close_thread(uint32_t handle) {
    uint32_t n;
    Tcb* t = tcb_table(&n);
    uint32_t i = handle & 0xFFFFu;
    if (t && i < n) t[i].status = TCB_FREE;
    return 1;
}

uint32_t k_change_thread(uint32_t handle) {
    uint32_t n;
    Tcb* t = tcb_table(&n);
    uint32_t i = handle & 0xFFFFu;
    /* Checked before the switch, so a free block is never resumed. */
    if (!t || i >= n || t[i].status != TCB_USED) return 0;
    k_change_thread_syscall((uint32_t)(uintptr_t)&t[i]);
    return 1;
}
