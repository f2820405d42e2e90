/*
 * Publishes a JSON receipt about the OpenXR session, driven once per frame by
 * readiness_receipt_frame. The first frame reads two switches and arms the path; start-up hands in
 * its load outcome through openxr_ready_record_load_request, which may come before that. Each
 * armed frame adopts a matching request, follows OpenXR session changes, checks whether the load
 * has finished, and writes once success or failure is settled. All of it shares s_receipt, where
 * the recorded request outlives a reset of the receipt and can be adopted again.
 */
#include "frontend/frame/readiness_receipt.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "config/file_replace.h"
#include "frontend/frontend_switches.h"
#include "frontend/session/runtime_reports.h"
#include "render_gl/xr/openxr_layer.h"
#include "savestate/slots/savestate_status.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr int kHighestSlot = 11;
constexpr uint64_t kRetryMs = 1000;
constexpr size_t kReceiptBytes = 2048;

// A start-slot request as start-up (or the first frame) recorded it.
struct LoadRequest {
    uint64_t generation = 0; // 0: none recorded yet
    uint64_t session_generation = 0;
    uint64_t base_generation = 0; // the save-state operations finished before it
    int slot = -1;
    std::string error;
};

// What the receipt will say about the current session.
struct Receipt {
    uint64_t session_generation = 0;
    // Generation of the request copied in here; back at 0 after a reset, which lets adopt_request
    // take the same request again.
    uint64_t adopted_request = 0;
    uint64_t base_generation = 0;
    int slot = -1;
    std::string error;
    bool state_done = false;
    int state_result = 0;
};

struct ReceiptState {
    // Set on the first frame even when the path is refused, so the path is judged only once.
    bool started = false;
    bool armed = false;
    std::string path;
    bool slot_requested = false;
    int requested_slot = -1;
    LoadRequest request;
    Receipt receipt;
    uint64_t openxr_generation = 0; // the last nonzero session generation seen
    // The submitted count that readiness must exceed: with 120 here, 121 is the first that counts.
    uint64_t submitted_reference = 0;
    bool written = false;
    uint64_t retry_at_ms = 0;
};
ReceiptState s_receipt;

uint64_t now_ms() {
    const ReportNeighbours& n = report_neighbours();
    const uint64_t freq = n.perf_frequency();
    // Multiplied in floating point because counter * 1000 could wrap 64 bits: 5,000,000 ticks at
    // 1,000,000 per second give 5000. A zero frequency gives 0 instead of a division by zero.
    return freq ? static_cast<uint64_t>(static_cast<long double>(n.perf_counter()) * 1000 / freq) : 0;
}

// The whole text a decimal slot from 0 to 11, else -1.
int parse_slot(const std::string& text) {
    if (text.empty()) return -1;
    // strtoull alone would accept leading blanks and a sign, and would turn "-1" into a huge
    // value. With digits only, overflow (caught by errno) and range remain: "07" gives 7, "12"
    // gives -1.
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > static_cast<unsigned long long>(kHighestSlot)) return -1;
    return static_cast<int>(v);
}

// Reads slot_requested, so that must be set first: without a requested slot the load counts as
// done from the start.
void reset_receipt() {
    Receipt r;
    r.session_generation = psx::startup::session_values().session_generation;
    r.state_done = !s_receipt.slot_requested;
    s_receipt.receipt = r;
}

void record_request(int slot, const char* error) {
    LoadRequest& q = s_receipt.request;
    // Wraps from the maximum to 1, because 0 means that no request exists.
    q.generation = q.generation == std::numeric_limits<uint64_t>::max() ? 1 : q.generation + 1;
    q.session_generation = psx::startup::session_values().session_generation;
    SavestateStatus status{};
    report_neighbours().savestate_status(&status);
    // Only an operation finished after this point can count as the requested load: with 7 here,
    // the status generation must reach 8.
    q.base_generation = status.generation;
    q.slot = slot;
    q.error = error ? error : "";
}

bool arm(const char* path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    // A type of none together with an error means the path could not be examined; it is refused
    // just like an existing file.
    const bool absent =
        st.type() == std::filesystem::file_type::not_found || (st.type() == std::filesystem::file_type::none && !ec);
    if (!absent) {
        std::fprintf(stderr, "vavadadiz: refusing %s OpenXR readiness path '%s'\n",
                     st.type() == std::filesystem::file_type::none ? "unreadable" : "existing", path);
        return false;
    }
    return true;
}

void first_frame() {
    s_receipt.started = true;
    const auto& file = psx::switches::kOpenxrReadyFile.get();
    if (!file || file->empty()) return;
    if (!arm(file->c_str())) return;
    s_receipt.armed = true;
    s_receipt.path = *file;
    const auto& slot = psx::switches::kLoadSlot.get();
    s_receipt.slot_requested = slot && !slot->empty();
    s_receipt.requested_slot = s_receipt.slot_requested ? parse_slot(*slot) : -1;
    reset_receipt();
    // A text that names no valid slot becomes a request with an error, so it ends in a failure
    // receipt instead of waiting for a load.
    if (s_receipt.slot_requested && s_receipt.requested_slot < 0) record_request(-1, "state_load_request_invalid");
}

