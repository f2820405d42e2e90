// Receipts of a route's console events ("disc-events.jsonl", one JSON line per event under
// a full audit) and the session's position as save states keep it. The receipt file is
// created new: an audit never appends to or overwrites an older one.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "savestate/routes/input_route_session.h"
#include "savestate/routes/json_text.h"
#include "savestate/routes/route_session_state.h"
#include "savestate/routes/route_switches.h"

namespace psx::savestate::route {
namespace {

// Counts the terminating zero, so the longest accepted path has 4095 characters.
constexpr size_t kPathMax = 4096;

// Paths and reasons may be absent: an empty text then.
std::string json_text(const char* text) { return psx::savestate::json_text(text ? text : ""); }

// Opens the file at the first need and keeps it in the session, so later receipts go to the same
// stream. A missing or empty capture directory, an overlong path or an existing file gives false.
bool open_receipts(Session& s) {
    if (s.receipts) return true;
    const auto dir = switches::kRouteCaptureDir.get();
    if (!dir || dir->empty()) return false;
    const std::string path = *dir + "/disc-events.jsonl";
    if (path.size() >= kPathMax) return false;
    s.receipts = psx_file_create_new(path.c_str());
    return s.receipts != nullptr;
}

// Compares a saved position with the session as it stands and changes nothing. Without meta the
// three limits are 0, so only a record with no markers and no events done can pass.
bool valid(const Session& s, const InputRouteSessionCheckpoint& c) {
    const uint32_t frames = s.meta ? s.meta->frame_count : 0;
    const uint32_t markers = s.meta ? s.meta->marker_count : 0;
    const uint32_t events = s.meta ? s.meta->console_event_count : 0;
    // The flags are 32-bit numbers in the record, so values other than 0 and 1 are possible and
    // are refused before they are compared or turned into bool.
    for (uint32_t flag : {c.extension_armed, c.pads_owned, c.route_loaded, c.all_markers_matched, c.exit_after_markers})
        if (flag >= 2) return false;
    // Boundaries may reach one past the frame count. The sum is made in 64 bits because a frame
    // count of 0xFFFFFFFF plus 1 would wrap to 0 in 32.
    return c.pads_owned == uint32_t(s.pads_owned) && c.route_loaded == uint32_t(s.route_loaded) &&
           c.exit_after_markers == uint32_t(s.exit_after_markers) && uint64_t(c.boundaries_passed) <= uint64_t(frames) + 1 &&
           c.next_marker <= markers && c.events_done <= events;
}

} // namespace
} // namespace psx::savestate::route

using namespace psx::savestate::route;

extern "C" {

FILE* psx_file_create_new(const char* path) {
    if (!path || !*path) return nullptr;
    // O_EXCL makes the existence check and the creation one step, which fopen with "w" would not
    // do: it would empty an existing file.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "w");
    // Until fdopen succeeds the descriptor belongs to this function and must be closed here.
    // Afterwards the caller's fclose releases both.
    if (!f) ::close(fd);
    return f;
}

// Returns 1 when a console event is still to be done. The boundary reported is the last one
// passed, so 12 boundaries give 11, and a count of 0 is refused before the subtraction could wrap.
int input_route_session_event_position(uint32_t* out_boundary, uint32_t* out_event) {
    const Session& s = session();
    if (!s.extension_armed || !s.meta || s.boundaries == 0 || s.events_done >= s.meta->console_event_count) return 0;
    if (out_boundary) *out_boundary = s.boundaries - 1;
    if (out_event) *out_event = s.events_done;
    return 1;
}

int input_route_session_event_receipt(uint8_t kind, uint8_t disc, int result, uint64_t runtime_frame, uint64_t cycle,
                                      int tray_open_before, int tray_open_after, int media_ready_after, uint32_t sectors,
                                      uint32_t tracks, const char* bin_path, int source_available, const char* reason) {
    // Without a full audit there is nothing to record, and that counts as success.
    if (!psx::switches::kRouteFullAudit.get()) return 1;
    Session& s = session();
    uint32_t boundary = 0, ordinal = 0;
    // The ordinal is events_done as it stands, and this function does not advance it. The receipt
    // must therefore be written before the event is counted, or the ordinal would be one too high.
    if (!input_route_session_event_position(&boundary, &ordinal)) return 0;
    if (!open_receipts(s)) return 0;
    const int n = std::fprintf(
        s.receipts,
        "{\"source_input_frame\":%u,\"route_boundary\":%u,\"runtime_frame\":%llu,\"phase\":\"before_next_input\","
        "\"ordinal\":%u,\"event\":%u,\"disc_index\":%u,\"cycle\":%llu,\"result\":%d,\"tray_open_before\":%d,"
        "\"tray_open_after\":%d,\"media_ready_after\":%d,\"actual_sectors\":%u,\"actual_tracks\":%u,"
        "\"actual_source_available\":%d,\"actual_bin_path\":%s,\"reason\":%s}\n",
        s.boundaries, boundary, static_cast<unsigned long long>(runtime_frame), ordinal, unsigned(kind),
        unsigned(disc), static_cast<unsigned long long>(cycle), result, tray_open_before, tray_open_after,
        media_ready_after, sectors, tracks, source_available, json_text(bin_path).c_str(), json_text(reason).c_str());
    // Flushed per line, so a receipt reported as written has left the stdio buffer.
    return n > 0 && std::fflush(s.receipts) == 0 ? 1 : 0;
}

int input_route_session_checkpoint_get(InputRouteSessionCheckpoint* out) {
    const Session& s = session();
    if (!out || s.release_active) return 0;
    *out = InputRouteSessionCheckpoint{s.extension_armed, s.pads_owned,  s.route_loaded, s.boundaries,
                                       s.next_marker,     s.events_done, s.all_matched,  s.exit_after_markers};
    return 1;
}

int input_route_session_checkpoint_validate(const InputRouteSessionCheckpoint* record) {
    const Session& s = session();
    return record && !s.release_active && valid(s, *record) ? 1 : 0;
}

// Works only while no receipt file is open. Session fields are set last, after the record, the
// receipt text and the write have all succeeded.
int input_route_session_checkpoint_restore(const InputRouteSessionCheckpoint* record, const char* receipts,
                                           size_t length) {
    Session& s = session();
    if (!input_route_session_checkpoint_validate(record) || s.receipts) return 0;
    if (length && !receipts) return 0;
    if (length) {
        size_t lines = 0;
        for (size_t i = 0; i < length; ++i) lines += receipts[i] == '\n';
        // One line per event done: 3 events need exactly three newlines, the third as the last
        // byte, so that the next receipt starts on a line of its own.
        if (lines != record->events_done || receipts[length - 1] != '\n') return 0;
        if (!open_receipts(s)) return 0;
        if (std::fwrite(receipts, 1, length, s.receipts) != length || std::fflush(s.receipts) != 0) return 0;
    } else if (record->events_done != 0) {
        return 0;
    }
    // Pad ownership, the loaded flag and the exit flag are not copied, because validation has
    // already required them to equal the session's.
    s.extension_armed = record->extension_armed != 0;
    s.boundaries = record->boundaries_passed;
    s.events_done = record->events_done;
    s.next_marker = record->next_marker;
    s.all_matched = record->all_markers_matched != 0;
    return 1;
}

int input_route_session_checkpoint_flush(void) {
    Session& s = session();
    return !s.receipts || std::fflush(s.receipts) == 0 ? 1 : 0;
}

} // extern "C"
