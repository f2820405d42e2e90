// Read-only views of the GPU core for the debug server and co-simulation tools: the
// transfer histories that GP0 execution and GPUREAD keep, the counters, the census export
// and the register dump line.
#include "gpu/gpu_diagnostics.h"

#include <cstdio>
#include <string>

#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "machine/core/atomic_file.h"

using namespace psx::gpu;

namespace {

// All ones, so that 0 stays free as an ordinary row count.
constexpr uint32_t kCannotWrite = 0xFFFFFFFFu;

// Returns a pointer into the history itself, or null outside it. The sign is tested first because
// a negative index would turn into a huge unsigned one.
const UploadRecord* upload_at(int index) {
    uint32_t count = 0;
    const UploadRecord* records = upload_history(&count);
    if (index < 0 || static_cast<uint32_t>(index) >= count) return nullptr;
    return &records[index];
}

// i counts from the oldest record still in the ring.
const ReadbackRecord* readback_at(int i) {
    uint64_t total = 0;
    const ReadbackRecord* ring = readback_history(&total);
    const uint64_t kept = total < kReadbackRecords ? total : kReadbackRecords;
    if (i < 0 || static_cast<uint64_t>(i) >= kept) return nullptr;
    // Once the ring has wrapped, the slot the next record will take holds the oldest one. With 256
    // slots and 300 readbacks, i = 0 gives 300 & 255 = 44, the oldest, and i = 255 gives 555 & 255
    // = 43, the newest. The mask works because the ring size is a power of two.
    const uint64_t position = total <= kReadbackRecords ? static_cast<uint64_t>(i) : static_cast<uint64_t>(i) + total;
    return &ring[position & (kReadbackRecords - 1)];
}

// Both arguments deduce T, so the caller's pointer type must match the record field exactly; a
// mismatch fails to compile instead of converting silently.
template <typename T>
void put(T* out, T value) {
    if (out) *out = value;
}

// Appends items to a caller's buffer until it fills; remembers where the last one ended.
class DumpLine {
  public:
    DumpLine(char* buf, int size) : buf_(buf), size_(size) {}

    template <typename... Args>
    void add(const char* format, Args... args) {
        // The position can pass the end of the buffer, because snprintf reports the full length
        // even when it cuts the text. Stopping here also keeps size_ - pos_ from going negative
        // and becoming a huge size_t.
        if (pos_ >= size_) return;
        const int n = std::snprintf(buf_ + pos_, static_cast<size_t>(size_ - pos_), format, args...);
        // A negative result is a formatting error and leaves the position where it was. With a
        // 10-byte buffer, the item " texpage_x 0" stores 9 characters and a terminator but moves
        // the position to 12.
        if (n > 0) pos_ += n;
    }
    // Values come out in hexadecimal without a prefix or leading zeros.
    void item(const char* name, uint32_t value) { add(" %s %llx", name, static_cast<unsigned long long>(value)); }
    int length() const { return pos_; }

  private:
    char* buf_;
    int size_;
    int pos_ = 0;
};

} // namespace

