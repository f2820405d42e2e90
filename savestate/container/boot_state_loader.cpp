// Loading a container: the header check, the section walk and every section's content
// check run before the first byte is applied; then the sections go in in a fixed order.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_wire.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_source_model.h"
#include "machine/gte/gte_precision.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/devices.h"
#include "savestate/container/boot_state.h"
#include "savestate/container/boot_state_run.h"
#include "savestate/container/boot_state_walk.h"
#include "savestate/slots/savestate_services.h"
#include "savestate/seams/mods.h"
#include "savestate/container/vram_mirror.h"

namespace psx::boot_state {

namespace {

using Clock = std::chrono::steady_clock;
double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Shared by every refusal after the header check, which prints its own message.
constexpr const char* kGenericReject =
    "boot_state: reject - incomplete, duplicate, malformed or unallocatable state (preflight or resume acceptance "
    "failed)\n";

// Runs on sections the walk has already accepted, and only on those present. An id without a case
// passes here, so a new section whose bytes can be wrong needs its own case.
bool content_ok(uint32_t id, const Section& s, const WalkedState& st) {
    const uint8_t* d = s.data;
    const uint32_t n = (uint32_t)s.size;
    switch (id) {
    case kCpu: return psx_cpu_section_validate(d, n) != 0;
    case kGpu: return gpu_snapshot_validate(d, n) != 0;
    case kSpu: return spu_snapshot_validate(d, n) != 0;
    case kCdrom: return cdrom_snapshot_validate(d, n) != 0;
    case kDma: return dma_snapshot_validate(d, n) != 0;
    case kSio: return sio_snapshot_validate(d, n) != 0;
    case kMdec: return mdec_snapshot_validate(d, n) != 0;
    case kIcache: return psx_icache_snapshot_validate(d, n) != 0;
    case kModMemory: return psx_mod_memory_snapshot_validate(d, n) != 0;
    // The four bytes must form a little-endian 0 or 1: 01 00 00 00 passes, 02 00 00 00 and 01 01
    // 00 00 do not.
    case kGameStarted: return d[0] <= 1 && d[1] == 0 && d[2] == 0 && d[3] == 0;
    case kSpuCdAudio: return spu_cd_snapshot_validate(d, n) != 0;
    case kModRecords: return psx::savestate_mods_seams.psx_mod_snapshot_validate(d, n) != 0;
    case kDirtyCheckpoint: return dirty_ram_checkpoint_validate(d, n) != 0;
    case kScheduler: {
        // Checked against the RAM inside the container, since live RAM still belongs to the old
        // state at this point.
        const Section& ram = st.sections[kMainRam];
        return psx_scheduler_snapshot_validate(d, n, ram.data, (size_t)ram.size) != 0;
    }
    case kRaster: return raster_records_ok(d, s.size, st.sections[kGpuService].present);
    case kGpuService: return get32(d + 48) <= 32;
    case kInterruptTiming: return interrupts_timing_wire_validate(d, n) != 0;
    default: return true;
    }
}

struct ApplyTimes {
    double ram = 0, vram = 0, spu_ram = 0, other = 0;
};

// Values picked up while sections go in but acted on only after the loop. The zeros stand when the
// section that carries them is absent.
struct AfterLoad {
    uint32_t cycles_since_vblank = 0;
    int game_started = 0;
};

// Applies one section that has already passed content_ok. The dirty bitmap and the mod records
// have no case: the loader applies the first from a copy made beforehand and the second after the
// loop.
void apply_section(uint32_t id, const uint8_t* d, uint64_t n, CPUState* cpu, AfterLoad& after) {
    const uint32_t n32 = (uint32_t)n;
    switch (id) {
    case kCpu:
        // Invalidated only when the registers were really replaced; a refused read leaves both as
        // they were.
        if (cpu_state_wire_read(cpu, d, n)) gte_precision_timeline_invalidate();
        break;
    case kMainRam:
        // The copy runs only when the section is exactly as large as live RAM, so it can neither
        // overrun it nor fill it partly.
        if (n == memory_get_ram_bytes()) {
            std::memcpy(memory_get_ram_ptr(), d, n);
            psx_kernel_bless_note_range(0, n32);
        }
        break;
    case kScratchpad: std::memcpy(memory_get_scratchpad_ptr(), d, kScratchpadBytes); break;
    case kInterrupts:
        i_stat = get32(d);
        i_mask = get32(d + 4);
        // The third word is optional: an 8-byte section has none, and the count then starts at 0.
        after.cycles_since_vblank = n >= 12 ? get32(d + 8) : 0;
        break;
    case kRootCounters: {
        uint16_t counts[3], targets[3];
        uint32_t modes[3], lines[3], fractions[3];
        // Packed without padding: counts at 0, modes at 6, targets at 18, lines at 24 and
        // fractions at 36, ending at 48, which is kRootCounterBytes. The 16-bit arrays leave the
        // modes at an offset that is not a multiple of 4, hence the memcpy-based reads. Field
        // order must match write_root_counters.
        const uint8_t* p = d;
        for (uint16_t& v : counts) std::memcpy(&v, p, 2), p += 2;
        for (uint32_t& v : modes) v = get32(p), p += 4;
        for (uint16_t& v : targets) std::memcpy(&v, p, 2), p += 2;
        for (uint32_t& v : lines) v = get32(p), p += 4;
        for (uint32_t& v : fractions) v = get32(p), p += 4;
        timers_set_snapshot(counts, modes, targets, lines, fractions);
        break;
    }
    case kGuestCycles:
        psx_cycle_count = get64(d);
        // This section holds whole cycles only, so a fraction left from the old timeline must not
        // carry over. kCycleScale comes later in kApplyOrder, so this clear cannot undo what that
        // section restores.
        g_psx_gcs_frac = 0;
        break;
    case kGpu: gpu_snapshot_read(d, n32); break;
    case kVram: apply_vram_section(d); break;
    case kSpu: spu_snapshot_read(d, n32); break;
    case kSpuRam: std::memcpy(spu_get_ram_ptr(), d, n); break;
    case kCdrom: cdrom_snapshot_read(d, n32); break;
    case kDma: dma_snapshot_read(d, n32); break;
    case kSio: sio_snapshot_read(d, n32); break;
    case kMdec: mdec_snapshot_read(d, n32); break;
    case kIcache: psx_icache_snapshot_read(d, n); break;
    case kModMemory: psx_mod_memory_snapshot_read(d, n); break;
    case kGameStarted: after.game_started = d[0]; break;
    case kCycleScale: {
        const PsxGuestCycleScaleSave s{get32(d), get32(d + 4), get32(d + 8)};
        psx_guest_cycle_scale_restore(&s);
        break;
    }
    case kSpuCdAudio: spu_cd_snapshot_read(d, n32); break;
    case kDirtyCheckpoint: dirty_ram_checkpoint_read(d, n); break;
    case kScheduler: psx_scheduler_snapshot_read(d, n, cpu); break;
    case kMemoryControl: memory_control_snapshot_read(d, n); break;
    case kRaster:
        // Three 80-byte records: the first goes to the interrupt side, the remaining 160 bytes to
        // the source GPU, and only if the first was accepted and that GPU is running.
        if (interrupts_raster_wire_read(d, kRasterRecordBytes) && source_gpu_runtime_active())
            source_gpu_raster_wire_read(d + kRasterRecordBytes, 2 * kRasterRecordBytes);
        break;
    case kGpuService: source_gpu_service_wire_read(d, (int)n); break;
    case kTimerSource: timers_source_wire_read(d, n); break;
    case kDmaSource: dma_src_wire_read(d, n); break;
    case kInterruptTiming: interrupts_timing_wire_read(d, n); break;
    default: break;
    }
}

// Application order, independent of the order in the container and of the id values. RAM precedes
// the scheduler section, and the dirty bitmap follows RAM. kModRecords is left out because it goes
// in after the loop; any other id missing here would be checked but never applied.
constexpr uint32_t kApplyOrder[] = {kCpu,  kDirtyCheckpoint, kMainRam, kScheduler, kGameStarted, kMemoryControl,
                                    kScratchpad, kModMemory, kInterrupts, kRootCounters, kGuestCycles, kCycleScale,
                                    kGpu,  kVram, kSpu, kSpuCdAudio, kSpuRam, kCdrom, kDma, kSio, kMdec, kIcache,
                                    kDirtyBitmap, kRaster, kGpuService, kTimerSource, kDmaSource, kInterruptTiming};

} // namespace

} // namespace psx::boot_state

