// Environment switches of the GPU (table: gpu_switches.cpp).
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_GPU_DMA_MODEL": the timed GP0 model as set (nullopt when unset); read at each GPU init.
extern const env::Switch<std::optional<std::string>> kGpuDmaModel;
// "PSX_POLLHACK_VBLANK": the status-poll VBlank aid, on when the first character is '1'.
// Read once, on the first occasion.
extern const env::Switch<bool> kPollhackVblank;
// "PSX_NET_VRAM_DIRTY_VERIFY": on for a non-empty value not starting with '0'. Read once.
extern const env::Switch<bool> kNetVramDirtyVerify;
// "PSX_SCREEN": a screen kind name that overrides the set kind; read at each table rebuild.
extern const env::Switch<std::optional<std::string>> kScreen;
// "PSX_SOURCE_DEVICE_HISTORY_PROBE" = "1" exactly: the device history probe writes its
// files. Read once.
extern const env::Switch<bool> kDeviceHistoryProbe;
// "PSX_INPUT_ROUTE_CAPTURE_DIR": the folder of the comparison captures; read at each use.
extern const env::Switch<std::optional<std::string>> kCaptureDir;
// "PSX_E_SURVEY" = "1" exactly: the end-of-run survey prints. Read once.
extern const env::Switch<bool> kESurvey;

} // namespace psx::switches
