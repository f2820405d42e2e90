// Writing a container: the machine brought up to the present, the header, then every
// section in the fixed order, into a file, a compressed buffer or a raw buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "config/file_replace.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/mdec/mdec.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_snapshot.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/pst_writer.h"
#include "gpu/source/source_wire.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_source_model.h"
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
#include "machine/seams/savestate.h"
#include "savestate/container/boot_state.h"
#include "savestate/container/boot_state_format.h"
#include "savestate/container/boot_state_run.h"
#include "savestate/container/boot_state_sink.h"
#include "savestate/slots/savestate_services.h"
#include "savestate/seams/mods.h"
#include "savestate/container/vram_mirror.h"

namespace psx::boot_state {

// Packs 48 bytes without padding: counts at 0, modes at 6, targets at 18, lines at 24, fractions
// at 36. The modes therefore start off a 4-byte boundary, and reordering the loops would change
// the format.
void write_root_counters(uint8_t* dst) {
    uint16_t counts[3], targets[3];
    uint32_t modes[3], lines[3], fractions[3];
    timers_get_snapshot(counts, modes, targets, lines, fractions);
    uint8_t* p = dst;
    for (uint16_t v : counts) std::memcpy(p, &v, 2), p += 2;
    for (uint32_t v : modes) put32(p, v), p += 4;
    for (uint16_t v : targets) std::memcpy(p, &v, 2), p += 2;
    for (uint32_t v : lines) put32(p, v), p += 4;
    for (uint32_t v : fractions) put32(p, v), p += 4;
}

namespace {

// Borrowed pointers: the mod bytes must live until the last section is written, because the plan
// points straight at them.
struct WriteContext {
    const CPUState* cpu;
    const uint8_t* mod_bytes;
    size_t mod_size;
};

// One section as this run writes it: from live memory as it is (`direct`), through the
// owning device's writer (`fill`, into exactly `size` bytes), or the VRAM path.
struct Planned {
    uint32_t id;
    // Fixed while planning, then used for the reservation, the section's header and the buffer
    // handed to `fill`. The device's state must not change in between.
    size_t size;
    const uint8_t* direct;
    bool (*fill)(uint8_t* dst, size_t size, const WriteContext& ctx);
};

// The sections of one state: a fixed list, so that a raw capture into a reused buffer
// (rewind, every few frames) allocates nothing.
struct Plan {
    // plan_sections adds at most 29 items, so there is room for a few more sections before this
    // has to grow.
    static constexpr size_t kCapacity = 40;
    Planned items[kCapacity];
    size_t count = 0;
    void push_back(const Planned& p) {
        // The count runs on past the capacity while the item is dropped, which is how overflowed()
        // learns of it; end() clamps so that iteration stays inside the array.
        if (count < kCapacity) items[count] = p;
        ++count;
    }
    void clear() { count = 0; }
    bool overflowed() const { return count > kCapacity; }
    size_t size() const { return count; }
    const Planned* begin() const { return items; }
    const Planned* end() const { return items + (overflowed() ? kCapacity : count); }
};

bool fill_cpu(uint8_t* dst, size_t, const WriteContext& c) {
    psx_cpu_section_write(c.cpu, dst);
    // Inside an interpreted instruction the state resumes at the checkpoint's PC.
    put32(dst + 128, dirty_ram_checkpoint_pc(c.cpu->pc));
    return true;
}
bool fill_checkpoint(uint8_t* dst, size_t, const WriteContext&) {
    dirty_ram_checkpoint_write(dst);
    return true;
}
bool fill_scheduler(uint8_t* dst, size_t n, const WriteContext&) { return psx_scheduler_snapshot_write(dst, n) != 0; }
bool fill_memory_control(uint8_t* dst, size_t, const WriteContext&) {
    memory_control_snapshot_write(dst);
    return true;
}
bool fill_mod_memory(uint8_t* dst, size_t, const WriteContext&) {
    psx_mod_memory_snapshot_write(dst);
    return true;
}
bool fill_interrupts(uint8_t* dst, size_t, const WriteContext&) {
    put32(dst, i_stat);
    put32(dst + 4, i_mask);
    put32(dst + 8, interrupts_get_cycles_since_vblank());
    return true;
}
bool fill_root_counters(uint8_t* dst, size_t, const WriteContext&) {
    write_root_counters(dst);
    return true;
}
bool fill_cycles(uint8_t* dst, size_t, const WriteContext&) {
    // The flush precedes the read, so that cycles still held in the batch are part of the saved
    // count.
    psx_cyc_batch_flush();
    put64(dst, psx_cycle_count);
    return true;
}
bool fill_gpu(uint8_t* dst, size_t, const WriteContext&) {
    gpu_snapshot_write(dst);
    return true;
}
bool fill_spu(uint8_t* dst, size_t, const WriteContext&) {
    spu_snapshot_write(dst);
    return true;
}
bool fill_cdrom(uint8_t* dst, size_t, const WriteContext&) {
    cdrom_snapshot_write(dst);
    return true;
}
bool fill_dma(uint8_t* dst, size_t, const WriteContext&) {
    dma_snapshot_write(dst);
    return true;
}
bool fill_sio(uint8_t* dst, size_t, const WriteContext&) { return sio_snapshot_write(dst) != 0; }
bool fill_mdec(uint8_t* dst, size_t n, const WriteContext&) {
    // The writer is bounded to exactly n bytes, and a total other than the planned size fails the
    // save instead of leaving a section of the wrong length.
    PstWriter w{dst, dst + n, 0};
    mdec_snapshot_write(&w);
    return w.total == n;
}
bool fill_icache(uint8_t* dst, size_t, const WriteContext&) {
    psx_icache_snapshot_write(dst);
    return true;
}
bool fill_dirty_bitmap(uint8_t* dst, size_t n, const WriteContext&) {
    for (uint32_t i = 0; i < n / 4; ++i) put32(dst + 4 * i, dirty_ram_get_bitmap_word(i));
    return true;
}
bool fill_game_started(uint8_t* dst, size_t, const WriteContext&) {
    put32(dst, fntrace_is_game_started() ? 1u : 0u);
    return true;
}
bool fill_spu_cd(uint8_t* dst, size_t, const WriteContext&) {
    spu_cd_snapshot_write(dst);
    return true;
}
bool fill_cycle_scale(uint8_t* dst, size_t, const WriteContext&) {
    PsxGuestCycleScaleSave s{};
    psx_guest_cycle_scale_snapshot(&s);
    put32(dst, s.gcs_frac);
    put32(dst + 4, s.mod_gate_open);
    put32(dst + 8, s.ram_gate_matched);
    return true;
}
bool fill_raster(uint8_t* dst, size_t, const WriteContext&) {
    // The first record comes from the interrupt side, the GPU model's from one record further on;
    // raster_records_ok reads them in this layout.
    interrupts_raster_wire_write(dst);
    source_gpu_raster_wire_write(dst + kRasterRecordBytes);
    return true;
}
bool fill_gpu_service(uint8_t* dst, size_t, const WriteContext&) {
    source_gpu_service_wire_write(dst);
    return true;
}
bool fill_timer_source(uint8_t* dst, size_t, const WriteContext&) {
    timers_source_wire_write(dst);
    return true;
}
bool fill_dma_source(uint8_t* dst, size_t, const WriteContext&) {
    dma_src_wire_write(dst);
    return true;
}
bool fill_timing(uint8_t* dst, size_t, const WriteContext&) {
    interrupts_timing_wire_write(dst);
    return true;
}

// The sections this run writes, in the container's order; false when one cannot be.
bool plan_sections(const WriteContext& c, Plan& out) {
    out.clear();
    out.push_back({kCpu, kCpuBytes, nullptr, fill_cpu});
    // Live memory is referenced here and copied only when the section is written, so the guest
    // must not run between the two.
    out.push_back({kMainRam, memory_get_ram_bytes(), memory_get_ram_ptr(), nullptr});
    out.push_back({kDirtyCheckpoint, 36, nullptr, fill_checkpoint});
    out.push_back({kScheduler, 16, nullptr, fill_scheduler});
    out.push_back({kMemoryControl, memory_control_snapshot_bytes(), nullptr, fill_memory_control});
    out.push_back({kScratchpad, kScratchpadBytes, memory_get_scratchpad_ptr(), nullptr});
    // A size of 0 leaves the section out, as the walk refuses it, even empty, in a run without mod
    // memory.
    if (const size_t n = psx_mod_memory_snapshot_bytes()) out.push_back({kModMemory, n, nullptr, fill_mod_memory});
    out.push_back({kInterrupts, 12, nullptr, fill_interrupts});
    out.push_back({kRootCounters, kRootCounterBytes, nullptr, fill_root_counters});
    out.push_back({kGuestCycles, 8, nullptr, fill_cycles});
    out.push_back({kGpu, gpu_snapshot_bytes(), nullptr, fill_gpu});
    // The one entry with neither source nor writer; write_planned picks it out by id.
    out.push_back({kVram, kVramBytes, nullptr, nullptr});
    out.push_back({kSpu, spu_snapshot_bytes(), nullptr, fill_spu});
    out.push_back({kSpuRam, spu_get_ram_bytes(), spu_get_ram_ptr(), nullptr});
    out.push_back({kCdrom, cdrom_snapshot_bytes(), nullptr, fill_cdrom});
    out.push_back({kDma, dma_snapshot_bytes(), nullptr, fill_dma});
    out.push_back({kSio, sio_snapshot_bytes(), nullptr, fill_sio});
    out.push_back({kMdec, mdec_snapshot_bytes(), nullptr, fill_mdec});
    out.push_back({kIcache, psx_icache_snapshot_bytes(), nullptr, fill_icache});
    out.push_back({kDirtyBitmap, (size_t)dirty_ram_get_bitmap_word_count() * 4, nullptr, fill_dirty_bitmap});
    out.push_back({kGameStarted, 4, nullptr, fill_game_started});
    out.push_back({kSpuCdAudio, spu_cd_snapshot_bytes(), nullptr, fill_spu_cd});
    // Written exactly when the scale is not 1. The walk demands this section in a scaled run and
    // refuses it in any other, so the condition has to match the loader's profile.
    if (psx_guest_cycle_scale_config() != 1) out.push_back({kCycleScale, 12, nullptr, fill_cycle_scale});
    if (boot_state_raster_section_active()) out.push_back({kRaster, kRasterBytes, nullptr, fill_raster});
    if (source_gpu_runtime_active()) out.push_back({kGpuService, kGpuServiceBytes, nullptr, fill_gpu_service});
    if (timers_source_active()) out.push_back({kTimerSource, kTimerSourceBytes, nullptr, fill_timer_source});
    if (dma_src_active()) {
        const size_t n = dma_src_wire_bytes();
        // The same cap as in section_shape_ok, so a state the walk would refuse is not written in
        // the first place.
        if (n > kDmaSourceMaxBytes) return false;
        out.push_back({kDmaSource, n, nullptr, fill_dma_source});
    }
    out.push_back({kInterruptTiming, kInterruptTimingBytes, nullptr, fill_timing});
    if (c.mod_size) out.push_back({kModRecords, c.mod_size, c.mod_bytes, nullptr});
    if (out.overflowed()) return false;
    // An entry without a source would end in a call through a null pointer, so it fails the plan
    // before a byte is written.
    for (const Planned& p : out)
        if (p.direct == nullptr && p.fill == nullptr && p.id != kVram) return false;
    return true;
}

bool write_planned(BootStateSink* sink, const Planned& p, const WriteContext& c) {
    if (p.id == kVram) return write_vram_section(sink);
    if (sink->raw) {
        // The device writes straight into the sink, without a temporary copy. If `fill` fails, the
        // section is already reserved there, so the whole output has to be thrown away.
        uint8_t* dst = bs_raw_payload(sink, p.id, p.size);
        if (!dst) return false;
        if (p.direct) {
            std::memcpy(dst, p.direct, p.size);
            return true;
        }
        return p.fill(dst, p.size, c);
    }
    if (p.direct) return write_section(sink, p.id, p.direct, p.size);
    // malloc(0) may return null, which would look like a lack of memory, so an empty section asks
    // for one byte.
    auto* tmp = static_cast<uint8_t*>(std::malloc(p.size ? p.size : 1));
    if (!tmp) return false;
    const bool ok = p.fill(tmp, p.size, c) && write_section(sink, p.id, tmp, p.size);
    std::free(tmp);
    return ok;
}

// The capture arrives as malloc'd memory, which unique_ptr's default delete must not release.
struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};

} // namespace

} // namespace psx::boot_state

