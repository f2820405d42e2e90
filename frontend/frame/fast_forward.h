// The fast-forward state other steps read.
#pragma once

namespace psx::frontend {

// Set when fast forward, load acceleration or the FMV skip runs the guest unpaced this frame.
bool fast_forward_active();
void set_fast_forward_active(bool on);

// -1 for "max", else the speed from 1.0 upward in tenths.
double manual_fast_forward_multiplier();

} // namespace psx::frontend
