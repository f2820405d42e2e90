// Responses and the interrupt path: the flag register, when a set flag reaches the
// interrupt controller, and the error responses.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_timing.h"
#include "machine/seams/debug.h"
#include "machine/interrupts/interrupt_controller.h"

namespace psx::cdrom {
namespace {

// How long a held interrupt waits at most while the guest runs its exception handler.
constexpr uint64_t kExceptionWait = 564480;

// The error bit goes only into the reply byte, and a code of 0 leaves the status as the sole byte.
// Bytes already in the response FIFO stay in front of these.
void error_response(uint8_t code) {
    push_response(g_drive.status | kStatError);
    if (code) push_response(code);
    set_interrupt(kError);
}

} // namespace

void clear_response() {
    g_drive.response.len = 0;
    g_drive.response.pos = 0;
}

void push_response(uint8_t byte) {
    ResponseFifo& r = g_drive.response;
    // A seventeenth byte is dropped silently, so len never passes the array.
    if (r.len < kFifoBytes) r.bytes[r.len++] = byte;
}

void set_interrupt(uint8_t irq) {
    Drive& d = g_drive;
    d.flag = irq;
    d.irq.presented = false;
    ++d.irq.set_count;
    if (d.models.clock) d.ref.ack_hold = 0;
    // INT1, and every interrupt under the reference clock, may go out at once; the others wait
    // kFirstResponseDelay.
    d.irq.cycle = irq == kDataReady || d.models.clock ? now() : now() + kFirstResponseDelay;
    trace('I', irq, 0);
    psx::machine_debug_seams.event_ring_record_aux(10, 19, irq);
}

void present_interrupt() {
    if (!interrupt_to_present()) return;
    Drive& d = g_drive;
    const uint64_t t = now();
    // While the probe answers nonzero the interrupt stays held, but at most 564480 cycles past
    // irq.cycle; after that it goes out regardless, so a guest that stays in its handler cannot
    // block the drive for good.
    if (d.flag && d.exception_probe && d.exception_probe() && t < d.irq.cycle + kExceptionWait) return;
    psx_irq_raise(kIrqLine, d.flag);
    d.irq.presented = true;
    // The counts differ exactly while the newest flag has not gone out. A flag replaced before
    // that still counts as set, so presented_count can jump by more than one.
    d.irq.presented_count = d.irq.set_count;
    psx::machine_debug_seams.event_ring_record(3, 2);
    trace('F', d.flag, 0);
    if (d.flag == kDataReady) timing_mark_exposed(t);
}

void error_invalid_command() { error_response(0); }
void error_not_ready() { error_response(0x80); }
void error_wrong_parameter() { error_response(0x10); }
void error_already_spinning() { error_response(0x20); }
void error_audio_disc() { error_response(0x40); }

} // namespace psx::cdrom

extern "C" void cdrom_set_exception_probe(CdromExceptionProbe probe) { psx::cdrom::g_drive.exception_probe = probe; }