// Takes each recorded request once, and only if it was made in the receipt's own session, so one
// left from an earlier session is ignored. An error text settles the load as failed at once;
// otherwise readiness_receipt_frame waits for the save-state status.
void adopt_request() {
    Receipt& r = s_receipt.receipt;
    const LoadRequest& q = s_receipt.request;
    if (!s_receipt.slot_requested || q.generation == 0 || q.session_generation != r.session_generation ||
        q.generation == r.adopted_request)
        return;
    r.adopted_request = q.generation;
    r.base_generation = q.base_generation;
    r.slot = q.slot;
    r.error = q.error;
    if (!r.error.empty()) {
        r.state_done = true;
        r.state_result = 0;
    }
}

// The text as it may stand between JSON quotes: an error start-up hands over could hold
// a quote or a control character and would otherwise break the receipt.
std::string json_inner(const std::string& text) {
    // The replace handler substitutes invalid UTF-8, where the default handler would throw. dump
    // adds the outer quotes, which substr takes off again.
    const std::string quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

void write_receipt(uint64_t frame, bool ready, const OpenXrStats& xr) {
    const Receipt& r = s_receipt.receipt;
    // A load that ran and failed has no error text from the request, so it gets the general one.
    const std::string error = ready ? "" : json_inner(r.error.empty() ? "state_load_failed" : r.error);
    char savestate[512];
    // Leaves the savestate object empty if the call below writes nothing.
    savestate[0] = '\0';
    report_neighbours().savestate_status_json(savestate, sizeof savestate);
    char text[kReceiptBytes];
    std::snprintf(text, sizeof text,
                  "{\"schema\":2,\"ready\":%d,\"error\":\"%s\",\"frame\":%llu,\"openxr\":{\"session_generation\":%llu,"
                  "\"submitted_session_generation\":%llu,\"running\":%u,\"tracking\":%u,\"submitted\":%llu,"
                  "\"empty\":%llu,\"failures\":%llu},\"savestate\":{%s}}\n",
                  ready ? 1 : 0, error.c_str(), static_cast<unsigned long long>(frame),
                  static_cast<unsigned long long>(xr.session_generation),
                  static_cast<unsigned long long>(xr.submitted_session_generation), xr.running, xr.tracking,
                  static_cast<unsigned long long>(xr.submitted), static_cast<unsigned long long>(xr.empty),
                  static_cast<unsigned long long>(xr.failures), savestate);
    std::string why;
    if (psx::atomic_write_file(s_receipt.path.c_str(), text, &why)) {
        s_receipt.written = true;
        return;
    }
    std::fprintf(stderr, "vavadadiz: cannot publish OpenXR startup receipt '%s': %s\n", s_receipt.path.c_str(),
                 why.c_str());
    // written stays false, so later frames try again, but not on every frame while the path cannot
    // be written.
    s_receipt.retry_at_ms = now_ms() + kRetryMs;
}

} // namespace

void readiness_receipt_frame(uint64_t frame) {
    if (!s_receipt.started) first_frame();
    if (!s_receipt.armed) return;

    // Must come before adopt_request, which compares the request with the receipt's session.
    if (psx::startup::session_values().session_generation != s_receipt.receipt.session_generation) reset_receipt();
    adopt_request();

    OpenXrStats xr{};
    report_neighbours().openxr_stats(&xr);
    // Each new OpenXR generation gets its own receipt and counts submissions from here. The first
    // one seen keeps the request already adopted; a later change resets the receipt, and the
    // request is adopted again on the next frame.
    if (xr.session_generation != 0 && xr.session_generation != s_receipt.openxr_generation) {
        if (s_receipt.openxr_generation != 0) reset_receipt();
        s_receipt.openxr_generation = xr.session_generation;
        s_receipt.written = false;
        s_receipt.submitted_reference = xr.submitted;
    }

    Receipt& r = s_receipt.receipt;
    SavestateStatus status{};
    report_neighbours().savestate_status(&status);
    if (s_receipt.slot_requested && r.adopted_request != 0 && !r.state_done && !status.pending &&
        status.generation > r.base_generation && status.last_op == 1 && status.last_slot == r.slot) {
        r.state_done = true;
        r.state_result = status.last_ok;
        // Moves the reference so that readiness needs a submission made after the load, not one
        // from before it.
        s_receipt.submitted_reference = xr.submitted;
    }

    if (s_receipt.written || now_ms() < s_receipt.retry_at_ms) return;
    const bool failed = s_receipt.slot_requested && r.state_done && r.state_result == 0;
    const bool load_ok = !s_receipt.slot_requested || (r.state_done && r.state_result != 0);
    const bool openxr_live = xr.running && xr.tracking && xr.submitted_session_generation == xr.session_generation &&
                             xr.submitted > s_receipt.submitted_reference;
    // A failure is written without regard to OpenXR, so it is reported even when no session ever
    // runs.
    if (failed)
        write_receipt(frame, false, xr);
    else if (load_ok && openxr_live)
        write_receipt(frame, true, xr);
}

bool readiness_receipt_armed() { return s_receipt.armed; }
bool readiness_receipt_written() { return s_receipt.written; }
// Drops the recorded request as well, and the next frame goes through first_frame again.
void readiness_receipt_reset() { s_receipt = ReceiptState{}; }

} // namespace psx::frontend

extern "C" void openxr_ready_record_load_request(int slot, const char* error) {
    psx::frontend::record_request(slot, error);
}
