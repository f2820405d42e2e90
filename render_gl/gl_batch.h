// Turning primitives into batched GL draws under the console's order, blend and mask rules.
#pragma once

namespace psx::gl {

// Draw and empty a batch; nothing when it is empty. Flat first, then textured, whenever
// something outside a batch draws on or reads the surface.
void flush_flat_batch_impl();
void flush_tex_batch_impl();
// The flat batch, only when it holds lines.
void flush_line_batch();
// Counts a flush at a call site (table 0 textured, 1 flat) when that batch is not empty.
void batch_site_note(int table, int site);
// The per-primitive write bookkeeping: pack and stale rectangles, events, counters.
void mark_prim_dirty(const float* x, const float* y, int count);

} // namespace psx::gl