using namespace psx::boot_state;

extern "C" {

int cpu_state_wire_read(CPUState* ctx, const uint8_t* data, size_t size) {
    // Refused whole: a bound broken anywhere leaves the context as it was.
    if (!ctx || !psx_cpu_section_validate(data, size)) return 0;
    return psx_cpu_section_read(ctx, data, size);
}

int boot_state_check_buffer(const uint8_t* data, size_t size, uint32_t bios_checksum, uint32_t entry_token,
                            char* message, size_t message_size) {
    // The expectation is read from the live machine, so the same bytes can pass in one run and be
    // refused in another.
    return check_header(data, size, header_expectation(bios_checksum, entry_token), message, message_size) ? 1 : 0;
}

int boot_state_load_buffer_impl(const uint8_t* data, size_t size, uint32_t bios_checksum, uint32_t entry_token,
                                CPUState* cpu, BootStateResumeAccept accept, int notify_mods) {
    const auto t0 = Clock::now();
    // Refused without a message, before the data is looked at.
    if (!cpu || !psx::savestate_mods_seams.psx_mod_snapshot_ready()) return 0;
    char message[256];
    if (!boot_state_check_buffer(data, size, bios_checksum, entry_token, message, sizeof message)) {
        std::printf("boot_state: reject \u2014 %s\n", message);
        return 0;
    }
    const auto reject = [] {
        std::printf("%s", kGenericReject);
        return 0;
    };

    // Everything that can refuse the state, before anything is applied.
    const RunProfile run = run_profile();
    WalkedState st;
    if (!walk_sections(data, size, run, st)) return reject();
    // The walk has filled every slot by now, which lets the scheduler and raster checks look at
    // other sections whatever their place in the container.
    for (uint32_t id = 1; id <= kLastKnownId; ++id)
        if (st.sections[id].present && !content_ok(id, st.sections[id], st)) return reject();
    const Section& bitmap = st.sections[kDirtyBitmap];
    std::vector<uint32_t> dirty_words;
    try {
        // Takes the smaller of the stored and the live word count: a 4096-byte section holds 1024
        // words, but a run with 512 bitmap words uses the first 512. The vector is sized here
        // because running out of memory must refuse the state before anything is applied.
        dirty_words.resize(std::min<uint64_t>(bitmap.size / 4, dirty_ram_get_bitmap_word_count()));
    } catch (const std::bad_alloc&) {
        return reject();
    }
    if (!dirty_words.empty()) std::memcpy(dirty_words.data(), bitmap.data, dirty_words.size() * 4);
    const Section& mdec = st.sections[kMdec];
    // Prepared ahead of the loop because this step can fail, while the apply loop has no way to
    // refuse. No section has been applied if it does.
    if (!mdec_snapshot_prepare(mdec.data, (uint32_t)mdec.size)) return reject();

    ApplyTimes times;
    AfterLoad after;
    // From here on the machine changes section by section, and nothing in the loop stops it.
    // Absent sections leave their part of the machine as it was.
    for (uint32_t id : kApplyOrder) {
        const Section& s = st.sections[id];
        if (!s.present) continue;
        const auto a = Clock::now();
        if (id == kDirtyBitmap)
            dirty_ram_set_bitmap_words(dirty_words.data(), (uint32_t)dirty_words.size());
        else
            apply_section(id, s.data, s.size, cpu, after);
        // The conditional selects which total to add to; everything but main RAM, VRAM and SPU RAM
        // counts as other.
        const double spent = ms_between(a, Clock::now());
        (id == kMainRam ? times.ram : id == kVram ? times.vram : id == kSpuRam ? times.spu_ram : times.other) += spent;
    }

    // These steps work on the restored machine as a whole, so they wait until the last section is
    // in.
    source_gpu_runtime_rederive_returns();
    interrupts_note_state_load(run.raster ? 1 : 0);
    interrupts_set_cycles_since_vblank(after.cycles_since_vblank);
    overlay_watch_invalidate_after_ram_restore();
    // Must run before the next line overwrites the flag being tested: the table is loaded only
    // when the state takes the run from not started to started.
    if (after.game_started && !fntrace_is_game_started()) dirty_ram_pc_table_game_load();
    fntrace_restore_game_started(after.game_started);
    if (st.sections[kModRecords].present)
        psx::savestate_mods_seams.psx_mod_snapshot_read(st.sections[kModRecords].data,
                                                        (size_t)st.sections[kModRecords].size);

    // The PC can be judged only once it is restored, so a refusal here returns 0 with the loaded
    // state still in place. A caller that wants its former state back has to load it again, which
    // is what the quiet variant is for.
    if (accept && !accept(cpu->pc)) {
        std::printf("boot_state: reject restored resume pc=0x%08X\n", cpu->pc);
        return reject();
    }
    // A state loaded before the game's compiled code was registered (at start, from START
    // FROM) resumes inside it: its shards are registered now, or the PC runs interpreted.
    overlay_loader_prepare_resume(cpu->pc);
    if (notify_mods) psx::savestate_mods_seams.psx_mod_snapshot_notify_loaded(data, size);
    ++g_psx_device_gen;
    // The read figure is fixed at 0.0 because the bytes are already in memory. The total also
    // covers the header check, the walk and the content checks, so it exceeds the sum of the other
    // figures.
    std::printf("savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
                "apply_other=%.1f total=%.1f ms (file=%zu)\n",
                st.inflate_ms, times.ram, times.vram, times.spu_ram, times.other, ms_between(t0, Clock::now()), size);
    return 1;
}

int boot_state_load_buffer(const uint8_t* data, size_t size, uint32_t bios, uint32_t entry, CPUState* cpu) {
    return boot_state_load_buffer_impl(data, size, bios, entry, cpu, nullptr, 1);
}
int boot_state_load_buffer_checked(const uint8_t* data, size_t size, uint32_t bios, uint32_t entry, CPUState* cpu,
                                   BootStateResumeAccept accept) {
    return boot_state_load_buffer_impl(data, size, bios, entry, cpu, accept, 1);
}
// Only the notification is dropped; mod records in the container are still checked and applied.
int boot_state_load_buffer_quiet(const uint8_t* data, size_t size, uint32_t bios, uint32_t entry, CPUState* cpu) {
    return boot_state_load_buffer_impl(data, size, bios, entry, cpu, nullptr, 0);
}

} // extern "C"
