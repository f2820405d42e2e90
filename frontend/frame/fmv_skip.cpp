#include "frontend/frame/fmv_skip.h"

#include "devices/sio/sio.h"
#include "machine/memory/bus.h"

namespace psx::frontend {

namespace {

struct FmvSkipState {
    FmvSkipConfig config;
    uint32_t last_decode_count = 0;
    int32_t countdown = 0;
};
FmvSkipState s_fmv;

// Ends the movie the way its own end would: the table's slot for this movie gets the
// final total. Without a table, START is the one input every movie player listens to.
void skip_movie() {
    const FmvSkipConfig& c = s_fmv.config;
    if (c.total_table) {
        const uint32_t id = psx_read_byte(c.movie_id) & 0xFFu;
        psx_host_write_half(c.total_table + 2 * id, c.end_total & 0xFFFFu);
    } else {
        sio_set_pad_state_slot(0, kFmvSkipStartPad);
    }
}

} // namespace

void set_fmv_skip_config(const FmvSkipConfig& config) { s_fmv.config = config; }
const FmvSkipConfig& fmv_skip_config() { return s_fmv.config; }

bool fmv_skip_step(bool allowed, uint32_t decode_count, bool xa) {
    if (!allowed) return false;
    const bool changed = decode_count != s_fmv.last_decode_count;
    s_fmv.last_decode_count = decode_count;
    const bool no_xa = s_fmv.config.no_xa;
    bool on = false;
    if (changed && (xa || no_xa)) {
        s_fmv.countdown = xa || !no_xa ? kFmvSkipXaHold : s_fmv.config.no_xa_hold;
        on = s_fmv.countdown >= 1;
    } else if (s_fmv.countdown > 0) {
        --s_fmv.countdown;
        on = s_fmv.countdown >= 1;
    }
    if (on && (no_xa || xa)) skip_movie();
    return on;
}

void fmv_skip_reset() { s_fmv = FmvSkipState{}; }

} // namespace psx::frontend
