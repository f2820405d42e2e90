// The start-up receipt an external OpenXR launcher waits for: written once the session is
// running and tracking (and the requested start slot has loaded), or as a failure when
// that load cannot happen. The file is created whole or not at all.
#pragma once

#include <cstdint>

#include "machine/exported.h"

namespace psx::frontend {

// One frame's step; the first call reads the switches and arms the receipt.
void readiness_receipt_frame(uint64_t frame);
bool readiness_receipt_armed();
bool readiness_receipt_written();
void readiness_receipt_reset(); // tests

} // namespace psx::frontend

PSX_BEGIN_DECLS
/* Start-up's outcome of the start-slot request: the slot and an error text (null: none). */
PSX_EXPORT void openxr_ready_record_load_request(int slot, const char* error);
PSX_END_DECLS
