// The build's identity for the start banner: 64 lower-case hex digits fixed at build time.
#pragma once

namespace psx::app {
const char* build_identity();
}
