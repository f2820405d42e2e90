// The CD-ROM drive's state-section reader over the section code alone, for every layout
// version. A refused section must leave the drive byte-identical; an accepted one must write
// back a section that reads again and writes identically.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom_clock_tape.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "machine/clock/guest_clock.h"

// What the section touches outside its own file; the rest of the drive is not linked.
namespace psx::cdrom {
Drive g_drive;
CdClockTape g_tape; // no tape: a section carrying reference models is refused
} // namespace psx::cdrom
extern "C" {
uint64_t psx_cycle_count = 1000000;
uint64_t psx_next_service_cycle = 0;
uint64_t g_psx_cycle_fast_limit = 0;
}

namespace {

using Bytes = std::vector<uint8_t>;
using namespace psx::cdrom;

Bytes written() {
    Bytes b(cdrom_snapshot_bytes());
    cdrom_snapshot_write(b.data());
    return b;
}

// Reading with a sector in the FIFO and a data-ready record waiting.
void busy_drive() {
    g_drive = Drive{};
    g_drive.status = kStatMotor | kStatReading;
    g_drive.read.reading = true;
    g_drive.read.delay = 120000;
    g_drive.flag = kDataReady;
    g_drive.response.len = 1;
    g_drive.fifo.count = 2048;
    g_drive.fifo.pos = 100;
    for (int i = 0; i < 2048; ++i) g_drive.fifo.data[i] = (uint8_t)i;
    g_drive.ring.slots[3].count = 2048;
    g_drive.ring.write = 3;
    g_drive.data_ready.pending = true;
    g_drive.data_ready.slot = 3;
    g_drive.data_ready.delivery_cycle = psx_cycle_count + 300;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;
    busy_drive();
    const Bytes before = written();
    const Bytes exact(data, data + size);
    if (!cdrom_snapshot_read(exact.empty() ? nullptr : exact.data(), (uint32_t)exact.size())) {
        if (written() != before) std::abort();
        return 0;
    }
    const Bytes once = written();
    if (!cdrom_snapshot_read(once.data(), (uint32_t)once.size())) std::abort();
    if (written() != once) std::abort();
    return 0;
}
