/*
 * Copies the records that the DMA and CD-ROM trace rings gained since the previous probe into
 * tab-separated files, adds one SPU state row per probe, and tags the rows with the caller's
 * return number. One shared object holds the open streams and the next sequence number wanted from
 * each ring, so a call resumes where the last one stopped. The first enabled call creates the
 * files and later calls append. Between two probes a ring may gain at most its own size in
 * records, otherwise the process aborts.
 */
#include "devices/source_device_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/cdrom/cdrom_debug.h"
#include "devices/spu/spu.h"
#include "gpu/gpu_switches.h"
#include "machine/dma/dma_diagnostics.h"

namespace psx::source_gpu {
namespace {

constexpr size_t kPathLimit = 4096;
constexpr uint32_t kCdIndexRegister = 0x1F801800u;

struct Probe {
    bool started = false;
    FILE* cd = nullptr;
    FILE* spu = nullptr;
    FILE* dma = nullptr;
    // Sequence number of the first DMA record not yet written. It starts at 0, so the first probe
    // must come before the ring has dropped any record.
    uint64_t next_dma = 0;
    uint64_t next_cd = 0;
    // Bit p is set once last_value[p] holds a real read. Without it, a first read of 0 would match
    // the zeroed array and be left out.
    uint16_t seen = 0;
    uint32_t last_value[16] = {};
};
Probe s_probe;

FILE* create_exclusive(const std::string& dir, const char* name) {
    const std::string path = dir + "/" + name;
    if (path.size() >= kPathLimit) std::abort();
    // O_EXCL makes an existing file an error, so a run never mixes its rows with an earlier run's
    // and needs a directory without these files.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    FILE* f = ::fdopen(fd, "w");
    if (!f) std::abort();
    return f;
}

void put(FILE* f, const char* text) {
    if (std::fputs(text, f) < 0) std::abort();
}

void open_files() {
    const auto dir = switches::kCaptureDir.get();
    if (!dir) std::abort();
    s_probe.cd = create_exclusive(*dir, "cd-history.tsv");
    s_probe.spu = create_exclusive(*dir, "spu-boundary.tsv");
    s_probe.dma = create_exclusive(*dir, "dma-history.tsv");
    put(s_probe.cd,
        "return\tseq\tcycle\tkind\taddr\tval\tpc\ti_stat\tindex\tirq_enable\tirq_flag\tpending_cmd\tpending_delay\n");
    put(s_probe.spu, "return\tctrl\tcapture_pos\tirq_flag\n");
    put(s_probe.dma,
        "return\tseq\tcycle\tkind\tchannel\twords\taddr\tval\tmask\tmadr\tbcr\tchcr\tdpcr\tdicr_before\t"
        "dicr_after\ti_stat_before\ti_stat_after\tfunc\tstore_pc\n");
}

void dma_rows(uint32_t n) {
    const DmaTraceRecord* ring = nullptr;
    const uint64_t total = dma_debug_get_trace(&ring);
    // A total below next_dma means the trace restarted, and a gain above the ring size means
    // unread records were overwritten. A null ring is accepted only while the trace is empty.
    if (total < s_probe.next_dma || total - s_probe.next_dma > DMA_TRACE_RING_SIZE || (!ring && total)) std::abort();
    for (uint64_t seq = s_probe.next_dma; seq < total; ++seq) {
        const DmaTraceRecord& e = ring[seq & (DMA_TRACE_RING_SIZE - 1)];
        // The slot must still hold the record expected there; another number means it was reused
        // or never filled.
        if (e.seq != seq) std::abort();
        if (std::fprintf(
                s_probe.dma,
                "%u\t%llu\t%llu\t%c\t%u\t%u\t%08X\t%08X\t%08X\t%08X\t%08X\t%08X\t%08X\t%08X\t%08X\t%08X\t%08X\t%"
                "08X\t%08X\n",
                n, static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.cycle),
                static_cast<char>(e.kind), e.channel, e.arg, e.address, e.value, e.mask, e.madr, e.bcr, e.chcr, e.dpcr,
                e.dicr_before, e.dicr_after, e.istat_before, e.istat_after, e.func, e.last_store_pc) < 0)
            std::abort();
    }
    s_probe.next_dma = total;
    if (std::fflush(s_probe.dma) != 0) std::abort();
}

// A register read repeating the value last read from the same index and port says nothing new.
bool repeated_read(const CdromTraceRecord& e) {
    // Packs index and port into 0..15: index 1 with port 0x1F801803 gives (1 << 2) | 3 = 7, so bit
    // 0x80 of seen.
    const uint32_t pair = ((e.index & 3u) << 2) | (e.a & 3u);
    const uint16_t bit = static_cast<uint16_t>(1u << pair);
    if ((s_probe.seen & bit) && s_probe.last_value[pair] == e.value) return true;
    s_probe.last_value[pair] = e.value;
    s_probe.seen |= bit;
    return false;
}

void cd_rows(uint32_t n) {
    const CdromTraceRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    if (total < s_probe.next_cd || total - s_probe.next_cd > CDROM_TRACE_SIZE) {
        std::fprintf(s_probe.cd, "RING_OVERFLOW last=%llu end=%llu\n", static_cast<unsigned long long>(s_probe.next_cd),
                     static_cast<unsigned long long>(total));
        // abort() need not flush stdio buffers, so the marker line is flushed first to reach the
        // file.
        std::fflush(s_probe.cd);
        std::abort();
    }
    if (!ring && total) std::abort();
    for (uint64_t seq = s_probe.next_cd; seq < total; ++seq) {
        const CdromTraceRecord& e = ring[seq & (CDROM_TRACE_SIZE - 1)];
        if (e.seq != seq) std::abort();
        // Writes to the index register get no row of their own; the index column of the other rows
        // carries the selection.
        if (e.kind == 'W' && e.a == kCdIndexRegister) continue;
        if (e.kind == 'R' && repeated_read(e)) continue;
        // The trace keeps the running compiled function's address as its program counter.
        if (std::fprintf(s_probe.cd, "%u\t%llu\t%llu\t%c\t%08X\t%08X\t%08X\t%08X\t%u\t%u\t%u\t%u\t%d\n", n,
                         static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.cycle),
                         static_cast<char>(e.kind), e.a, e.value, e.func, e.i_stat, e.index, e.enable, e.flag,
                         e.pending_cmd, e.pending_delay) < 0)
            std::abort();
    }
    s_probe.next_cd = total;
}

void spu_row(uint32_t n) {
    SpuGlobalState st{};
    spu_get_global_state(&st);
    if (std::fprintf(s_probe.spu, "%u\t%04X\t%u\t%u\n", n, st.ctrl, st.capture_pos, st.irq_flag) < 0) std::abort();
}

} // namespace

void device_history_reset_for_tests() {
    for (FILE* f : {s_probe.cd, s_probe.spu, s_probe.dma})
        if (f) std::fclose(f);
    // Both sequence positions return to 0, and the next enabled probe creates its files anew.
    s_probe = Probe{};
    switches::kDeviceHistoryProbe.reset();
}

} // namespace psx::source_gpu

extern "C" void source_device_history_probe(uint32_t return_number) {
    using namespace psx::source_gpu;
    if (!psx::switches::kDeviceHistoryProbe.get()) return;
    if (!s_probe.started) {
        open_files();
        s_probe.started = true;
    }
    dma_rows(return_number);
    cd_rows(return_number);
    spu_row(return_number);
    // The DMA stream was already flushed in dma_rows; flushing these two as well leaves complete
    // rows on disk after each probe.
    if (std::fflush(s_probe.cd) != 0 || std::fflush(s_probe.spu) != 0) std::abort();
}
