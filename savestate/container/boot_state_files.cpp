// Containers read from files, and the one-shot capture of the state at game start.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "machine/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/container/boot_state_format.h"

namespace {

using psx::boot_state::kHeaderBytes;
using psx::boot_state::kMaxBytes;

struct Loaded {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The whole file, when it can be opened and its size is that of a container; `loud`
// prints why it cannot.
bool read_whole(const char* path, Loaded& out, bool loud) {
    std::unique_ptr<FILE, FileCloser> f(path ? std::fopen(path, "rb") : nullptr);
    if (!f) {
        if (loud) std::printf("boot_state: reject \u2014 missing %s\n", path ? path : "(null)");
        return false;
    }
    // Stays -1 when the seek fails, so the lower bound below turns that into a rejection too.
    long size = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) size = std::ftell(f.get());
    // The lower bound comes first, so a negative size never reaches the unsigned cast. The last
    // test also rewinds the file, which the read below depends on.
    if (size < (long)kHeaderBytes || (unsigned long)size > kMaxBytes || std::fseek(f.get(), 0, SEEK_SET) != 0) {
        if (loud) std::printf("boot_state: reject \u2014 bad size %ld for %s\n", size, path);
        return false;
    }
    // Null instead of an exception: the callers are extern "C" functions that report failure as 0.
    out.bytes.reset(new (std::nothrow) uint8_t[(size_t)size]);
    if (!out.bytes) return false;
    out.size = (size_t)size;
    // A short read fails although out is already filled in, so callers use out only after true.
    return std::fread(out.bytes.get(), 1, out.size, f.get()) == out.size;
}

struct GameStartCapture {
    char path[512] = {};
    uint32_t bios_checksum = 0;
    uint32_t entry_token = 0;
};
// An empty path means nothing is armed.
GameStartCapture s_capture;

} // namespace

extern "C" {

int boot_state_load_checked(const char* path, uint32_t bios, uint32_t entry, CPUState* cpu,
                            BootStateResumeAccept accept) {
    Loaded file;
    if (!read_whole(path, file, true)) return 0;
    // The buffer belongs to this frame and is freed on return, after the load has finished with
    // it. The final 1 has mods told of the load.
    return boot_state_load_buffer_impl(file.bytes.get(), file.size, bios, entry, cpu, accept, 1);
}

int boot_state_load(const char* path, uint32_t bios, uint32_t entry, CPUState* cpu) {
    return boot_state_load_checked(path, bios, entry, cpu, nullptr);
}

int boot_state_peek_cpu_pc(const char* path, uint32_t* out_pc) {
    Loaded file;
    return read_whole(path, file, false) && boot_state_peek_cpu_pc_buffer(file.bytes.get(), file.size, out_pc);
}

void boot_state_set_capture(const char* path, uint32_t bios_checksum, uint32_t entry_token) {
    // Clearing first means a null path disarms whatever an earlier call had set.
    s_capture = {};
    if (path) std::snprintf(s_capture.path, sizeof s_capture.path, "%s", path);
    s_capture.bios_checksum = bios_checksum;
    s_capture.entry_token = entry_token;
}

void boot_state_trigger_capture(CPUState* cpu) {
    if (!s_capture.path[0]) return;
    // Copied before the clear, because the save still needs the path and both words that the clear
    // wipes.
    const GameStartCapture armed = s_capture;
    s_capture = {}; // one shot, whatever the save's result
    boot_state_save(cpu, armed.bios_checksum, armed.entry_token, armed.path);
}

} // extern "C"
