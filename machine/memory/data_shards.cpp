/*
 * Records what a guest call read, wrote and left in registers, and replays a later call with the
 * same key, arguments and memory inputs instead of running it. psx_datashard_enter looks for a
 * shard whose inputs match live memory and applies it; failing that, it arms the single recorder.
 * The ds_note_ functions fill the recorder, and psx_datashard_ret turns it into a shard, kept in
 * memory and written to disk when a directory is set. Device access, DMA or a thread switch
 * poisons the recording, which is then dropped at its return. All state sits in s_ds, without a
 * lock.
 */
#include "machine/memory/data_shards.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "machine/clock/guest_clock.h"
#include "machine/clock/store_gate.h"
#include "machine/core/atomic_file.h"
#include "machine/core/checksums.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"

namespace {

constexpr uint32_t kPageSize = 4096;
// Rounded up, so a last page that is only partly inside the space still has its entry.
constexpr uint32_t kPageCount = (PSX_DS_SPACE + kPageSize - 1) / kPageSize;
constexpr size_t kDirSize = 1024;
constexpr uint32_t kSavedRegs = 19; // r1-r15, r24, r25, HI, LO

// Why a recording was given up; each reason has its own counter.
enum class Poison { Mmio, Dma, Thread, Budget, Stale };

using Range = std::pair<uint32_t, uint32_t>; // start offset, length

struct Shard {
    std::unique_ptr<Shard> next;
    uint32_t key = 0;
    uint32_t args[4] = {};
    // Used only to name the file: a match compares the input bytes themselves.
    uint32_t input_crc = 0;
    std::vector<Range> inputs;
    // The bytes of all input ranges back to back, in range order; output_bytes is laid out the
    // same way.
    std::vector<uint8_t> input_bytes;
    std::vector<Range> outputs;
    std::vector<uint8_t> output_bytes;
    uint32_t regs[kSavedRegs] = {};
    uint64_t cycles = 0;
    uint64_t replays = 0;
};

// The call being recorded: which bytes it read first (and what they held) and which it wrote.
struct Recorder {
    // One byte per recorder offset. first_value means something only where read_set is marked, so
    // it is never cleared between recordings.
    std::unique_ptr<uint8_t[]> read_set, write_set, first_value;
    // The pages holding marks: page_touched keeps a page from being listed twice, so pages cannot
    // overflow.
    std::array<uint8_t, kPageCount> page_touched{};
    std::array<uint32_t, kPageCount> pages{};
    uint32_t page_count = 0;
    const CPUState* ctx = nullptr;
    // sp and ra at entry identify the matching return among those of nested calls.
    uint32_t key = 0, sp = 0, ra = 0;
    uint32_t args[4] = {};
    uint64_t start_cycle = 0;
    uint32_t budget = 0;
    bool poisoned = false;
};

struct Counters {
    uint64_t enters = 0, replays = 0, armed = 0, completed = 0, poisoned = 0, verify_fail = 0;
    uint64_t bytes_replayed = 0, cycles_credited = 0;
    uint32_t shards = 0, last_key = 0, last_poison_key = 0;
    uint32_t poison_mmio = 0, poison_dma = 0, poison_thread = 0, poison_budget = 0, poison_stale = 0;
};

struct DataShardState {
    uint32_t enabled = 0;
    Recorder rec;
    std::array<std::unique_ptr<Shard>, PSX_DS_BUCKETS> buckets;
    Counters n;
    char dir[kDirSize] = {};
    bool fail_allocation = false;
    void (*poll)(CPUState*, uint32_t) = nullptr;

