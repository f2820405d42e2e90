// What temporal blending asks of render-pass generations: in-between pictures that render
// passes made for a source interval.
#pragma once

#include <cstdint>

namespace psx::gl {

// Drops every generation's valid flag (blending was reset).
void pass_gen_invalidate_all();
// The oldest valid generation matching this capture, after ageing the stale ones; -1 none.
int pass_gen_select(int capture_w, int capture_h, bool wide, int display_x, int display_y);
// Makes the selected generation current for an interval [start, end) in ticks.
void pass_gen_promote(int generation, uint64_t start, uint64_t end);
// Presents a generation's frame for a slot time; false when there is none for it.
bool pass_gen_present(uint64_t time);

} // namespace psx::gl