extern "C" {

int gpu_get_a0_count(void) {
    uint32_t count = 0;
    upload_history(&count);
    return static_cast<int>(count);
}

// Index 0 is the oldest upload. When the index is out of range the outputs are left untouched, so
// check the result before reading them.
int gpu_get_a0_history(int index, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* first_word,
                       uint32_t* second_word, uint32_t* words) {
    const UploadRecord* r = upload_at(index);
    if (!r) return 0;
    put(x, r->x);
    put(y, r->y);
    put(w, r->w);
    put(h, r->h);
    put(first_word, r->first_words[0]);
    put(second_word, r->first_words[1]);
    put(words, r->words);
    return 1;
}

int gpu_get_a0_extra(int index, uint32_t* func, uint32_t* sp, uint32_t* ra, uint32_t* s1, uint32_t* stack) {
    const UploadRecord* r = upload_at(index);
    if (!r) return 0;
    put(func, r->func);
    put(sp, r->sp);
    put(ra, r->ra);
    put(s1, r->s1);
    // The whole block of ten words is copied or none of it; there is no length argument to shorten
    // it.
    if (stack)
        for (int k = 0; k < 10; ++k) stack[k] = r->stack[k];
    return 1;
}

int gpu_get_a0_src(int index, uint32_t* s2, uint32_t* a0, uint32_t* a1, uint32_t* frame) {
    const UploadRecord* r = upload_at(index);
    if (!r) return 0;
    put(s2, r->s2);
    put(a0, r->a0);
    put(a1, r->a1);
    put(frame, r->frame);
    return 1;
}

uint64_t gpu_get_c0_total(void) {
    uint64_t total = 0;
    readback_history(&total);
    return total;
}

// The total keeps growing after the ring is full, so it is capped here to the number of records
// that readback_at can reach.
int gpu_get_c0_count(void) {
    const uint64_t total = gpu_get_c0_total();
    return static_cast<int>(total < kReadbackRecords ? total : kReadbackRecords);
}

// The index is relative to the oldest kept record, so once the ring is full the same i names a
// different readback after each new one.
int gpu_get_c0_history(int i, uint16_t* x, uint16_t* y, uint16_t* w, uint16_t* h, uint32_t* func, uint32_t* sp,
                       uint32_t* s1, uint32_t* first_word, uint32_t* second_word, uint32_t* words) {
    const ReadbackRecord* r = readback_at(i);
    if (!r) return 0;
    put(x, r->x);
    put(y, r->y);
    put(w, r->w);
    put(h, r->h);
    put(func, r->func);
    put(sp, r->sp);
    put(s1, r->s1);
    put(first_word, r->first_words[0]);
    put(second_word, r->first_words[1]);
    put(words, r->words);
    return 1;
}

// A missing record also gives 0, so compare i with gpu_get_c0_count when frame 0 has to be told
// apart.
int gpu_get_c0_frame(int i) {
    const ReadbackRecord* r = readback_at(i);
    return r ? static_cast<int>(r->frame) : 0;
}

int gpu_get_opcode_count(uint8_t command) { return static_cast<int>(g_gpu.opcode_counts[command]); }

uint64_t gpu_get_gp0_count(void) { return g_gpu.gp0_word_count; }

void gpu_get_gp0_stats(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* transfer) {
    put(nop, g_gpu.nop_count);
    put(fill, g_gpu.fill_count);
    put(draw, g_gpu.draw_count);
    put(env, g_gpu.env_count);
    put(transfer, g_gpu.transfer_count);
}

// Needs room for six values. The area edges are converted to signed so that they can share the
// array with the offsets, which may be negative.
void gpu_get_draw_area(int32_t out[6]) {
    if (!out) return;
    const auto& g = g_gpu;
    out[0] = static_cast<int32_t>(g.draw_area_left);
    out[1] = static_cast<int32_t>(g.draw_area_top);
    out[2] = static_cast<int32_t>(g.draw_area_right);
    out[3] = static_cast<int32_t>(g.draw_area_bottom);
    out[4] = g.draw_offset_x;
    out[5] = g.draw_offset_y;
}

void gpu_ws_census_set(int on) { census_set_recording(on != 0); }

// Counts records since recording began, including those the ring has already overwritten;
// gpu_ws_census_dump numbers records the same way.
uint64_t gpu_ws_census_seq(void) { return census_count(); }

uint32_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path) {
    const CensusRecord* ring = census_records();
    // Tested before the path, so without a ring the answer is 0 even for a null path, and no file
    // is touched.
    if (!ring) return 0;
    if (!path || !*path) return kCannotWrite;
    const uint64_t count = census_count();
    // Records older than one ring length have been overwritten. Five records past the capacity,
    // the walk starts at number 5 and still covers a full ring, oldest first.
    const uint64_t oldest = count > kCensusRecords ? count - kCensusRecords : 0;
    // The column order must stay in step with the format string in the loop.
    std::string text = "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n";
    uint32_t rows = 0;
    char line[128];
    for (uint64_t k = oldest; k < count; ++k) {
        const CensusRecord& r = ring[k & (kCensusRecords - 1)];
        // Both ends are included. If first_frame is above last_frame nothing matches, and the file
        // holds the heading alone.
        if (r.frame < first_frame || r.frame > last_frame) continue;
        const int n = std::snprintf(line, sizeof line, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", r.frame, r.packet,
                                    r.cam_x, r.cam_y, r.x, r.y, r.x_min, r.x_max, r.base_x, r.opcode, r.tagged);
        text.append(line, static_cast<size_t>(n));
        ++rows;
    }
    // Through a temporary file: a dump that fails half-way leaves the old one.
    if (!psx_write_file_atomically(path, text.data(), text.size())) return kCannotWrite;
    // A result of 0 here means a file was written with no matching rows, unlike the early return
    // without a ring.
    return rows;
}

