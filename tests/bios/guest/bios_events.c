/* Root-counter events, a handler-mode event and a second thread through OpenBIOS. */
#include "bios_calls.h"
#include "guest_abi.h"

#define RCNT2 0xF2000002u
#define EV_MARK_READY 0x2000u
#define EV_CALL_HANDLER 0x1000u
#define MAIN_THREAD 0xFF000000u

static uint32_t s_thread_stack[256];
static volatile uint32_t s_handler_calls;

static void on_event(void) { ++s_handler_calls; }

static uint32_t current_sp(void) {
    uint32_t sp;
    __asm__ volatile("move %0, $sp" : "=r"(sp));
    return sp;
}

static uint32_t current_gp(void) {
    uint32_t gp;
    __asm__ volatile("move %0, $gp" : "=r"(gp));
    return gp;
}

static void thread_body(void) {
    uint32_t sp = current_sp();
    guest_out(10, 0x7EAD);
    guest_out(11, sp > (uint32_t)&s_thread_stack[0] && sp <= (uint32_t)&s_thread_stack[256]);
    bios_change_thread(MAIN_THREAD);
    /* Only the scheduler model comes back here, once the main thread has ended. */
    __asm__ volatile("jr $zero\n\tnop");
}

uint32_t guest_main(void) {
    uint32_t fired = 0, spins = 0;
    /* Interrupts stay off until the event is enabled and the counter started, so no count can
       arrive before there is an event to mark. */
    bios_enter_critical_section();
    uint32_t ev = bios_open_event(RCNT2, 2, EV_MARK_READY, 0);
    guest_out(0, ev >> 24);
    guest_out(1, bios_enable_event(ev));
    guest_out(2, bios_set_rcnt(RCNT2, 0x400, 0x1000));
    guest_out(3, bios_start_rcnt(RCNT2));
    bios_exit_critical_section();
    /* Each successful test takes the ready mark away, so three hits are three separate events. The
       spin limit ends the loop if they never come, and output 5 is then 0. */
    while (fired < 3 && spins < 1000000) {
        if (bios_test_event(ev)) ++fired;
        ++spins;
    }
    bios_stop_rcnt(RCNT2);
    guest_out(4, fired);
    guest_out(5, spins < 1000000);
    guest_out(6, bios_disable_event(ev) + bios_close_event(ev));

    uint32_t ev2 = bios_open_event(0xF0001234u, 1, EV_CALL_HANDLER, on_event);
    bios_enable_event(ev2);
    bios_deliver_event(0xF0001234u, 1);
    /* Differs from the opened event only in its second argument, 2 against 1, so on_event is not
       called and output 7 stays 1. */
    bios_deliver_event(0xF0001234u, 2);
    guest_out(7, s_handler_calls);

    /* Element 252 of 256 leaves 16 bytes of the array above the starting sp. */
    uint32_t th = bios_open_thread(thread_body, (uint32_t)&s_thread_stack[252], current_gp());
    guest_out(8, th >> 24);
    /* Returns once thread_body switches back, so outputs 10 and 11 are written before output 9. */
    guest_out(9, bios_change_thread(th));
    guest_out(12, bios_close_thread(th));
    return 0xE7E7;
}
