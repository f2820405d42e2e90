// Hands the devices the calls they make through their seam table, as the program (or a
// test program linking this layer) starts.
#include "devices/seams/debug.h"

namespace {
const bool filled = [] {
    psx::DevicesDebugSeams& s = psx::devices_debug_seams;
    s.host_span_begin = host_span_begin;
    s.host_span_end = host_span_end;
    s.debug_server_update_poll = debug_server_update_poll;
    s.card_data_writes_arm = card_data_writes_arm;
    s.card_read_summary_record = card_read_summary_record;
    s.starvation_ring_record = starvation_ring_record;
    return true;
}();
} // namespace
