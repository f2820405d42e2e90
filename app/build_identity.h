// The build's identity for the start banner: 64 lower-case hex digits fixed at build time;
// and the commit it was built from as replays carry it (40 zeros outside a checkout).
#pragma once

namespace psx::app {
const char* build_identity();
const char* build_commit_pin();
}