int gpu_cosim_dump(char* buf, int size) {
    if (!buf || size < 1) return 0;
    // Makes the buffer a valid empty string before any item is formatted.
    buf[0] = '\0';
    const auto& g = g_gpu;
    DumpLine d(buf, size);
    d.item("texpage_x", g.texpage_x);
    d.item("texpage_y", g.texpage_y);
    d.item("semi_transparency", g.semi_transparency);
    d.item("texpage_colors", g.texpage_colors);
    d.item("dither_enabled", g.dither_enabled);
    d.item("draw_to_display", g.draw_to_display);
    d.item("texture_disable", g.texture_disable);
    d.item("texture_window_value", g.texture_window_value);
    d.item("set_mask_bit", g.set_mask_bit);
    d.item("check_mask_bit", g.check_mask_bit);
    d.item("interlace_field", g.interlace_field);
    d.item("reverse_flag", g.reverse_flag);
    d.item("draw_area_left", g.draw_area_left);
    d.item("draw_area_top", g.draw_area_top);
    d.item("draw_area_right", g.draw_area_right);
    d.item("draw_area_bottom", g.draw_area_bottom);
    // Negative offsets print as 32-bit two's complement: -1 appears as ffffffff.
    d.item("draw_offset_x", static_cast<uint32_t>(g.draw_offset_x));
    d.item("draw_offset_y", static_cast<uint32_t>(g.draw_offset_y));
    d.item("hres1", g.hres1);
    d.item("hres2", g.hres2);
    d.item("vres", g.vres);
    d.item("video_mode", g.video_mode);
    d.item("display_depth", g.display_depth);
    d.item("vertical_interlace", g.vertical_interlace);
    d.item("display_disabled", g.display_disabled);
    d.item("irq1_flag", g.irq1_flag);
    d.item("dma_direction", g.dma_direction);
    d.item("lcf", g.lcf);
    d.item("display_area_x", g.display_area_x);
    d.item("display_area_y", g.display_area_y);
    d.item("h_display_x1", g.h_display_x1);
    d.item("h_display_x2", g.h_display_x2);
    d.item("v_display_y1", g.v_display_y1);
    d.item("v_display_y2", g.v_display_y2);
    d.item("gpuread_latch", g.gpuread_latch);
    d.item("gpuread_data_last", g.gpuread_data_last);
    d.item("gp0_state", g.gp0_state);
    // Every slot is printed, including those beyond gp0_words_collected, padded to eight digits
    // unlike the other items.
    for (uint32_t k = 0; k < kCmdBufWords; ++k) d.add(" gp0_cmd_buf%u %08x", k, g.gp0_cmd_buf[k]);
    d.item("gp0_words_collected", g.gp0_words_collected);
    d.item("gp0_words_needed", g.gp0_words_needed);
    d.item("gp0_next_source_addr", g.gp0_next_source_addr);
    d.item("gp0_cmd_source_addr", g.gp0_cmd_source_addr);
    d.item("polyline_color", g.polyline_color);
    d.item("polyline_prev_x", static_cast<uint32_t>(g.polyline_prev_x));
    d.item("polyline_prev_y", static_cast<uint32_t>(g.polyline_prev_y));
    d.item("polyline_prev_c", g.polyline_prev_c);
    d.item("polyline_semi_trans", g.polyline_semi_trans);
    d.item("polyline_has_prev", g.polyline_has_prev);
    d.item("vram_write_x", g.vram_write_x);
    d.item("vram_write_y", g.vram_write_y);
    d.item("vram_write_w", g.vram_write_w);
    d.item("vram_write_h", g.vram_write_h);
    d.item("vram_write_col", g.vram_write_col);
    d.item("vram_write_row", g.vram_write_row);
    d.item("vram_write_remaining", g.vram_write_remaining);
    d.item("vram_read_active", g.vram_read_active);
    d.item("vram_read_x", g.vram_read_x);
    d.item("vram_read_y", g.vram_read_y);
    d.item("vram_read_w", g.vram_read_w);
    d.item("vram_read_h", g.vram_read_h);
    d.item("vram_read_col", g.vram_read_col);
    d.item("vram_read_row", g.vram_read_row);
    // The newline goes through the same limit, so a line that was cut short ends without one.
    d.add("\n");
    // A result equal to or above size means the text was cut; it must not be used as the number of
    // bytes in the buffer.
    return d.length();
}

} // extern "C"
