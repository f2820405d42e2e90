// The resume PC of a state without loading it: only the framing is checked.
#include <zlib.h>

#include "savestate/container/boot_state.h"
#include "savestate/container/boot_state_format.h"

using namespace psx::boot_state;

// Steps from section to section until the CPU one, which alone decides the result. If it comes
// first, its payload starts at 36 + 16 = 52 and a raw PC sits at byte 180.
extern "C" int boot_state_peek_cpu_pc_buffer(const uint8_t* data, size_t size, uint32_t* out_pc) {
    if (!data || !out_pc || size < kHeaderBytes || size > kMaxBytes) return 0;
    const uint32_t count = get32(data + 28);
    uint64_t pos = kHeaderBytes;
    for (uint32_t i = 0; i < count && i < kMaxSections; ++i) {
        // pos never passes size, so the subtraction cannot wrap.
        if (size - pos < kSectionHeaderBytes) return 0;
        const uint32_t id = get32(data + pos), encoding = get32(data + pos + 4);
        const uint64_t stored = get64(data + pos + 8);
        pos += kSectionHeaderBytes;
        if (stored > kMaxBytes || stored > size - pos) return 0;
        const uint8_t* payload = data + pos;
        pos += stored;
        if (id != kCpu) continue;
        if (encoding == kRaw && stored == kCpuBytes) {
            *out_pc = get32(payload + 128);
            return 1;
        }
        // A compressed payload is a 4-byte unpacked length followed by the zlib stream. Both that
        // length and the inflated size must equal kCpuBytes, so the fixed buffer suffices.
        if (encoding == kZlib && stored >= 4 && get32(payload) == kCpuBytes) {
            uint8_t cpu[kCpuBytes];
            uLongf got = sizeof cpu;
            if (uncompress(cpu, &got, payload + 4, (uLong)(stored - 4)) == Z_OK && got == kCpuBytes) {
                *out_pc = get32(cpu + 128);
                return 1;
            }
        }
        return 0;
    }
    return 0;
}
