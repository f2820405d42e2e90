// One field list per record drives both the writer and the reader, so the two cannot
// disagree about an offset.
#include "gpu/source/source_wire.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "gpu/pst_writer.h"
#include "gpu/source/source_gpu_runtime_internal.h"
#include "machine/clock/guest_clock.h"

using namespace psx::source_gpu;

namespace {

// The service wire starts at 8, after the header, the service raster at 392 and the draw raster at
// 472, ending at 552. The assert fails the build if a record size changes without the total.
constexpr uint32_t kServiceWireAt = 8;
constexpr uint32_t kServiceRasterAt = kServiceWireAt + SOURCE_SERVICE_WIRE_BYTES;
constexpr uint32_t kDrawRasterAt = kServiceRasterAt + SOURCE_RASTER_RECORD_BYTES;
static_assert(kDrawRasterAt + SOURCE_RASTER_RECORD_BYTES == SOURCE_SNAPSHOT_BYTES);

// Out and In offer the same calls so that one visitor serves both directions. The references are
// non-const because In stores through them, which is why the writers below visit copies.
struct Out {
    PstWriter* w;
    bool u32(uint32_t& v) { return pst_w_u32(w, v); }
    bool i32(int32_t& v) { return pst_w_i32(w, v); }
    bool u64(uint64_t& v) { return pst_w_u64(w, v); }
    template <size_t N>
    bool words(uint32_t (&a)[N]) {
        for (uint32_t& v : a)
            if (!pst_w_u32(w, v)) return false;
        return true;
    }
};

struct In {
    PstReader* r;
    bool u32(uint32_t& v) { return pst_r_u32(r, &v); }
    bool i32(int32_t& v) { return pst_r_i32(r, &v); }
    bool u64(uint64_t& v) { return pst_r_u64(r, &v); }
    template <size_t N>
    bool words(uint32_t (&a)[N]) {
        for (uint32_t& v : a)
            if (!pst_r_u32(r, &v)) return false;
        return true;
    }
};

// The order of this chain is the wire order: two 8-byte cycles and sixteen 4-byte fields fill the
// 80-byte record. Moving, adding or dropping a field changes the format for both directions.
template <typename V>
bool visit_raster(V& v, SourceRaster& r) {
    return v.u64(r.cycle) && v.u64(r.vblank_cycle) && v.u32(r.tick_frac) && v.u32(r.ticks_left) && v.u32(r.in_hblank) &&
           v.u32(r.line_toggle) && v.u32(r.line) && v.u32(r.lines_per_frame) && v.u32(r.field) &&
           v.u32(r.display_mode) && v.u32(r.display_y1) && v.u32(r.display_y2) && v.u32(r.in_vblank) &&
           v.u32(r.vblank_count) && v.u32(r.display_start_y) && v.u32(r.display_line) && v.u32(r.scanout_y) &&
           v.u32(r.interlace_offset);
}

// Clock fields come first, then the command state, in wire order. The chain stops at the first
// call that fails, and parse_service depends on that result.
template <typename V>
bool visit_service(V& v, SourceServiceClock& k, SourceCommandState& c) {
    return v.u64(k.service_cycle) && v.u64(k.raster_deadline) && v.u64(k.slice_deadline) && v.u64(k.return_cycle) &&
           v.u32(k.new_frame) && v.u32(k.return_pending) && v.u32(k.frame_returns) && v.i32(c.budget) &&
           v.u32(c.queued) && v.u32(c.phase) && v.u32(c.current_command) && v.u64(c.last_service_cycle) &&
           v.i32(c.draw_x1) && v.i32(c.draw_y1) && v.i32(c.draw_x2) && v.i32(c.draw_y2) && v.i32(c.offset_x) &&
           v.i32(c.offset_y) && v.u32(c.texpage) && v.u32(c.texwindow) && v.u32(c.mask_setting) &&
           v.u32(c.gp1_display_mode) && v.u32(c.dma_direction) && v.u32(c.interlace_permit) && v.u32(c.field_bit) &&
           v.u32(c.polygons_started) && v.u32(c.quad_halves) && v.u32(c.polyline_active) && v.u32(c.polyline_command) &&
           v.u32(c.polyline_color) && v.u32(c.polyline_vertex) && v.words(c.packet) && v.u32(c.transfer_remaining) &&
           v.u32(c.dispatch.kind) && v.u32(c.dispatch.count) && v.words(c.dispatch.words) && v.u32(c.error) &&
           v.words(c.fifo);
}

void write_raster(const SourceRaster& r, uint8_t* dst) {
    SourceRaster copy = r;
    PstWriter w{dst, dst + SOURCE_RASTER_RECORD_BYTES, 0};
    Out o{&w};
    visit_raster(o, copy);
}

void write_service(uint8_t* dst) {
    SourceServiceClock k = s_model.service.clock;
    SourceCommandState c = s_model.cmd;
    PstWriter w{dst, dst + SOURCE_SERVICE_WIRE_BYTES, 0};
    Out o{&w};
    visit_service(o, k, c);
}

// Does not report a short read, so src must point at a full 80-byte record; the callers check the
// total size first.
void read_raster(const uint8_t* src, SourceRaster& r) {
    PstReader in{src, src + SOURCE_RASTER_RECORD_BYTES};
    In v{&in};
    visit_raster(v, r);
}

// A raster record that could have come from advancing the initial one; a fraction that does
// not belong to its cycle is the one failure worth a line.
bool raster_acceptable(const SourceRaster& r) {
    // The fraction must equal the low 16 bits of cycle * 38360: cycle 3 gives 115080, which leaves
    // 49544. A wrap of the 64-bit product does no harm, as it leaves the low bits unchanged.
    const uint32_t want = static_cast<uint32_t>((r.cycle * 38360u) & 0xFFFFu);
    if (r.tick_frac != want) {
        std::fprintf(stderr,
                     "[raster-wire] refusing raster state: fraction %u inconsistent with cycle %llu (want %u)\n",
                     r.tick_frac, static_cast<unsigned long long>(r.cycle), want);
        return false;
    }
    return raster_valid(r);
}

bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool service_valid(const SourceServiceClock& k, const SourceCommandState& c) {
    if (c.queued > 32 || k.new_frame > 1 || k.return_pending > 1) return false;
    // Both deadlines must lie 1 to 128 cycles ahead of the service cycle: at 1000, from 1001 to
    // 1128. The less-than test comes first because the unsigned subtraction would wrap for a
    // deadline in the past.
    if (!(k.service_cycle < k.raster_deadline && k.raster_deadline - k.service_cycle <= 128)) return false;
    if (!(k.service_cycle < k.slice_deadline && k.slice_deadline - k.service_cycle <= 128)) return false;
    if (k.return_cycle > k.service_cycle || c.last_service_cycle > k.service_cycle) return false;
    if (c.dma_direction > 3 || c.interlace_permit > 1 || c.field_bit > 1 || c.mask_setting > 3) return false;
    if (c.texpage >= 0x4000 || c.texwindow >= 0x100000 || c.gp1_display_mode > 255) return false;
    if (c.phase != SOURCE_PHASE_IDLE && c.phase != SOURCE_PHASE_QUAD_SECOND && c.phase != SOURCE_PHASE_UPLOAD &&
        c.phase != SOURCE_PHASE_READBACK)
        return false;
    if (c.dispatch.kind > 4 || c.dispatch.count > 12) return false;
    for (int32_t v : {c.draw_x1, c.draw_y1, c.draw_x2, c.draw_y2})
        if (static_cast<uint32_t>(v) > 1023) return false;
    if (!in_range(c.offset_x, -1024, 1023) || !in_range(c.offset_y, -1024, 1023)) return false;
    if (c.polyline_active > 1 || c.current_command > 255 || c.polyline_command > 255) return false;
    if (c.transfer_remaining > 0x40000 || c.error != SOURCE_ERROR_NONE) return false;
    const bool transfer = c.phase == SOURCE_PHASE_UPLOAD || c.phase == SOURCE_PHASE_READBACK;
    // Words remain to be transferred exactly in the upload and readback phases. A count outside
    // them, or a zero count within them, is refused.
    if ((c.transfer_remaining != 0) != transfer) return false;
    const uint32_t kind = c.dispatch.kind, count = c.dispatch.count;
    // A pending dispatch needs enough words for its kind: an upload carries exactly one, the first
    // half of a quad at least four and the second at least five.
    if (kind != SOURCE_DISPATCH_NONE && count == 0) return false;
    if (kind == SOURCE_DISPATCH_UPLOAD_WORD && count != 1) return false;
    if (kind == SOURCE_DISPATCH_QUAD_FIRST && count < 4) return false;
    if (kind == SOURCE_DISPATCH_QUAD_SECOND && count < 5) return false;
    return true;
}

// k and c may already be filled when this fails, so callers pass locals and copy them out only on
// success.
bool parse_service(const uint8_t* src, SourceServiceClock& k, SourceCommandState& c) {
    PstReader in{src, src + SOURCE_SERVICE_WIRE_BYTES};
    In v{&in};
    return visit_service(v, k, c) && service_valid(k, c);
}

} // namespace

