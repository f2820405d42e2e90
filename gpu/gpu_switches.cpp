/*
 * Binds each GPU environment variable to the parser that turns its text into a value and, where
 * ReadAt::EachUse is given, to a fresh read at every use.
 */
#include "gpu/gpu_switches.h"

namespace psx::switches {

using env::ReadAt;

const env::Switch<std::optional<std::string>> kGpuDmaModel{"PSX_GPU_DMA_MODEL", env::optional_text, ReadAt::EachUse};
// "10" turns this on, since just the first character counts; the equals_one switches stay off.
const env::Switch<bool> kPollhackVblank{"PSX_POLLHACK_VBLANK", env::starts_with_one};
const env::Switch<bool> kNetVramDirtyVerify{"PSX_NET_VRAM_DIRTY_VERIFY", env::set_nonempty_not_zero};
const env::Switch<std::optional<std::string>> kScreen{"PSX_SCREEN", env::optional_text, ReadAt::EachUse};
const env::Switch<bool> kDeviceHistoryProbe{"PSX_SOURCE_DEVICE_HISTORY_PROBE", env::equals_one};
const env::Switch<std::optional<std::string>> kCaptureDir{"PSX_INPUT_ROUTE_CAPTURE_DIR", env::optional_text,
                                                          ReadAt::EachUse};
const env::Switch<bool> kESurvey{"PSX_E_SURVEY", env::equals_one};

} // namespace psx::switches
