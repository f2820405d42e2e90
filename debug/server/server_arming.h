// What a server start arms from the environment, in two steps around the socket: the
// switches that need none (pad type, recorded frame, read watch, probes, cycle watch),
// and, once the rings exist, the function trace, filter and write-trace ranges.
#pragma once

namespace psx::debug {

void arm_before_socket();
void arm_after_rings();

} // namespace psx::debug
