#include "frontend/disc_tray.h"

namespace psx::frontend {

// A one-disc session has nothing to change to.
int psx_disc_tray_auto_poll(int, int) { return -1; }

} // namespace psx::frontend
