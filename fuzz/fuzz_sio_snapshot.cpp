// The serial port's state-section readers, full and replay. The first input byte picks the
// models the layout depends on; the rest is the section. A refused section must leave the
// port byte-identical, and an accepted one must write back a section that reads again and
// writes identically.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/sio/sio.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/sio/sio_state.h"
#include "machine/clock/guest_clock.h"

// What the reader touches outside its own file; the rest of the port is not linked.
namespace psx::sio {
SioState g_sio;
}
extern "C" {
int32_t g_sio_timing_active = 0;
uint64_t psx_next_service_cycle = 0;
uint64_t g_psx_cycle_fast_limit = 0;
}

namespace {

using psx::sio::g_sio;
using Bytes = std::vector<uint8_t>;

struct Family {
    uint32_t (*bytes)();
    int (*write)(uint8_t*);
    int (*read)(const uint8_t*, uint32_t);
};

const Family kFamilies[] = {
    {sio_snapshot_bytes, sio_snapshot_write, sio_snapshot_read},
    {sio_replay_snapshot_bytes, sio_replay_snapshot_write, sio_replay_snapshot_read},
};

Bytes written(const Family& f) {
    Bytes b(f.bytes());
    if (!f.write(b.data())) std::abort();
    return b;
}

// A port in the middle of a card write, so a refused read has something to disturb.
void busy_port(uint8_t pick) {
    g_sio = psx::sio::SioState{};
    g_sio.models.card = pick & 1;
    g_sio.models.pad_ack = (pick >> 1) % 3;
    g_sio.models.mode = (pick >> 3) & 1;
    g_sio.device = psx::sio::kDeviceCard;
    g_sio.card.state = 14;
    g_sio.card.command = 'W';
    g_sio.card.count = 40;
    for (int i = 0; i < 128; ++i) g_sio.card.buffer[i] = (uint8_t)i;
    g_sio.tx_pending = 1;
    g_sio.tx_cycles_left = 500;
    g_sio_timing_active = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const uint8_t pick = data[0];
    const Family& f = kFamilies[(pick >> 4) & 1];
    const Bytes section(data + 1, data + size);
    const uint32_t len = (uint32_t)section.size();
    busy_port(pick);
    const Bytes before = written(f);
    // Exact-size copies so the sanitizer sees any read past the stated length.
    std::vector<uint8_t> exact(section);
    if (!f.read(exact.empty() ? nullptr : exact.data(), len)) {
        if (written(f) != before) std::abort();
        return 0;
    }
    const Bytes once = written(f);
    if (!f.read(once.data(), (uint32_t)once.size())) std::abort();
    if (written(f) != once) std::abort();
    return 0;
}