extern "C" {

void input_route_raster_wire_write(const SourceRaster* raster, uint8_t* dst) {
    if (raster && dst) write_raster(*raster, dst);
}

void source_gpu_raster_wire_write(uint8_t* dst) {
    if (!dst) return;
    write_raster(s_model.service.raster, dst);
    write_raster(s_model.draw, dst + SOURCE_RASTER_RECORD_BYTES);
}

int source_gpu_raster_wire_read(const uint8_t* src, int size) {
    if (!src || size != static_cast<int>(SOURCE_RASTER_WIRE_BYTES)) return 0;
    // Both records are read and checked before either is stored, so a bad draw raster does not
    // leave a new service raster behind.
    SourceRaster service{}, draw{};
    read_raster(src, service);
    if (!raster_acceptable(service)) return 0;
    read_raster(src + SOURCE_RASTER_RECORD_BYTES, draw);
    if (!raster_acceptable(draw)) return 0;
    s_model.service.raster = service;
    s_model.draw = draw;
    return 1;
}

void source_gpu_service_wire_write(uint8_t* dst) {
    if (dst) write_service(dst);
}

int source_gpu_service_parse(const uint8_t* src, int size, SourceServiceClock* clock, SourceCommandState* cmd) {
    if (!src || size != static_cast<int>(SOURCE_SERVICE_WIRE_BYTES) || !clock || !cmd) return 0;
    SourceServiceClock k{};
    SourceCommandState c{};
    if (!parse_service(src, k, c)) return 0;
    *clock = k;
    *cmd = c;
    return 1;
}

int source_gpu_service_wire_read(const uint8_t* src, int size) {
    // The copy only gives the clock a place to be parsed into. The clock and the command state are
    // replaced together, and the two rasters are not assigned here.
    SourceServiceSide side = s_model.service;
    SourceCommandState cmd{};
    if (!source_gpu_service_parse(src, size, &side.clock, &cmd)) return 0;
    s_model.service.clock = side.clock;
    s_model.cmd = cmd;
    take_return_copies();
    return 1;
}

void source_gpu_runtime_snapshot_write(uint8_t* dst) {
    // dst must have room for all 552 bytes. While the model is off nothing is written, not even
    // the header.
    if (!dst || !on()) return;
    PstWriter w{dst, dst + 8, 0};
    pst_w_u32(&w, SOURCE_SNAPSHOT_MAGIC);
    pst_w_u32(&w, SOURCE_SNAPSHOT_VERSION);
    write_service(dst + kServiceWireAt);
    write_raster(s_model.service.raster, dst + kServiceRasterAt);
    write_raster(s_model.draw, dst + kDrawRasterAt);
}

int source_gpu_runtime_snapshot_read(const uint8_t* src, uint32_t size, int commit) {
    // With the model off only an empty snapshot fits, matching source_gpu_runtime_snapshot_bytes,
    // which then returns 0.
    if (!on()) return size == 0;
    if (!src || size != SOURCE_SNAPSHOT_BYTES) return 0;
    PstReader head{src, src + 8};
    uint32_t magic = 0, version = 0;
    pst_r_u32(&head, &magic);
    pst_r_u32(&head, &version);
    if (magic != SOURCE_SNAPSHOT_MAGIC || version != SOURCE_SNAPSHOT_VERSION) return 0;
    SourceServiceClock k{};
    SourceCommandState c{};
    if (!parse_service(src + kServiceWireAt, k, c)) return 0;
    SourceRaster service{}, draw{};
    read_raster(src + kServiceRasterAt, service);
    read_raster(src + kDrawRasterAt, draw);
    if (!raster_acceptable(service) || !raster_acceptable(draw)) return 0;
    // The parts must agree on time: the service raster stands exactly at the service cycle, while
    // the draw raster may lag behind it but not run ahead. With a service cycle of 5000, a draw
    // cycle of 4990 passes and 5001 is refused.
    if (service.cycle != k.service_cycle || draw.cycle > k.service_cycle) return 0;
    if (!commit) return 1;
    s_model.service.raster = service;
    s_model.service.clock = k;
    s_model.cmd = c;
    s_model.draw = draw;
    take_return_copies();
    // The loaded clocks may differ from those the next service time was worked out from, so it is
    // reset.
    psx_next_service_cycle = 0;
    return 1;
}

uint32_t source_gpu_raster_wire_bytes(void) { return SOURCE_RASTER_WIRE_BYTES; }
uint32_t source_gpu_service_wire_bytes(void) { return SOURCE_SERVICE_WIRE_BYTES; }
uint32_t source_gpu_runtime_snapshot_bytes(void) { return on() ? SOURCE_SNAPSHOT_BYTES : 0; }

} // extern "C"
