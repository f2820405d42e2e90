// Geometry correction: one cell per screen position with the precise position the last
// projection there produced, trusted within the current generation G. Speculation pauses
// it; checkpoints undo what a speculative run wrote.
#include <cstdlib>
#include <cstring>

#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/gte/precision_queries.h"
#include "machine/seams/devices.h"

namespace {

constexpr uint32_t kSide = 2048;
// 2048 * 2048 gives 4194304 cells; at 16 bytes a cell the table takes 64 MiB.
constexpr uint32_t kCells = kSide * kSide;
constexpr uint32_t kFirstLogCapacity = 16384;

// A cell counts only while its generation equals the table's, so raising the table's number
// empties it without touching memory.
struct Cell {
    int32_t x, y;
    uint32_t generation;
    // Set when two stores of one generation disagree; the cell then gives no answer until the
    // generation changes or a rollback restores it.
    uint32_t conflict;
};

// The whole cell as it stood before its first write inside the checkpoint.
struct UndoEntry {
    Cell* cell;
    Cell before;
};

struct CorrectionTable {
    bool enabled = false;
    Cell* table = nullptr; // kCells, allocated on first enable
    uint32_t generation = 1;
    uint64_t lookups = 0, hits = 0, stale = 0, conflicts = 0;
    int spec_depth = 0;
    // An invalidation came during speculation; the bump it asks for waits until the outermost
    // speculation ends.
    bool spec_dirty = false;
    // Checkpoint.
    int ck_depth = 0;
    // One bit per cell, set once that cell is in the log; the outermost rollback clears the bits
    // it finds logged.
    uint64_t* bitmap = nullptr;
    UndoEntry* log = nullptr;
    uint32_t log_size = 0, log_capacity = 0;
    // The table as it was when the checkpoint began; a table allocated later differs from it, and
    // its writes cannot be logged.
    Cell* ck_table = nullptr;
    uint32_t ck_generation = 0;
    int ck_spec_depth = 0;
    bool ck_spec_dirty = false;
    // Some write went unlogged, so the log can no longer restore the table and the rollback has to
    // start a new generation.
    bool overflow = false;
};
CorrectionTable s_corr;

inline int32_t sx_of(uint32_t sxy) { return (int16_t)(sxy & 0xFFFFu); }
inline int32_t sy_of(uint32_t sxy) { return (int16_t)(sxy >> 16); }
// Needs both coordinates in -1024..1023: (-1024, -1024) gives 0, (0, 0) gives 2098176 and (1023,
// 1023) gives 4194303, the last cell.
inline uint32_t cell_index(int32_t sx, int32_t sy) { return (uint32_t)(sy + 1024) * kSide + (uint32_t)(sx + 1024); }

void bump() {
    psx::gte::nclip_memo_forget();
    // Before the count wraps, the cells are wiped and it restarts at 1; otherwise old cells would
    // match again once their numbers came round.
    if (s_corr.generation == 0xFFFFFFFFu) {
        if (s_corr.table) std::memset(static_cast<void*>(s_corr.table), 0, sizeof(Cell) * kCells);
        s_corr.generation = 1;
        return;
    }
    ++s_corr.generation;
}

// Must run before the cell changes. A failure here only raises overflow; the store still goes
// ahead.
void log_cell(Cell* c) {
    if (s_corr.table != s_corr.ck_table || !s_corr.bitmap) {
        s_corr.overflow = true;
        return;
    }
    const uint32_t i = (uint32_t)(c - s_corr.table);
    uint64_t& word = s_corr.bitmap[i >> 6];
    const uint64_t mask = uint64_t(1) << (i & 63);
    // A second write in the same checkpoint must not be logged, since it would record a value the
    // checkpoint itself produced.
    if (word & mask) return;
    if (s_corr.log_size == s_corr.log_capacity) {
        const uint32_t cap = s_corr.log_capacity ? s_corr.log_capacity * 2 : kFirstLogCapacity;
        void* p = std::realloc(static_cast<void*>(s_corr.log), (size_t)cap * sizeof(UndoEntry));
        // The old log stays in place when realloc fails, so entries already taken can still be
        // undone.
        if (!p) {
            s_corr.overflow = true;
            return;
        }
        s_corr.log = static_cast<UndoEntry*>(p);
        s_corr.log_capacity = cap;
    }
    s_corr.log[s_corr.log_size++] = {c, *c};
    word |= mask;
}

// On a miss it returns 0 and leaves x and y untouched. Refusals before the count are not in the
// statistics, so lookups equals hits plus stale plus conflicts.
int lookup(uint32_t sxy, int32_t* x, int32_t* y, bool counting) {
    const int32_t sx = sx_of(sxy), sy = sy_of(sxy);
    if (s_corr.spec_depth > 0 || !s_corr.enabled || !s_corr.table) return 0;
    if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return 0;
    if (counting) ++s_corr.lookups;
    const Cell& c = s_corr.table[cell_index(sx, sy)];
    if (c.generation != s_corr.generation) {
        if (counting) ++s_corr.stale;
        return 0;
    }
    if (c.conflict) {
        if (counting) ++s_corr.conflicts;
        return 0;
    }
    if (counting) ++s_corr.hits;
    if (x) *x = c.x;
    if (y) *y = c.y;
    return 1;
}

} // namespace

