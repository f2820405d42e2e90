/* Event control blocks: the B0 event functions. */
#include "kernel.h"

static Evcb* evcb_table(uint32_t* count) {
    uint32_t size = KWORD(K_EVCB_TABLE_SIZE);
    *count = size / EVCB_SIZE;
    return (Evcb*)(uintptr_t)KWORD(K_EVCB_TABLE);
}

/* Only the low 16 bits of a handle select an entry, so 0xF1000003 means entry 3. The result is 0
   when the index is past the table or no table is set up, and callers test for that. */
static Evcb* evcb_of(uint32_t handle) {
    uint32_t n;
    Evcb* t = evcb_table(&n);
    uint32_t i = handle & 0xFFFFu;
    return (t && i < n) ? &t[i] : 0;
}

uint32_t k_open_event(uint32_t cls, uint32_t spec, uint32_t mode, uint32_t handler) {
    uint32_t n;
    Evcb* t = evcb_table(&n);
    for (uint32_t i = 0; t && i < n; ++i) {
        if (t[i].status != EV_FREE) continue;
        t[i].cls = cls;
        t[i].spec = spec;
        t[i].mode = mode;
        t[i].handler = handler;
        /* The status goes last: until then the slot still reads as free and delivery passes over
           it. The event starts disabled and receives nothing before k_enable_event. */
        t[i].status = EV_DISABLED;
        return 0xF1000000u | i;
    }
    return 0xFFFFFFFFu;
}

uint32_t k_close_event(uint32_t handle) {
    Evcb* e = evcb_of(handle);
    if (e) e->status = EV_FREE;
    return 1;
}

uint32_t k_test_event(uint32_t handle) {
    Evcb* e = evcb_of(handle);
    if (e && e->status == EV_READY) {
        /* Testing consumes the delivery: the event goes back to enabled and can be delivered
           again. */
        e->status = EV_ENABLED;
        return 1;
    }
    return 0;
}

/* Waits with interrupts as they are; a disabled or free event cannot become ready. */
uint32_t k_wait_event(uint32_t handle) {
    Evcb* e = evcb_of(handle);
    if (!e) return 0;
    for (;;) {
        uint32_t st = e->status;
        if (st == EV_READY) {
            e->status = EV_ENABLED;
            return 1;
        }
        if (st != EV_ENABLED) return 0;
    }
}

uint32_t k_enable_event(uint32_t handle) {
    Evcb* e = evcb_of(handle);
    /* A closed slot stays closed when an old handle is enabled. Enabling an event that is already
       ready drops its pending delivery. */
    if (e && e->status != EV_FREE) e->status = EV_ENABLED;
    return 1;
}

uint32_t k_disable_event(uint32_t handle) {
    Evcb* e = evcb_of(handle);
    if (e && e->status != EV_FREE) e->status = EV_DISABLED;
    return 1;
}

uint32_t k_deliver_event(uint32_t cls, uint32_t spec) {
    uint32_t n;
    Evcb* t = evcb_table(&n);
    for (uint32_t i = 0; t && i < n; ++i) {
        Evcb* e = &t[i];
        /* An event that is already ready is skipped, so several deliveries before a test count as
           one. Call-mode events stay enabled, so their handler runs at each delivery. */
        if (e->status != EV_ENABLED || e->cls != cls || e->spec != spec) continue;
        if (e->mode == EV_MODE_CALL) {
            if (e->handler) k_call_event_handler(e->handler);
        } else if (e->mode == EV_MODE_READY) {
            e->status = EV_READY;
        }
    }
    return 0;
}

uint32_t k_undeliver_event(uint32_t cls, uint32_t spec) {
    uint32_t n;
    Evcb* t = evcb_table(&n);
    for (uint32_t i = 0; t && i < n; ++i)
        if (t[i].status == EV_READY && t[i].cls == cls && t[i].spec == spec && t[i].mode == EV_MODE_READY)
            t[i].status = EV_ENABLED;
    return 0;
}