    // Unlinked one by one so a long chain does not recurse.
    void drop_shards() {
        // Moving next out first leaves the old head without a successor, so deleting it frees just
        // that one shard.
        for (auto& b : buckets)
            while (b) b = std::move(b->next);
    }
    ~DataShardState() { drop_shards(); }
};
DataShardState s_ds;

void poison(Poison why) {
    // Only the first reason counts. The recording stays open but takes no more notes until its
    // return or a stop.
    if (!g_ds_recording || s_ds.rec.poisoned) return;
    s_ds.rec.poisoned = true;
    ++s_ds.n.poisoned;
    s_ds.n.last_poison_key = s_ds.rec.key;
    switch (why) {
        case Poison::Mmio: ++s_ds.n.poison_mmio; break;
        case Poison::Dma: ++s_ds.n.poison_dma; break;
        case Poison::Thread: ++s_ds.n.poison_thread; break;
        case Poison::Budget: ++s_ds.n.poison_budget; break;
        case Poison::Stale: ++s_ds.n.poison_stale; break;
    }
}

// The recorder offset of a guest address: RAM, the scratchpad after it, or false (an
// access outside both poisons unless it reads the BIOS).
bool recorder_offset(uint32_t a, uint32_t width, uint32_t* off) {
    // Offsets are aligned down to the access width: with a 2 MB RAM mask, a word at 0x80212346
    // becomes offset 0x12344, so mirrors and segments share one mark.
    if ((a & 0x1F800000u) == 0) {
        *off = (a & 0x1FFFFFFFu & g_psx_ram_mask) & ~(width - 1);
        return true;
    }
    // The scratchpad's 1 KB follows RAM in the offset space, whatever segment the address uses.
    if ((a & 0x1FFFFC00u) == 0x1F800000u) {
        *off = PSX_DS_SCRATCH_BASE + ((a & 0x3FFu) & ~(width - 1));
        return true;
    }
    if ((a & 0x1FFFFFFFu) < 0x1FC00000u) poison(Poison::Mmio);
    return false;
}

uint8_t current_byte(uint32_t off) {
    return off < PSX_DS_SCRATCH_BASE ? g_psx_ram[off] : g_psx_scratchpad[off - PSX_DS_SCRATCH_BASE];
}

// Must accompany each new mark: clear_touched and build_ranges visit only listed pages, so an
// unlisted mark would miss the shard and leak into the next recording.
void touch(uint32_t off) {
    const uint32_t page = off / kPageSize;
    if (s_ds.rec.page_touched[page]) return;
    s_ds.rec.page_touched[page] = 1;
    s_ds.rec.pages[s_ds.rec.page_count++] = page;
}

// One more distinct byte; false (and poisoned) past the budget.
bool spend() {
    // Counts reads and writes separately, so a byte first read and then written costs two.
    if (++s_ds.rec.budget <= PSX_DS_BUDGET) return true;
    poison(Poison::Budget);
    return false;
}

bool allocate_recorder() {
    Recorder& r = s_ds.rec;
    if (r.read_set && r.write_set && r.first_value) return true;
    if (s_ds.fail_allocation) return false;
    // The arrays start zeroed because later clearing covers touched pages only. They are kept for
    // the next recording, and a partial allocation is released whole.
    r.read_set.reset(new (std::nothrow) uint8_t[PSX_DS_SPACE]());
    r.write_set.reset(new (std::nothrow) uint8_t[PSX_DS_SPACE]());
    r.first_value.reset(new (std::nothrow) uint8_t[PSX_DS_SPACE]());
    if (r.read_set && r.write_set && r.first_value) return true;
    r.read_set.reset();
    r.write_set.reset();
    r.first_value.reset();
    return false;
}

// Clears only what the last recording touched.
void clear_touched() {
    Recorder& r = s_ds.rec;
    for (uint32_t i = 0; i < r.page_count; ++i) {
        const uint32_t page = r.pages[i];
        const uint32_t start = page * kPageSize;
        // The last page may reach past the space, so its length is cut to what the arrays hold.
        const uint32_t len = std::min(kPageSize, PSX_DS_SPACE - start);
        if (r.read_set) std::memset(r.read_set.get() + start, 0, len);
        if (r.write_set) std::memset(r.write_set.get() + start, 0, len);
        r.page_touched[page] = 0;
    }
    r.page_count = 0;
    r.budget = 0;
    r.poisoned = false;
}

// Every maximal run of marked bytes, in address order, and the bytes of the runs.
void build_ranges(const uint8_t* marks, const uint8_t* values, std::vector<Range>* ranges,
                  std::vector<uint8_t>* bytes) {
    Recorder& r = s_ds.rec;
    // Pages are listed in the order of first touch; sorting them lets a run continue across a page
    // boundary.
    std::sort(r.pages.begin(), r.pages.begin() + r.page_count);
    ranges->reserve(64);
    bool open = false;
    for (uint32_t i = 0; i < r.page_count; ++i) {
        const uint32_t start = r.pages[i] * kPageSize;
        const uint32_t end = std::min(start + kPageSize, PSX_DS_SPACE);
        for (uint32_t o = start; o < end; ++o) {
            if (!marks[o]) {
                open = false;
                continue;
            }
            // The adjacency test matters when pages are skipped: with pages 3 and 5 touched, a run
            // ending at 0x3FFF is still open at 0x5000 but must not be extended.
            if (open && ranges->back().first + ranges->back().second == o)
                ++ranges->back().second;
            else
                ranges->emplace_back(o, 1u);
            open = true;
            // Without values, as for outputs, the byte comes from memory now, which is what the
            // call finally left there.
            bytes->push_back(values ? values[o] : current_byte(o));
        }
    }
}

// Compares live memory with the recorded first reads, in the order build_ranges stored them. A
// shard with no inputs matches on key and arguments alone.
bool inputs_match(const Shard& s) {
    size_t k = 0;
    for (const Range& range : s.inputs) {
        for (uint32_t i = 0; i < range.second; ++i)
            if (current_byte(range.first + i) != s.input_bytes[k++]) return false;
    }
    return true;
}

// Index 0 to 14 is r1 to r15, then r24, r25, HI and LO. Capture, replay and the file all use this
// order.
uint32_t* saved_reg(CPUState* ctx, uint32_t i) {
    if (i < 15) return &ctx->gpr[i + 1];
    if (i == 15) return &ctx->gpr[24];
    if (i == 16) return &ctx->gpr[25];
    return i == 17 ? &ctx->hi : &ctx->lo;
}

// Stores the outputs, sets the registers, then lets the recorded time pass. It runs with no
// recording open, so its own stores are not noted.
void apply(CPUState* ctx, const Shard& s) {
    size_t k = 0;
    for (const Range& range : s.outputs) {
        const bool ram = range.first < PSX_DS_SCRATCH_BASE;
        // Offsets past RAM already include PSX_DS_SCRATCH_BASE, so the base is 0x1F000000: with a
        // scratch base of 0x800000 the sum is 0x1F800000.
        const uint32_t base = ram ? 0x80000000u : 0x1F000000u;
        // Goes through the bus rather than straight to the array, so the store hooks see replayed
        // bytes too.
        for (uint32_t i = 0; i < range.second; ++i) psx_write_byte(base + range.first + i, s.output_bytes[k++]);
        if (ram) dirty_ram_mark_executable_range(range.first, range.second);
    }
    for (uint32_t i = 0; i < kSavedRegs; ++i) *saved_reg(ctx, i) = s.regs[i];
    s_ds.n.bytes_replayed += s.output_bytes.size();
    // The call's time passes as it did, with interrupts taken as if at the return.
    const uint32_t ra = ctx->gpr[31];
    // r31 is not among the saved registers, so this is the current caller's return address, not
    // the recorded one.
    ctx->pc = ra;
    uint64_t left = s.cycles;
    while (left) {
        // Time passes in slices so that the poll can run between them: 250 cycles with a step of
        // 100 would go as 100, 100 and 50.
        const uint32_t step = (uint32_t)std::min<uint64_t>(left, PSX_DS_REPLAY_STEP);
        psx_advance_cycles(step);
        left -= step;
        if (!s_ds.poll) continue;
        ctx->pc = ra;
        s_ds.poll(ctx, ra);
        // A poll that leaves pc at 0 counts as having come back to the return address.
        if (ctx->pc == 0) ctx->pc = ra;
        if (ctx->pc != ra) break; // the handler sent control elsewhere: its time is its own
    }
    // After an early break, only the cycles that really passed are credited.
    s_ds.n.cycles_credited += s.cycles - left;
}

// Little-endian layout: the fixed fields end at byte 124 (48 + 19 * 4), so PSX_DS_FILE_HEADER must
// be at least that. Input ranges, input bytes, output ranges and output bytes follow, sized by the
// four counts.
std::vector<uint8_t> file_bytes(const Shard& s) {
    std::vector<uint8_t> out(PSX_DS_FILE_HEADER);
    using psx::le::put32;
    std::memcpy(out.data(), PSX_DS_FILE_MAGIC, 4);
    put32(&out[4], s.key);
    psx::le::put64(&out[8], s.cycles);
    put32(&out[16], (uint32_t)s.inputs.size());
    put32(&out[20], (uint32_t)s.outputs.size());
    put32(&out[24], (uint32_t)s.input_bytes.size());
    put32(&out[28], (uint32_t)s.output_bytes.size());
    for (uint32_t i = 0; i < 4; ++i) put32(&out[32 + 4 * i], s.args[i]);
    for (uint32_t i = 0; i < kSavedRegs; ++i) put32(&out[48 + 4 * i], s.regs[i]);
    auto add_ranges = [&out](const std::vector<Range>& ranges) {
        for (const Range& r : ranges) {
            const size_t at = out.size();
            out.resize(at + 8);
            put32(&out[at], r.first);
            put32(&out[at + 4], r.second);
        }
    };
    add_ranges(s.inputs);
    out.insert(out.end(), s.input_bytes.begin(), s.input_bytes.end());
    add_ranges(s.outputs);
    out.insert(out.end(), s.output_bytes.begin(), s.output_bytes.end());
    return out;
}

// Creates the directory and its parents; existing ones are fine.
void make_dirs(const char* dir) {
    char path[kDirSize];
    std::snprintf(path, sizeof path, "%s", dir);
    // Starts after the first character so a leading slash is not cut to an empty path: "/a/b"
    // makes "/a", then "/a/b".
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        ::mkdir(path, 0755);
        *p = '/';
    }
    ::mkdir(path, 0755);
}

