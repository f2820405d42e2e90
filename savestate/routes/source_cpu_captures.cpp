/*
 * Records machine state for comparison at two hooks: source_cpu_return_captures runs at numbered
 * returns, source_cpu_boundary_window at step boundaries. Both work on s_cap, which holds the
 * settings, the open files and the cycle window. Settings are read at first use and then stay
 * fixed until reset_for_tests. Each capture file is created when its first row or image is due,
 * and every failure ends in capture_abort, so the writers return no error codes.
 */
#include "savestate/routes/source_cpu_captures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec.h"
#include "devices/sio/sio.h"
#include "gpu/gpu_switches.h"
#include "gpu/pst_writer.h"
#include "gpu/source/source_command_state.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_survey.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_diagnostics.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/precise_slice.h"
#include "machine/kernel/step_boundary.h"
#include "machine/memory/bus.h"
#include "machine/memory/icache.h"
#include "machine/seams/savestate.h"
#include "savestate/routes/ram_pages.h"
#include "savestate/routes/route_switches.h"
#include "savestate/routes/source_cpu_switches.h"

namespace psx::savestate::source_cpu {

namespace {

using ull = unsigned long long;

constexpr size_t kPathLimit = 4096;
constexpr uint32_t kDefaultFrames = 20000;
// The span is last minus first in cycles; the rows are counted apart, in window_row.
constexpr uint64_t kWindowSpan = 1000000;
constexpr uint64_t kWindowRows = 500000;
constexpr size_t kSnapshotReturns = 64;

// stderr is flushed by hand because abort need not flush streams. As this never returns, callers
// can use a checked value right after the test.
[[noreturn]] void capture_abort(const char* what, const std::string& detail) {
    std::fprintf(stderr, "[source-cpu-capture] %s: %s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// Held apart from s_cap so that reset_for_tests can clear it. An empty string means the folder has
// not been read yet.
std::string& capture_dir_slot() {
    static std::string dir;
    return dir;
}

// Read once, when the first capture file is made.
const std::string& capture_dir() {
    std::string& dir = capture_dir_slot();
    if (dir.empty()) {
        const auto d = switches::kRouteCaptureDir.get();
        if (!d || d->empty()) capture_abort("no capture folder", "PSX_INPUT_ROUTE_CAPTURE_DIR is not set");
        dir = *d;
    }
    return dir;
}

// A new file under the capture folder; never an existing one.
std::FILE* create(const std::string& name) {
    const std::string path = capture_dir() + "/" + name;
    if (path.size() >= kPathLimit) capture_abort("capture path too long", path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        // errno is saved first because close may overwrite it. The descriptor is still open here
        // when open succeeded but fdopen failed.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        capture_abort("cannot create capture", path + ": " + std::strerror(err));
    }
    return f;
}

// The attribute lets the compiler check the arguments against the format. Output is buffered, so a
// full disk may show up only in row_done.
[[gnu::format(printf, 2, 3)]] void put(std::FILE* f, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(f, format, args);
    va_end(args);
    if (n < 0) capture_abort("capture write failed", format);
}

void put_bytes(std::FILE* f, const void* data, size_t n) {
    if (n && std::fwrite(data, 1, n, f) != n) capture_abort("capture write failed", "binary record");
}

// ferror also catches an earlier write error that the flush itself does not report.
void row_done(std::FILE* f) {
    if (std::fflush(f) != 0 || std::ferror(f)) capture_abort("capture write failed", "flush");
}

// Takes the handle by reference and nulls it, so closing twice, or closing a file that was never
// opened, does nothing.
void close_file(std::FILE*& f) {
    if (!f) return;
    if (std::fclose(f) != 0) capture_abort("capture close failed", "fclose");
    f = nullptr;
}

// The upper bound for both frame limits, not their default.
uint32_t capacity() { return switches::kSourceObserverCapacityV1.get() ? 4000000u : 1000000u; }

// Unset gives 20000. With the smaller capacity, "1000000" is accepted, while "0" and "1000001"
// abort.
uint32_t frame_limit(const std::optional<std::string>& text, const char* name) {
    if (!text) return kDefaultFrames;
    const auto v = parse_limit(*text, capacity());
    if (!v) capture_abort("malformed setting", std::string(name) + "=" + *text);
    return *v;
}

// A register as the program sees it once the delay slot of a load in flight has run.
uint32_t visible_gpr(const CPUState* ctx, uint32_t r) {
    // Register 0 always reads as zero on MIPS, so a load aimed at it must not show. For example,
    // with gpr[8] = 5 and a load of 9 into register 8 at stage 1, the result is 9.
    if (r != 0 && ctx->load_delay_reg == r && ctx->load_delay_stage == 1) return ctx->load_delay_value;
    return ctx->gpr[r];
}

// Return rows ask for the visible values; window rows take the raw register file, without the load
// in flight.
void put_registers(std::FILE* f, const CPUState* ctx, bool visible) {
    for (uint32_t r = 0; r < 32; ++r) put(f, "\t%08X", visible ? visible_gpr(ctx, r) : ctx->gpr[r]);
}

void put_register_names(std::FILE* f) {
    for (unsigned r = 0; r < 32; ++r) put(f, "\tr%u", r);
}

// Names the four columns that put_credits writes, in its order. Two files use it, so a change to
// either one must be made in both places.
const char* const kPipelineHeader = "read_fudge\tld_absorb\tld_which\tread_absorb_which";

// ---- Window -------------------------------------------------------------------------------

enum class WindowState : uint8_t { Unread, None, Open, Ended };

// The state leaves Unread at the first boundary_window call: None when the setting is absent, Open
// when it parsed. Ended comes once a boundary lies past the range, and range stays valid then.
struct Window {
    WindowState state = WindowState::Unread;
    CycleWindow range{};
    std::FILE* file = nullptr;
    uint64_t rows = 0;
};

// ---- Captures --------------------------------------------------------------------------------

struct Captures {
    bool read = false;
    bool return_probe = false;
    bool page_probe = false;
    bool survey = false;
    uint32_t cpu_limit = kDefaultFrames;
    uint32_t ram_limit = kDefaultFrames;
    std::vector<uint32_t> snapshots;
    std::FILE* cpu_return = nullptr;
    std::FILE* cpu_extended = nullptr;
    std::FILE* gpu_clock = nullptr;
    std::FILE* dma_boundary = nullptr;
    std::FILE* cpu_pipeline = nullptr;
    std::FILE* mdec = nullptr;
    std::FILE* ram_pages = nullptr;
    Window window;
};
// Holds raw file handles that nothing closes on assignment, so they must be closed before it is
// replaced.
Captures s_cap;

// Each limit is parsed only if its probe is on, so a malformed limit for a switched-off probe goes
// unnoticed.
void read_settings() {
    if (s_cap.read) return;
    s_cap.read = true;
    s_cap.return_probe = switches::kSourceCpuReturnProbe.get();
    s_cap.page_probe = switches::kSourceRamPageProbe.get();
    if (s_cap.return_probe)
        s_cap.cpu_limit = frame_limit(switches::kSourceCpuMaxFrames.get(), "PSX_SOURCE_CPU_MAX_FRAMES");
    if (s_cap.page_probe) {
        s_cap.ram_limit = frame_limit(switches::kSourceRamMaxFrames.get(), "PSX_SOURCE_RAM_MAX_FRAMES");
        if (const auto list = switches::kSourceRamSnapshotFrames.get()) {
            // Snapshot returns are checked against ram_limit, which must therefore be read first.
            // A listed return beyond it could never be reached by page_probe.
            auto v = parse_returns(*list, s_cap.ram_limit, kSnapshotReturns);
            if (!v) capture_abort("malformed setting", "PSX_SOURCE_RAM_SNAPSHOT_FRAMES=" + *list);
            s_cap.snapshots = std::move(*v);
        }
    }
    s_cap.survey = psx::switches::kESurvey.get();
    // Runs at a normal exit only: abort, and so capture_abort, skips atexit handlers.
    if (s_cap.survey) std::atexit(e_survey_report);
}

void read_window();

// The cycle window of PSX_SOURCE_CPU_BOUNDARY_WINDOW, read once; null when none is set.
const CycleWindow* boundary_window() {
    // Still returns the range after the window has ended, so callers compare cycles themselves.
    if (s_cap.window.state == WindowState::Unread) read_window();
    return s_cap.window.state == WindowState::None ? nullptr : &s_cap.window.range;
}

// Returns count from 1 and the limit is included: with 20000, return 20000 passes and 20001 aborts
// the run.
void check_limit(uint32_t ret, uint32_t limit, const char* what) {
    if (ret == 0 || ret - 1 >= limit) capture_abort(what, "return " + std::to_string(ret) + " beyond the limit");
}

// The five files are created together, so the cpu_return handle answers for all of them. Each
// header fixes the column order for the rows written in return_probe and gpu_clock_row.
void open_return_files() {
    if (s_cap.cpu_return) return;
    s_cap.cpu_return = create("cpu-return.tsv");
    put(s_cap.cpu_return, "frame\tpc\tcycle\tsr\tcause\tepc");
    put_register_names(s_cap.cpu_return);
    put(s_cap.cpu_return, "\n");
    s_cap.cpu_extended = create("cpu-extended.tsv");
    put(s_cap.cpu_extended, "frame\thi\tlo\n");
    s_cap.gpu_clock = create("gpu-clock.tsv");
    put(s_cap.gpu_clock,
        "frame\tservice_cycle\tgpu_due\tdma_due\tframe_request\traster_cycle\tfraction\tremaining\tline_phase\t"
        "scanline\tlines\tfield\tmode\tstart\tend\tblank\ty_start\ty_offset\treadout_y\treadout_field\tbudget\t"
        "phase\tqueued\tdisplay_mode\tdma_direction\n");
    s_cap.dma_boundary = create("dma-boundary.tsv");
    put(s_cap.dma_boundary,
        "frame\tcycle\tdpcr\tdicr\tchannel\tmadr\tbcr\tchcr\tactive\tremaining_words\tcycles_accum\n");
    s_cap.cpu_pipeline = create("cpu-pipeline.tsv");
    put(s_cap.cpu_pipeline, "frame\t%s\tread_absorb_hex\n", kPipelineHeader);
}

void put_credits(std::FILE* f, const CPUState* ctx) {
    put(f, "%u\t%u\t%u\t%u", unsigned(ctx->ld_last_target), unsigned(ctx->ld_timing_credit),
        unsigned(ctx->ld_timing_target), unsigned(ctx->ld_credit_sel));
}

// The model's boundary view as the return left it.
void gpu_clock_row(uint32_t ret) {
    SourceServiceSide side{};
    SourceCommandState cmd{};
    source_gpu_runtime_copy_return(&side, &cmd);
    const SourceServiceClock& k = side.clock;
    const SourceRaster& r = side.raster;
    // Values are matched to the header by position alone, and some names differ: slice_deadline
    // goes under gpu_due, raster_deadline under dma_due and return_cycle under frame_request. A
    // field added here needs a column at the same place in open_return_files.
    put(s_cap.gpu_clock,
        "%u\t%llu\t%llu\t%llu\t%llu\t%llu\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%d\t%u\t%u\t%u\t%"
        "u\n",
        ret, ull(k.service_cycle), ull(k.slice_deadline), ull(k.raster_deadline), ull(k.return_cycle), ull(r.cycle),
        r.tick_frac, r.ticks_left, r.in_hblank, r.line, r.lines_per_frame, r.field, r.display_mode, r.display_y1,
        r.display_y2, r.in_vblank, r.display_start_y, r.interlace_offset, r.scanout_y, cmd.field_bit, cmd.budget,
        cmd.phase, cmd.queued, cmd.gp1_display_mode, cmd.dma_direction);
}

// Writes one return across the five files; the return number in the frame column joins their rows.
void return_probe(const CPUState* ctx, uint32_t pc, uint32_t ret, uint64_t cycle) {
    check_limit(ret, s_cap.cpu_limit, "return probe");
    open_return_files();
    std::FILE* f = s_cap.cpu_return;
    put(f, "%u\t%08X\t%llu\t%08X\t%08X\t%08X", ret, pc, ull(cycle), ctx->cop0[PSX_COP0_SR], ctx->cop0[PSX_COP0_CAUSE],
        ctx->cop0[PSX_COP0_EPC]);
    put_registers(f, ctx, true);
    put(f, "\n");
    row_done(f);
    put(s_cap.cpu_extended, "%u\t%08X\t%08X\n", ret, ctx->hi, ctx->lo);
    row_done(s_cap.cpu_extended);
    gpu_clock_row(ret);
    row_done(s_cap.gpu_clock);
    DmaDebugState dma{};
    dma_debug_get_state(&dma);
    // Gives seven rows per return, one for each DMA channel, with the cycle and the two shared
    // registers repeated on each.
    for (unsigned ch = 0; ch < 7; ++ch) {
        const DmaDebugChannel& c = dma.ch[ch];
        put(s_cap.dma_boundary, "%u\t%llu\t%08X\t%08X\t%u\t%08X\t%08X\t%08X\t%u\t%u\t%u\n", ret, ull(cycle), dma.dpcr,
            dma.dicr, ch, c.madr, c.bcr, c.chcr, c.busy, c.progress_a, c.progress_b);
    }
    row_done(s_cap.dma_boundary);
    put(s_cap.cpu_pipeline, "%u\t", ret);
    put_credits(s_cap.cpu_pipeline, ctx);
    put(s_cap.cpu_pipeline, "\t");
    // The whole array becomes one column of two hex digits per entry, without separators.
    for (uint8_t b : ctx->ld_credit) put(s_cap.cpu_pipeline, "%02X", unsigned(b));
    put(s_cap.cpu_pipeline, "\n");
    row_done(s_cap.cpu_pipeline);

    const CycleWindow* w = boundary_window();
    // Both ends of the window are included. The rows above are written for every return, the MDEC
    // record only for those inside.
    if (w && cycle >= w->first && cycle <= w->last) {
        if (!s_cap.mdec) s_cap.mdec = create("mdec-boundary.bin");
        const uint32_t size = mdec_snapshot_bytes();
        std::vector<uint8_t> bytes(size);
        PstWriter pw{bytes.data(), bytes.data() + bytes.size(), 0};
        mdec_snapshot_write(&pw);
        // The size goes into the record head, so a snapshot of another length would make a reader
        // lose its place in all later records.
        if (pw.total != size) capture_abort("capture write failed", "MDEC snapshot size");
        // Each record starts with two 32-bit words in host byte order, the return number and the
        // byte count, and the snapshot follows.
        const uint32_t head[2] = {ret, size};
        put_bytes(s_cap.mdec, head, sizeof head);
        put_bytes(s_cap.mdec, bytes.data(), bytes.size());
        row_done(s_cap.mdec);
    }
}

// Gives the live RAM without a copy when it is large enough. Smaller RAM is copied into scratch
// and padded with zeros, and missing RAM reads as all zeros. The result may point into scratch, so
// it must not outlive it.
const uint8_t* ram_or_zeros(std::vector<uint8_t>& scratch) {
    if (g_psx_ram && memory_get_ram_bytes() >= kCheckpointRamBytes) return g_psx_ram;
    scratch.assign(kCheckpointRamBytes, 0);
    if (g_psx_ram)
        std::memcpy(scratch.data(), g_psx_ram, std::min<size_t>(memory_get_ram_bytes(), kCheckpointRamBytes));
    return scratch.data();
}

void page_probe(uint32_t ret, uint64_t cycle) {
    check_limit(ret, s_cap.ram_limit, "RAM page probe");
    // The first line states the layout as literal text, so it must change together with the
    // checkpoint constants. Columns are named by byte offset in hex: with 4096-byte pages, page 2
    // is 002000.
    if (!s_cap.ram_pages) {
        s_cap.ram_pages = create("ram-pages.tsv");
        put(s_cap.ram_pages, "# psx-ram-pages-v1 page_bytes=4096 ram_bytes=2097152 hash=fnv1a64\nframe\tcycle");
        for (size_t p = 0; p < kCheckpointPages; ++p)
            put(s_cap.ram_pages, "\t%06X", unsigned(p * kCheckpointPageBytes));
        put(s_cap.ram_pages, "\n");
    }
    std::vector<uint8_t> scratch;
    const uint8_t* ram = ram_or_zeros(scratch);
    put(s_cap.ram_pages, "%u\t%llu", ret, ull(cycle));
    for (size_t p = 0; p < kCheckpointPages; ++p)
        put(s_cap.ram_pages, "\t%016llX", ull(ram_page_fnv1a64(ram + p * kCheckpointPageBytes, kCheckpointPageBytes)));
    put(s_cap.ram_pages, "\n");
    row_done(s_cap.ram_pages);
    // A listed return also gets a full image, from the same pointer the hashes used, so image and
    // row agree. Return 120 goes to ram-frame-000120.bin, which is closed at once.
    if (std::find(s_cap.snapshots.begin(), s_cap.snapshots.end(), ret) != s_cap.snapshots.end()) {
        char name[40];
        std::snprintf(name, sizeof name, "ram-frame-%06u.bin", ret);
        std::FILE* f = create(name);
        put_bytes(f, ram, kCheckpointRamBytes);
        row_done(f);
        close_file(f);
    }
}

// Counts, over all returns, how many found each kind of work still pending. The != 0 tests add at
// most one per return whatever the value; only words_total adds up amounts.
void survey() {
    PsxESurveyCounters& s = g_e_survey;
    s.boundaries += 1;
    SourceCommandState cmd{};
    source_gpu_runtime_copy(nullptr, &cmd);
    if (cmd.queued) s.queue_nonzero += 1;
    if (cmd.transfer_remaining) s.words_nonzero += 1;
    s.words_total += cmd.transfer_remaining;
    if (cmd.budget != 0) s.budget_nonzero += 1;
    int upload = 0, ll = 0, spu = 0;
    dma_source_dma_live(&upload, &ll, &spu);
    s.dma_upload_live += upload != 0;
    s.dma_ll_live += ll != 0;
    s.dma_spu_live += spu != 0;
    int pad_ack = 0, card = 0;
    sio_source_fsm_live(&pad_ack, &card);
    s.sio_pad_ack_live += pad_ack != 0;
    s.sio_memcard_live += card != 0;
    s.irq_slot_live += interrupts_source_irq_slot_live() != 0;
    s.defer_switch_live += psx_defer_switch_pending() != 0;
}

// ---- Boundary window -------------------------------------------------------------------------

void read_window() {
    Window& w = s_cap.window;
    const auto text = switches::kSourceCpuBoundaryWindow.get();
    if (!text) {
        w.state = WindowState::None;
        return;
    }
    const auto range = parse_window(*text);
    // The order test comes before the subtraction, which would wrap for a reversed range.
    // "0,1000000" is accepted; "0,1000001" and "5,5" abort.
    if (!range || range->first >= range->last || range->last - range->first > kWindowSpan)
        capture_abort("malformed setting", "PSX_SOURCE_CPU_BOUNDARY_WINDOW=" + *text);
    w.range = *range;
    w.state = WindowState::Open;
}

void window_row(const CPUState* ctx, uint32_t pc, uint64_t cycle) {
    Window& w = s_cap.window;
    if (!w.file) {
        w.file = create("cpu-boundary.tsv");
        put(w.file, "pc\tcycle\tcache_tag\tcache_active\tsr\tcause\tepc");
        put_register_names(w.file);
        put(w.file,
            "\t%s\tdma_read_wait\tprecise\tdirty\tinterpreter_boundary\ti_stat\ti_mask\tslice_pc\tslice_deadline\t"
            "slice_bound\tslice_cycle\tslice_takes\n",
            kPipelineHeader);
    }
    // Counted before the row is written, so 500000 rows fit and the next boundary aborts.
    if (++w.rows > kWindowRows) capture_abort("cycle window", "more than 500000 boundaries");
    PsxSliceProbe probe{};
    psx_slice_probe(&probe);
    // The index picks one of 1024 instruction cache words by address bits 2 to 11. For pc 80010008
    // it is 2, and 80011008 shares that entry.
    put(w.file, "%08X\t%llu\t%08X\t%d\t%08X\t%08X\t%08X", pc, ull(cycle), g_psx_icache_tv[(pc >> 2) & 0x3FF],
        g_psx_icache_active, ctx->cop0[PSX_COP0_SR], ctx->cop0[PSX_COP0_CAUSE], ctx->cop0[PSX_COP0_EPC]);
    put_registers(w.file, ctx, false);
    put(w.file, "\t");
    put_credits(w.file, ctx);
    // The literal 0 fills the interpreter_boundary column and keeps the later ones aligned with
    // the header.
    put(w.file, "\t%u\t%d\t%d\t%d\t%08X\t%08X\t%08X\t%u\t%u\t%llu\t%llu\n", dma_cpu_read_penalty, int(g_precise_mode),
        int(g_dirty_interp_active), 0, i_stat, i_mask, probe.gate_pc, probe.gate_deadline, probe.gate_bound,
        ull(probe.gate_cycle), ull(g_slice_irq_taken));
    row_done(w.file);
}

} // namespace

// Splits at the first comma; a second one ends up in the last number and fails its digit test. The
// order and span of the range are left to read_window.
std::optional<CycleWindow> parse_window(const std::string& text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const std::string a = text.substr(0, comma), b = text.substr(comma + 1);
    auto number = [](const std::string& s) -> std::optional<uint64_t> {
        // Nineteen digits always fit in 64 bits, so stoull cannot throw for overflow.
        if (s.empty() || s.size() > 19 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(s);
    };
    const auto first = number(a), last = number(b);
    if (!first || !last) return std::nullopt;
    return CycleWindow{*first, *last};
}

// Ten digits fit easily in 64 bits, and the value is compared with cap before it is narrowed to
// 32. Leading zeros are allowed: "007" gives 7.
std::optional<uint32_t> parse_limit(const std::string& text, uint32_t cap) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const uint64_t v = std::stoull(text);
    if (v == 0 || v > cap) return std::nullopt;
    return uint32_t(v);
}

// Keeps the order of the text. "3,7" gives 3 and 7; "3,,7" and "3," fail because parse_limit
// refuses the empty item, and "7,07" fails because values are compared, not spellings.
std::optional<std::vector<uint32_t>> parse_returns(const std::string& text, uint32_t limit, size_t max_count) {
    std::vector<uint32_t> out;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const auto v = parse_limit(item, limit);
        // The count is tested before the push, so max_count items pass and one more refuses the
        // whole list.
        if (!v || std::find(out.begin(), out.end(), *v) != out.end() || out.size() == max_count) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

uint64_t ram_digest() {
    std::vector<uint8_t> scratch;
    return ram_page_fnv1a64(ram_or_zeros(scratch), kCheckpointRamBytes);
}

// The files are closed first, since replacing s_cap would lose their handles. Clearing the folder
// and resetting the switches lets the next run read its own settings.
void reset_for_tests() {
    close_file(s_cap.cpu_return);
    close_file(s_cap.cpu_extended);
    close_file(s_cap.gpu_clock);
    close_file(s_cap.dma_boundary);
    close_file(s_cap.cpu_pipeline);
    close_file(s_cap.mdec);
    close_file(s_cap.ram_pages);
    close_file(s_cap.window.file);
    s_cap = Captures{};
    capture_dir_slot().clear();
    // The switches are reset in groups because a braced list in a loop must hold pointers of a
    // single type.
    for (const auto* s :
         {&switches::kSourceCpuReturnProbe, &switches::kSourceRamPageProbe, &switches::kSourceObserverCapacityV1})
        s->reset();
    for (const auto* s : {&switches::kSourceCpuBoundaryWindow, &switches::kSourceCpuMaxFrames,
                          &switches::kSourceRamSnapshotFrames, &switches::kSourceRamMaxFrames})
        s->reset();
    psx::switches::kESurvey.reset();
    tas_reset_for_tests();
}

} // namespace psx::savestate::source_cpu

using namespace psx::savestate::source_cpu;

extern "C" {

// The TAS save is offered every return, whichever probes are on, and comes after their rows. The
// result is 1 exactly when the return probe is on; the page probe and the survey don't affect it.
int source_cpu_return_captures(CPUState* ctx, uint32_t pc, uint32_t ret, uint64_t cycle) {
    read_settings();
    if (s_cap.return_probe) return_probe(ctx, pc, ret, cycle);
    if (s_cap.page_probe) page_probe(ret, cycle);
    tas_save_at_return(ctx, ret, cycle);
    if (s_cap.survey) survey();
    return s_cap.return_probe ? 1 : 0;
}

void source_cpu_boundary_window(CPUState* ctx, uint32_t pc, uint64_t cycle) {
    Window& w = s_cap.window;
    // boundary_window must run before the state is tested, as its first call reads the setting.
    if (!boundary_window() || w.state == WindowState::Ended) return;
    // With a window of 100,200, cycle 99 writes nothing, 100 and 200 each give a row, and 201
    // closes the file and ends the window for good. If no boundary fell inside, no file was made
    // and the close does nothing.
    if (cycle > w.range.last) {
        close_file(w.file);
        w.state = WindowState::Ended;
        return;
    }
    if (cycle >= w.range.first) window_row(ctx, pc, cycle);
}

} // extern "C"
