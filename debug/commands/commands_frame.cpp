// The frame and liveness commands: ping as the emulator thread answers it (a line holding
// "\"ping\"" never gets here) and the frame counter.
#include "debug/commands/command_table.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/seams/frontend.h"

void handle_ping(int id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,"
        "\"dispatch_miss_unique\":%llu,\"segment_miss_total\":%llu}",
        id, static_cast<unsigned long long>(s_frame_count), static_cast<unsigned long long>(psx_unknown_dispatch_seq()),
        static_cast<unsigned long long>(psx_unknown_dispatch_unique()),
        static_cast<unsigned long long>(psx_segment_miss_total()));
}

void handle_frame(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, static_cast<unsigned long long>(s_frame_count));
}