// The result of the write is not checked, since the shard also lives in memory and replays from
// there.
void write_file(const Shard& s) {
    if (!s_ds.dir[0]) return;
    char path[kDirSize + 32];
    std::snprintf(path, sizeof path, "%s/%08X_%08X.dss", s_ds.dir, s.key, s.input_crc);
    make_dirs(s_ds.dir);
    const std::vector<uint8_t> bytes = file_bytes(s);
    psx_write_file_atomically(path, bytes.data(), bytes.size());
}

// The recording as a shard; null when memory runs out.
std::unique_ptr<Shard> finish_recording(CPUState* ctx) {
    Recorder& r = s_ds.rec;
    try {
        auto s = std::make_unique<Shard>();
        s->key = r.key;
        std::memcpy(s->args, r.args, sizeof s->args);
        build_ranges(r.read_set.get(), r.first_value.get(), &s->inputs, &s->input_bytes);
        // Must run before the marks are cleared and before the guest continues, because the output
        // values are read from live memory.
        build_ranges(r.write_set.get(), nullptr, &s->outputs, &s->output_bytes);
        s->input_crc = crc32_compute(s->input_bytes.data(), s->input_bytes.size());
        for (uint32_t i = 0; i < kSavedRegs; ++i) s->regs[i] = *saved_reg(ctx, i);
        s->cycles = psx_get_cycle_count() - r.start_cycle;
        return s;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Closes the recorder whatever its state: the gates are released and the marks cleared, while
// finished shards stay.
void stop_recording() {
    g_ds_recording = 0;
    psx_store_gate_set(PSX_STORE_GATE_DATA_SHARDS, 0);
    psx_load_gate_set(PSX_LOAD_GATE_DATA_SHARDS, 0);
    s_ds.rec.ctx = nullptr;
    clear_touched();
}

} // namespace

namespace psx {
// With no poll attached, a replay still advances the full time but gives no chance to take
// interrupts in between.
void data_shards_attach_replay_poll(void (*poll)(CPUState* ctx, uint32_t pc)) { s_ds.poll = poll; }

void data_shards_reset_for_tests() {
    // Comes before the arrays are freed, since it clears their marks and closes the gates.
    stop_recording();
    s_ds.enabled = 0;
    s_ds.drop_shards();
    s_ds.n = Counters{};
    s_ds.dir[0] = '\0';
    s_ds.fail_allocation = false;
    s_ds.rec.read_set.reset();
    s_ds.rec.write_set.reset();
    s_ds.rec.first_value.reset();
}

void data_shards_fail_allocation_for_tests(bool fail) { s_ds.fail_allocation = fail; }
} // namespace psx

extern "C" {

int g_ds_recording = 0;

void ds_note_read(uint32_t addr, uint32_t width) {
    if (!g_ds_recording || s_ds.rec.poisoned) return;
    uint32_t off;
    if (!recorder_offset(addr, width, &off)) return;
    Recorder& r = s_ds.rec;
    for (uint32_t i = 0; i < width; ++i, ++off) {
        // A byte the call wrote earlier is its own result, not an input; a byte read before keeps
        // its first value.
        if (r.write_set[off] || r.read_set[off]) continue;
        r.read_set[off] = 1;
        // Taken from memory at once, so a read must be noted before any later store changes the
        // byte.
        r.first_value[off] = current_byte(off);
        touch(off);
        if (!spend()) return;
    }
}

void ds_note_write(uint32_t addr, uint32_t width) {
    if (!g_ds_recording || s_ds.rec.poisoned) return;
    uint32_t off;
    if (!recorder_offset(addr, width, &off)) return;
    Recorder& r = s_ds.rec;
    for (uint32_t i = 0; i < width; ++i, ++off) {
        if (r.write_set[off]) continue;
        r.write_set[off] = 1;
        // Comes before the budget check, so even the byte that exceeds the budget is cleared
        // later.
        touch(off);
        if (!spend()) return;
    }
}

void ds_note_dma_write(uint32_t, uint32_t) { poison(Poison::Dma); }
void ds_note_thread_switch(void) { poison(Poison::Thread); }
void ds_note_mmio(void) { poison(Poison::Mmio); }

// Returns 1 when a shard was applied, with registers and pc already set, and 0 when the caller
// must run the function itself, recorded or not.
int psx_datashard_enter(CPUState* ctx, uint32_t key) {
    if (!s_ds.enabled || !ctx) return 0;
    ++s_ds.n.enters;
    s_ds.n.last_key = key;
    Recorder& r = s_ds.rec;
    if (g_ds_recording) {
        // Calls made by the recorded function are part of its recording.
        if (ctx != r.ctx || key == r.key) poison(Poison::Stale);
        return 0;
    }
    // The four argument registers, r4 to r7.
    const uint32_t* a = &ctx->gpr[4];
    // The mask needs PSX_DS_BUCKETS to be a power of two. Keys that differ only in their low two
    // bits share a bucket and are told apart by the full comparison.
    for (Shard* s = s_ds.buckets[(key >> 2) & (PSX_DS_BUCKETS - 1)].get(); s; s = s->next.get()) {
        if (s->key != key || std::memcmp(s->args, a, sizeof s->args) != 0) continue;
        if (!inputs_match(*s)) {
            // Counts rejected shards, not calls: one key and argument set can have several shards
            // for different memory contents, and the search goes on.
            ++s_ds.n.verify_fail;
            continue;
        }
        ++s->replays;
        ++s_ds.n.replays;
        apply(ctx, *s);
        return 1;
    }
    // Without memory for the recorder the function simply runs unrecorded.
    if (!allocate_recorder()) return 0;
    clear_touched();
    r.ctx = ctx;
    r.key = key;
    r.sp = ctx->gpr[29];
    r.ra = ctx->gpr[31];
    std::memcpy(r.args, a, sizeof r.args);
    r.start_cycle = psx_get_cycle_count();
    g_ds_recording = 1;
    // The gates make stores and loads leave their fast paths, so that they reach the ds_note_
    // functions.
    psx_store_gate_set(PSX_STORE_GATE_DATA_SHARDS, 1);
    psx_load_gate_set(PSX_LOAD_GATE_DATA_SHARDS, 1);
    ++s_ds.n.armed;
    return 0;
}

void psx_datashard_ret(CPUState* ctx) {
    Recorder& r = s_ds.rec;
    // Returns of nested calls differ in sp or ra and pass by; only the recorded call's own return,
    // with both as at entry, closes the recording.
    if (!g_ds_recording || ctx != r.ctx || ctx->gpr[29] != r.sp || ctx->gpr[31] != r.ra) return;
    // Recording ends before the shard is built, so nothing is noted meanwhile; the marks
    // themselves stay until stop_recording below.
    g_ds_recording = 0;
    psx_store_gate_set(PSX_STORE_GATE_DATA_SHARDS, 0);
    psx_load_gate_set(PSX_LOAD_GATE_DATA_SHARDS, 0);
    if (!r.poisoned) {
        std::unique_ptr<Shard> s = finish_recording(ctx);
        if (s) {
            write_file(*s);
            auto& head = s_ds.buckets[(s->key >> 2) & (PSX_DS_BUCKETS - 1)];
            // The newest shard goes to the front of its bucket and is tried first.
            s->next = std::move(head);
            head = std::move(s);
            ++s_ds.n.completed;
            ++s_ds.n.shards;
        }
    }
    stop_recording();
}

void ds_set_enabled(uint32_t flag) {
    s_ds.enabled = flag ? 1u : 0u;
    // Switching off drops a running recording but keeps the finished shards, which can replay
    // again once enabled.
    if (!s_ds.enabled && g_ds_recording) stop_recording();
}

void ds_init(const char* root, const char* game) {
    // An empty directory means shards are kept in memory only.
    s_ds.dir[0] = '\0';
    if (!root || !*root || !game || !*game) return;
    const int n = std::snprintf(s_ds.dir, sizeof s_ds.dir, "%s/%s/datashards", root, game);
    if (n < 0 || (size_t)n >= sizeof s_ds.dir) s_ds.dir[0] = '\0'; // too long: no files rather than wrong ones
}

// Writes the members without enclosing braces, for the caller to embed. As with snprintf, a result
// of size or more means the text was cut.
int ds_stats_json(char* buf, size_t size) {
    const Counters& n = s_ds.n;
    return std::snprintf(
        buf, size,
        "\"enabled\":%d,\"enters\":%llu,\"replays\":%llu,\"captures_armed\":%llu,\"captures_ok\":%llu,"
        "\"captures_poisoned\":%llu,\"verify_fail\":%llu,\"shards\":%u,\"bytes_replayed\":%llu,"
        "\"cyc_credited\":%llu,\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\","
        "\"poison_mmio\":%u,\"poison_dma\":%u,\"poison_thread\":%u,\"poison_budget\":%u,"
        "\"poison_stale\":%u",
        (int)s_ds.enabled, (unsigned long long)n.enters, (unsigned long long)n.replays, (unsigned long long)n.armed,
        (unsigned long long)n.completed, (unsigned long long)n.poisoned, (unsigned long long)n.verify_fail, n.shards,
        (unsigned long long)n.bytes_replayed, (unsigned long long)n.cycles_credited, g_ds_recording ? 1 : 0, n.last_key,
        n.last_poison_key, n.poison_mmio, n.poison_dma, n.poison_thread, n.poison_budget, n.poison_stale);
}

} // extern "C"
