// The local pad record a netplay barrier pass stages for player 1: a scripted test word, a
// forced word through the controller policy, the live sample, or a released pad.
#pragma once

#include <cstdint>

#include "frontend/input/net_pad.h"

namespace psx::frontend {

// source: one of psx::netplay::LocalPadSource; released: the first ticks of a match.
PsxNetPad netplay_local_pad(int source, uint16_t word, int released);
// Builds the record and stages it with the match.
void netplay_stage_local_pad(int source, uint16_t word, int released);

} // namespace psx::frontend