using namespace psx::boot_state;

extern "C" {

int boot_state_save_to(BootStateSink* sink, CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token) {
    if (!sink || !cpu || !psx::savestate_mods_seams.psx_mod_snapshot_ready()) return 0;
    // Time is settled before the plan asks for sizes or reads a device: pending cycles first, then
    // the devices up to that moment, then the SPU. Done later, sections could describe different
    // moments of the machine.
    psx_cyc_batch_flush();
    psx_devices_service_to_now();
    spu_catch_up();
    const uint32_t cookie = profile_cookie();

    uint8_t* mod_raw = nullptr;
    size_t mod_size = 0;
    if (!psx::savestate_mods_seams.psx_mod_snapshot_capture(&mod_raw, &mod_size)) {
        // A failed capture may still have set the pointer; freeing null does no harm.
        std::free(mod_raw);
        return 0;
    }
    const std::unique_ptr<uint8_t, FreeBytes> mod_bytes(mod_raw);
    // Without bytes the size is dropped as well, so the version in the header and the mod section,
    // both chosen by mod_size, stay in step.
    if (!mod_bytes) mod_size = 0;
    const WriteContext ctx{cpu, mod_bytes.get(), mod_size};

    Plan plan;
    if (!plan_sections(ctx, plan) || plan.size() > kMaxSections) return 0;
    if (sink->raw && !sink->file) {
        // Raw payloads are stored at their planned size, so the total is exact: sections of 100
        // and 50 bytes need the header, two section headers and 150 bytes. One reservation then
        // covers the whole state, and the buffer need not move between sections.
        size_t total = kHeaderBytes;
        for (const Planned& p : plan) total += kSectionHeaderBytes + p.size;
        if (!bs_reserve(sink, sink->used + total)) return 0;
    }
    Header h{kMagic,
             mod_size ? kVersionWithModRecords : kVersion,
             bios_checksum,
             entry_token,
             overlay_loader_codegen_hash(),
             kAbiTag,
             kCodegenVersion,
             (uint32_t)plan.size(),
             cookie};
    uint8_t head[kHeaderBytes];
    write_header(head, h);
    if (!bs_write(sink, head, sizeof head)) return 0;
    // The header already promises the full section count, so a failure here leaves a container the
    // caller must discard.
    for (const Planned& p : plan)
        if (!write_planned(sink, p, ctx)) return 0;
    return 1;
}

int boot_state_save_buffer(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token, uint8_t** out_data,
                           size_t* out_size) {
    // Cleared before the arguments are judged, so a failed call leaves null and 0 behind.
    if (out_data) *out_data = nullptr;
    if (out_size) *out_size = 0;
    if (!out_data || !out_size) return 0;
    BootStateSink sink{nullptr, static_cast<uint8_t*>(std::malloc(2u << 20)), 0, 0, 0};
    if (!sink.data) return 0;
    sink.capacity = 2u << 20;
    if (!boot_state_save_to(&sink, cpu, bios_checksum, entry_token)) {
        // Frees the sink's pointer and not the first allocation, as the buffer may have moved
        // while growing. On success it passes to the caller, who frees it.
        std::free(sink.data);
        return 0;
    }
    *out_data = sink.data;
    *out_size = sink.used;
    return 1;
}

int boot_state_save_buffer_raw(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token, uint8_t** out_data,
                               size_t* out_size) {
    if (out_data) *out_data = nullptr;
    if (out_size) *out_size = 0;
    if (!out_data || !out_size) return 0;
    // Starts without a buffer; the reservation in boot_state_save_to makes the allocation once the
    // size is known.
    BootStateSink sink{nullptr, nullptr, 0, 0, 1};
    if (!boot_state_save_to(&sink, cpu, bios_checksum, entry_token)) {
        std::free(sink.data);
        return 0;
    }
    *out_data = sink.data;
    *out_size = sink.used;
    return 1;
}

int boot_state_capture_raw(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token, uint8_t** io_buffer,
                           size_t* io_capacity, size_t* out_size) {
    if (out_size) *out_size = 0;
    if (!io_buffer || !io_capacity || !out_size) return 0;
    // Pointer and capacity must both be set or both be empty; a mixed pair would misstate the
    // buffer to the sink.
    if ((*io_buffer == nullptr) != (*io_capacity == 0)) return 0;
    BootStateSink sink{nullptr, *io_buffer, 0, *io_capacity, 1};
    // Pointer and capacity go back even after a failure, because the sink may already have
    // replaced the block and the caller's old pointer would dangle. Only out_size, left at 0,
    // tells that there is no state in it.
    const int ok = boot_state_save_to(&sink, cpu, bios_checksum, entry_token);
    *io_buffer = sink.data;
    *io_capacity = sink.capacity;
    if (ok) *out_size = sink.used;
    return ok;
}

int boot_state_save(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token, const char* path) {
    if (!path) return 0;
    // The state is built beside the target and published when complete, so a failed write leaves
    // an existing file at `path` as it was.
    const std::string temp = std::string(path) + ".tmp";
    // The limit includes the suffix, so `path` itself may have up to 1019 characters.
    if (temp.size() >= 1024) return 0;
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return 0;
    BootStateSink sink{f, nullptr, 0, 0, 0};
    bool ok = boot_state_save_to(&sink, cpu, bios_checksum, entry_token) != 0;
    // The calls stand left of && so that they run even after a failed save; the other way round
    // the file would stay open. Buffered write errors may show up only here.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(temp.c_str());
        return 0;
    }
    return VAVAdadizV4::publish_temporary_file(temp, path) ? 1 : 0;
}

} // extern "C"
