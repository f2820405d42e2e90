#include "machine/core/fibers.h"

#include <ucontext.h>
#include <cstdlib>
#include <new>

struct PsxFiber {
    ucontext_t context;
    void* stack;
    uint64_t stack_size;
    PsxFiberEntry entry;
    void* arg;
};

namespace {

PsxFiber* s_running = nullptr;

// makecontext passes int arguments only, so the record travels as two halves.
void fiber_trampoline(unsigned hi, unsigned lo) {
    auto* f = reinterpret_cast<PsxFiber*>((uintptr_t)hi << 32 | (uintptr_t)lo);
    f->entry(f->arg);
    std::abort(); // a fiber's entry must switch away, never return
}

} // namespace

extern "C" {

PsxFiber* psx_fiber_convert_thread(void) {
    if (!s_running) {
        auto* f = static_cast<PsxFiber*>(std::calloc(1, sizeof(PsxFiber)));
        if (!f) return nullptr;
        s_running = f;
    }
    return s_running;
}

PsxFiber* psx_fiber_current(void) { return s_running; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclobbered"
PsxFiber* psx_fiber_create(uint64_t stack_bytes, PsxFiberEntry entry, void* arg) {
    if (stack_bytes < PSX_FIBER_MIN_STACK) stack_bytes = PSX_FIBER_MIN_STACK;
    auto* f = static_cast<PsxFiber*>(std::calloc(1, sizeof(PsxFiber)));
    if (!f) return nullptr;
    f->stack = std::malloc(stack_bytes);
    if (!f->stack) {
        std::free(f);
        return nullptr;
    }
    f->stack_size = stack_bytes;
    f->entry = entry;
    f->arg = arg;
    // getcontext returns once here: makecontext replaces the saved resume point.
    if (getcontext(&f->context) != 0) {
        std::free(f->stack);
        std::free(f);
        return nullptr;
    }
    f->context.uc_stack.ss_sp = f->stack;
    f->context.uc_stack.ss_size = stack_bytes;
    f->context.uc_link = nullptr;
    auto addr = reinterpret_cast<uintptr_t>(f);
    makecontext(&f->context, reinterpret_cast<void (*)()>(fiber_trampoline), 2, (unsigned)(addr >> 32),
                (unsigned)(addr & 0xFFFFFFFFu));
    return f;
}
#pragma GCC diagnostic pop

void psx_fiber_switch(PsxFiber* target) {
    if (!target || target == s_running) return;
    // An unconverted thread is converted first so that its context has somewhere to live.
    PsxFiber* from = s_running ? s_running : psx_fiber_convert_thread();
    if (!from || from == target) return;
    s_running = target;
    swapcontext(&from->context, &target->context);
}

void psx_fiber_destroy(PsxFiber* fiber) {
    if (!fiber) return;
    std::free(fiber->stack);
    std::free(fiber);
}

uint64_t psx_fiber_stack_size(const PsxFiber* fiber) { return fiber ? fiber->stack_size : 0; }

} // extern "C"
