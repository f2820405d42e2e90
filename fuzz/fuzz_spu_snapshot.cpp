// The SPU's state-section reader over the section code (and the private voices' reset it
// calls) alone. The first input byte picks the voice model and whether private voices play;
// the rest is the section. A refused section must leave the SPU byte-identical; an accepted
// one must write back a section that reads again and writes identically.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_snapshot.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/frame_clock.h"

// What the section touches outside its own files; the rest of the SPU is not linked.
namespace psx::spu {
State g_spu;
void event_log(uint8_t, int, uint32_t) {}
} // namespace psx::spu
extern "C" {
uint64_t psx_cycle_count = 9000000;
uint64_t spu_sample_last_cycle = 0;
uint64_t spu_sample_cycle_carry = 0;
void spu_catch_up(void) {}
uint32_t crc32_update(uint32_t crc, const void*, size_t) { return crc; }
}

namespace {

using Bytes = std::vector<uint8_t>;
using namespace psx::spu;

Bytes written() {
    Bytes b(spu_snapshot_bytes());
    spu_snapshot_write(b.data());
    return b;
}

// Voices mid-block, reverb running and (when picked) a private voice.
void busy_spu(uint8_t pick) {
    State& s = g_spu;
    std::memset(s.regs, 0, sizeof s.regs);
    for (auto& v : s.voice) v = {};
    s.source_model = pick & 1;
    s.private_in_use = (pick >> 1) & 1;
    for (int v = 0; v < kVoiceRecords; v += 5) {
        s.voice[v].active = 1;
        s.voice[v].sample_idx = 7 + v % 20;
        s.voice[v].counter = 0x345;
        s.voice[v].env = 0x2000;
    }
    s.capture_pos = 0x124;
    s.reverb_cur = 0x70010;
    s.rs_pos = 9;
    s.origin = psx_cycle_count - 300;
    spu_sample_last_cycle = psx_cycle_count - 100;
    spu_sample_cycle_carry = 5;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    busy_spu(data[0]);
    const Bytes before = written();
    const Bytes exact(data + 1, data + size);
    if (!spu_snapshot_read(exact.empty() ? nullptr : exact.data(), (uint32_t)exact.size())) {
        if (written() != before) std::abort();
        return 0;
    }
    const Bytes once = written();
    if (!spu_snapshot_read(once.data(), (uint32_t)once.size())) std::abort();
    if (written() != once) std::abort();
    return 0;
}
