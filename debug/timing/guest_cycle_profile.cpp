/*
 * Keeps the newest guest cycle samples in a fixed ring and hands them out singly or as CSV.
 * Installing reads the switch and gives the hook and the period to the device service; each hook
 * call then fills the slot that s_total points at and advances the count. Readers work out from
 * s_total alone which sequences are held, which is the oldest and where each one lies. Ring and
 * count are plain variables, so sampling and reading have to stay on one thread.
 */
#include "debug/timing/guest_cycle_profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "config/file_replace.h"
#include "debug/server/debug_server.h"
#include "debug/server/debug_switches.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

namespace psx::debug {
namespace {

// 20 MiB, in pages nobody touches until the samples reach them.
PsxGuestCycleSample s_samples[GUEST_CYCLE_PROFILE_CAPACITY];
// Written on the emulator thread inside the device service; the debug server reads there too.
uint64_t s_total = 0;
// The period last installed, kept so that the getter answers without reading the switch again.
uint32_t s_period = 0;
std::atomic<bool> s_bad_period_told{false};

// The first test also keeps the subtraction from wrapping. With s_total at 524,290, sequences 2 to
// 524,289 are held: 524,290 - 2 is exactly the capacity, while sequence 1 has been overwritten.
bool held(uint64_t seq) { return seq < s_total && s_total - seq <= GUEST_CYCLE_PROFILE_CAPACITY; }

} // namespace

void guest_cycle_profile_sample(uint64_t now, uint32_t periods) {
    PsxGuestCycleSample& s = s_samples[s_total % GUEST_CYCLE_PROFILE_CAPACITY];
    const CPUState* cpu = bound_cpu();
    s.cycle = now;
    s.frame = static_cast<uint32_t>(s_frame_count);
    s.block = g_psx_last_block;
    s.fn = g_psx_last_fn_entry;
    // Register 31 is the MIPS link register; 0 stands in when no CPU is bound.
    s.ra = cpu ? cpu->gpr[31] : 0;
    s.native = overlay_loader_native_inprogress();
    s.disp = g_debug_current_func_addr;
    s.weight = periods;
    s.phase = static_cast<uint8_t>(psx_exec_phase());
    s.flags = psx_get_in_exception() ? 1 : 0;
    // Advanced last, so a sequence counts as held only once its slot is filled.
    ++s_total;
}

void guest_cycle_profile_clear() {
    psx_cycle_sample_hook = nullptr;
    psx_cycle_sample_period = 0;
    s_period = 0;
    // The old samples stay in memory, but with the count at 0 none of them is held.
    s_total = 0;
    s_bad_period_told = false;
}

} // namespace psx::debug

extern "C" {

uint32_t guest_cycle_profile_install(void) {
    using namespace psx::debug;
    const psx::switches::GuestCyclePeriod period = psx::switches::kGuestCycleProfilePeriod.get();
    // The flag is touched only for a malformed value, so the message appears once however often
    // this runs.
    if (!period.number && !s_bad_period_told.exchange(true))
        std::fprintf(stderr, "vavadadiz: PSX_GCP_PERIOD='%s' is not a number; guest cycle profile off\n",
                     period.text.c_str());
    s_period = period.period;
    psx_cycle_sample_hook = guest_cycle_profile_sample;
    psx_cycle_sample_period = s_period;
    return s_period;
}

uint32_t guest_cycle_profile_period(void) { return psx::debug::s_period; }
uint64_t guest_cycle_profile_total(void) { return psx::debug::s_total; }
uint64_t guest_cycle_profile_capacity(void) { return GUEST_CYCLE_PROFILE_CAPACITY; }

uint64_t guest_cycle_profile_oldest(void) {
    // With 524,290 samples taken the oldest is 2; until the ring has filled it is 0.
    const uint64_t total = psx::debug::s_total;
    return total > GUEST_CYCLE_PROFILE_CAPACITY ? total - GUEST_CYCLE_PROFILE_CAPACITY : 0;
}

int guest_cycle_profile_get(uint64_t seq, PsxGuestCycleSample* out) {
    if (!out || !psx::debug::held(seq)) return 0;
    *out = psx::debug::s_samples[seq % GUEST_CYCLE_PROFILE_CAPACITY];
    return 1;
}

int guest_cycle_profile_write_csv(const char* path, uint32_t lowest_frame, uint32_t highest_frame, uint64_t* rows,
                                  uint64_t* weight_sum) {
    // Zeroed up front and set again only after publishing, so a failed call reports no rows.
    if (rows) *rows = 0;
    if (weight_sum) *weight_sum = 0;
    if (!path || !*path) return 0;
    // The rows go to a fresh temporary beside the file and take its name at the end, as the
    // other dumps do: a link planted at the name is replaced, never followed.
    std::string temporary = std::string(path) + ".XXXXXX";
    // mkstemp writes the chosen name back into the string, which the later remove and publish rely
    // on.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return 0;
    ::fchmod(fd, 0644);
    std::FILE* f = ::fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it.
    if (!f) {
        ::close(fd);
        std::remove(temporary.c_str());
        return 0;
    }
    bool ok = std::fputs("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", f) >= 0;
    uint64_t lines = 0, weights = 0;
    const uint64_t total = guest_cycle_profile_total();
    for (uint64_t seq = guest_cycle_profile_oldest(); ok && seq < total; ++seq) {
        const PsxGuestCycleSample& s = psx::debug::s_samples[seq % GUEST_CYCLE_PROFILE_CAPACITY];
        if (s.frame < lowest_frame || s.frame > highest_frame) continue;
        ok = std::fprintf(f, "%llu,%llu,%u,%u,%u,%u,%08X,%08X,%08X,%08X,%08X\n", static_cast<unsigned long long>(seq),
                          static_cast<unsigned long long>(s.cycle), s.frame, s.weight, s.phase, s.flags, s.block, s.fn,
                          s.ra, s.native, s.disp) > 0;
        ++lines;
        weights += s.weight;
    }
    // fclose stands first so that it runs even after a failed write; it also flushes, so a full
    // disk may show only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        // A file cut short would read as a profile with fewer samples.
        std::remove(temporary.c_str());
        return 0;
    }
    if (!VAVAdadizV4::publish_temporary_file(temporary, path)) return 0;
    if (rows) *rows = lines;
    if (weight_sum) *weight_sum = weights;
    return 1;
}

} // extern "C"