namespace psx::gte {

bool speculating() { return s_corr.spec_depth > 0; }
bool correction_enabled() { return s_corr.enabled; }
uint32_t correction_generation() { return s_corr.generation; }
void correction_set_generation_for_tests(uint32_t g) { s_corr.generation = g; }

void correction_store(uint32_t sxy, int64_t x, int64_t y) {
    const int32_t sx = sx_of(sxy), sy = sy_of(sxy);
    if (s_corr.spec_depth > 0 || !s_corr.enabled || !s_corr.table || !pgxp_position_fallback()) return;
    // The accepted range is one narrower on each side than in lookup, so no store fills the cells
    // at -1024 and 1023.
    if (sx < -1023 || sx > 1022 || sy < -1023 || sy > 1022) return; // the clamp edges say nothing
    Cell* c = &s_corr.table[cell_index(sx, sy)];
    if (s_corr.ck_depth > 0) log_cell(c);
    // The first store of a generation claims the cell and a repeat of the same position changes
    // nothing. If (100, 50) is followed by (100, 51) for one sxy, the first stays but the cell
    // becomes a conflict.
    if (c->generation != s_corr.generation) {
        *c = {(int32_t)x, (int32_t)y, s_corr.generation, 0};
    } else if (c->x != (int32_t)x || c->y != (int32_t)y) {
        c->conflict = 1;
    }
}

} // namespace psx::gte

extern "C" {

// Every call clears the statistics and starts a new generation, even if the setting is unchanged.
// Turning it off keeps the table allocated, and a failed allocation leaves it off.
void gte_geometry_correction_set(int on) {
    s_corr.lookups = s_corr.hits = s_corr.stale = s_corr.conflicts = 0;
    s_corr.enabled = on != 0;
    if (s_corr.enabled && !s_corr.table) {
        s_corr.table = static_cast<Cell*>(std::calloc(kCells, sizeof(Cell)));
        if (!s_corr.table) s_corr.enabled = false;
    }
    bump();
    psx::machine_gpu_seams.gpu_pgxp_rederive_enable();
}

int gte_geometry_correction_enabled(void) { return s_corr.enabled ? 1 : 0; }
int gte_geometry_correction_hits(void) { return (int)s_corr.hits; }

void gte_geometry_correction_stats(uint64_t* lookups, uint64_t* hits, uint64_t* stale, uint64_t* conflicts) {
    if (lookups) *lookups = s_corr.lookups;
    if (hits) *hits = s_corr.hits;
    if (stale) *stale = s_corr.stale;
    if (conflicts) *conflicts = s_corr.conflicts;
}

int gte_geometry_correction_lookup(uint32_t sxy, int32_t* x, int32_t* y) { return lookup(sxy, x, y, true); }
int gte_geometry_correction_lookup_probe(uint32_t sxy, int32_t* x, int32_t* y) { return lookup(sxy, x, y, false); }

// While speculating the bump is only noted; lookups and stores are refused then anyway, so no old
// cell can be used in between.
void gte_precision_timeline_invalidate(void) {
    pgxp_invalidate_all();
    if (s_corr.spec_depth > 0)
        s_corr.spec_dirty = true;
    else
        bump();
}

// Calls nest. Only the outermost begin clears the dirty mark, so an invalidation seen by an outer
// level survives an inner begin.
void gte_precision_speculative_begin(void) {
    if (s_corr.spec_depth++ == 0) s_corr.spec_dirty = false;
    pgxp_suppress_begin();
}

void gte_precision_speculative_end(void) {
    // An end without a begin is dropped here, which keeps the pgxp suppress calls paired.
    if (s_corr.spec_depth <= 0) return;
    pgxp_suppress_end();
    if (--s_corr.spec_depth == 0 && s_corr.spec_dirty) {
        bump();
        s_corr.spec_dirty = false;
    }
}

void gte_precision_checkpoint_begin(void) {
    pgxp_checkpoint_begin();
    // An inner begin only raises the depth, so the saved state is that of the outermost one.
    if (s_corr.ck_depth++ > 0) return;
    // If this allocation fails the bitmap stays null, log_cell reports overflow, and the rollback
    // discards the generation instead.
    if (s_corr.table && !s_corr.bitmap) s_corr.bitmap = static_cast<uint64_t*>(std::calloc(kCells / 64, 8));
    s_corr.log_size = 0;
    s_corr.ck_table = s_corr.table;
    s_corr.ck_generation = s_corr.generation;
    s_corr.ck_spec_depth = s_corr.spec_depth;
    s_corr.ck_spec_dirty = s_corr.spec_dirty;
}

void gte_precision_checkpoint_rollback(void) {
    // Inner rollbacks leave the table alone; its writes are undone only when the depth returns to
    // 0.
    if (s_corr.ck_depth > 0 && --s_corr.ck_depth == 0) {
        for (uint32_t i = s_corr.log_size; i-- > 0;) {
            const UndoEntry& e = s_corr.log[i];
            *e.cell = e.before;
            const uint32_t bit = (uint32_t)(e.cell - s_corr.table);
            // Clearing just the logged bits leaves the bitmap empty for the next checkpoint
            // without wiping its 512 KiB.
            s_corr.bitmap[bit >> 6] &= ~(uint64_t(1) << (bit & 63));
        }
        s_corr.log_size = 0;
        s_corr.spec_depth = s_corr.ck_spec_depth;
        s_corr.spec_dirty = s_corr.ck_spec_dirty;
        // Going back to the saved number revives the cells stamped with it, which is right only if
        // every write was logged. A current number below the saved one, as after a wrap, means
        // cells may have been wiped.
        if (!s_corr.overflow && s_corr.table == s_corr.ck_table && s_corr.generation >= s_corr.ck_generation) {
            s_corr.generation = s_corr.ck_generation;
        } else {
            s_corr.overflow = false;
            bump();
        }
    }
    pgxp_checkpoint_rollback();
}

} // extern "C"
