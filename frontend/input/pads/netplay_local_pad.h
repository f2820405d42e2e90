// The local pad record a netplay barrier pass stages for player 1: a scripted test word, a
// forced word through the controller policy, the live sample, or a released pad.
#pragma once

#include <cstdint>

#include "frontend/input/pads/net_pad.h"
#include "frontend/input/pads/pad_ext.h"

namespace psx::frontend {

// source: one of psx::netplay::LocalPadSource; released: the first ticks of a match. With
// transform ops (a mod's netplay input plugin), the record goes through their pad transform,
// with the host's extra values when the pad was sampled rather than forced.
PsxNetPad netplay_local_pad(int source, uint16_t word, int released, const PadExtOps* transform = nullptr);
// Builds the record and stages it with the match; the transform applies while a mod's
// netplay input plugin is active and this peer plays slot 0.
void netplay_stage_local_pad(int source, uint16_t word, int released);

} // namespace psx::frontend
