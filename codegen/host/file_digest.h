// File digests for start-up: the system crypto library first, our own SHA-256 when it fails.
#pragma once

#include <cstdint>
#include <cstdio>

namespace codegen_host {

// Our own SHA-256 over the rest of a stream, read in 1 MiB pieces. False unless the stream
// was read to its end.
bool sha256_stream_own(FILE* f, uint8_t out[32]);

} // namespace codegen_host
