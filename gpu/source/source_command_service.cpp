/*
 * Runs the GP0 queue one step at a time. process looks at the head word, removes the words it can
 * use, charges their cost to the budget and writes the dispatch record. Each new record replaces
 * the last, and a step that has to wait leaves the old one in place, so the caller has to consume
 * a record before stepping again. Quads, polylines and uploads span several steps and keep their
 * progress in phase, the polyline fields, packet and transfer_remaining.
 */
#include "gpu/source/source_command_service.h"

#include <algorithm>
#include <cstring>

#include "gpu/source/source_command_costs.h"

namespace psx::source_gpu {

namespace {

// n must not exceed queued. The remaining words move down so the head stays at index 0, and the
// freed slots are zeroed: taking 2 of 5 words leaves three and clears slots 3 and 4.
void pop(SourceCommandState& st, uint32_t n, uint32_t* out) {
    if (out) std::memcpy(out, st.fifo, n * sizeof(uint32_t));
    std::memmove(st.fifo, st.fifo + n, (st.queued - n) * sizeof(uint32_t));
    std::memset(st.fifo + st.queued - n, 0, n * sizeof(uint32_t));
    st.queued -= n;
}

// count may be at most 12. The old words are cleared first, so `words` must not point into the
// record itself.
void dispatch(SourceCommandState& st, uint32_t kind, const uint32_t* words, uint32_t count) {
    st.dispatch.kind = kind;
    st.dispatch.count = count;
    std::memset(st.dispatch.words, 0, sizeof st.dispatch.words);
    std::memcpy(st.dispatch.words, words, count * sizeof(uint32_t));
}

void start_polygon(SourceCommandState& st, uint32_t length) {
    const uint32_t head = st.fifo[0];
    const bool interlace = (st.gp1_display_mode & 0x24u) == 0x24u;
    // This refusal comes before pop, so the command stays in the queue; a refusal from
    // polygon_cost further down happens after its words have been removed.
    if (st.draw_y1 > 511 || st.draw_y2 > 511 || (interlace && !(st.texpage & 0x400) && !st.interlace_permit)) {
        st.error = SOURCE_ERROR_UNSUPPORTED;
        return;
    }
    std::memset(st.packet, 0, sizeof st.packet);
    pop(st, length, st.packet);
    st.current_command = head >> 24;
    if (textured(head)) {
        // The page sits in the upper half of the second vertex's texture word, index 5 with
        // shading and 4 without. Only bits 0 to 8 and 11 are replaced, which keeps bit 10, the one
        // that controls row skipping.
        const uint32_t page = st.packet[shaded(head) ? 5 : 4] >> 16;
        st.texpage = (st.texpage & ~0x9FFu) | (page & 0x9FF);
    }
    const int32_t cost = polygon_cost(st.packet, st, 0);
    if (cost < 0) {
        st.error = SOURCE_ERROR_UNSUPPORTED;
        return;
    }
    st.budget -= cost;
    st.polygons_started += 1;
    if ((head >> 27) & 1) {
        // The second triangle waits for its own step: process will not reach finish_quad while the
        // cost just charged keeps the budget negative.
        st.phase = SOURCE_PHASE_QUAD_SECOND;
        dispatch(st, SOURCE_DISPATCH_QUAD_FIRST, st.packet, length);
    } else {
        dispatch(st, SOURCE_DISPATCH_COMMAND, st.packet, length);
    }
}

// The command byte alone is enough to recompute the layout. The fourth vertex is appended to the
// words kept in packet, so the record holds the whole quad, at most 9 + 3 = 12 words when shaded
// and textured.
void finish_quad(SourceCommandState& st) {
    const uint32_t cmd = st.current_command << 24;
    const uint32_t extra = 1 + shaded(cmd) + textured(cmd);
    // Nothing has changed yet, so the step can simply be repeated once more words arrive.
    if (st.queued < extra) return;
    const uint32_t length = command_length(cmd);
    pop(st, extra, st.packet + length);
    const int32_t cost = polygon_cost(st.packet, st, 1);
    if (cost < 0) {
        st.error = SOURCE_ERROR_UNSUPPORTED;
        return;
    }
    st.budget -= cost;
    st.quad_halves += 1;
    st.phase = SOURCE_PHASE_IDLE;
    dispatch(st, SOURCE_DISPATCH_QUAD_SECOND, st.packet, length + extra);
}

void start_line(SourceCommandState& st, uint32_t length) {
    uint32_t w[4] = {};
    pop(st, length, w);
    st.current_command = w[0] >> 24;
    const bool s = shaded(w[0]);
    st.budget -= line_cost(w[1], w[s ? 3 : 2], 18);
    // A polyline keeps its last colour and vertex, because the next segment starts from them.
    if ((w[0] >> 27) & 1) {
        st.polyline_active = 1;
        st.polyline_command = w[0] >> 24;
        st.polyline_color = (s ? w[2] : w[0]) & 0xFFFFFF;
        st.polyline_vertex = w[length - 1];
    }
    dispatch(st, SOURCE_DISPATCH_COMMAND, w, length);
}

// The next vertex of an active polyline, or its terminator.
void continue_polyline(SourceCommandState& st) {
    // The terminator is tested only where a segment's first word is due, which is a colour when
    // shaded and a vertex otherwise. It costs nothing and leaves no record.
    if (is_polyline_terminator(st.fifo[0])) {
        pop(st, 1, nullptr);
        st.polyline_active = 0;
        return;
    }
    const bool s = shaded(st.polyline_command << 24);
    const uint32_t need = 1 + s;
    if (st.queued < need) return;
    uint32_t in[2] = {};
    pop(st, need, in);
    const uint32_t vertex = in[need - 1];
    uint32_t* p = st.packet;
    // Rebuilds a self-contained line packet from the remembered end point: 3 words when flat, 4
    // when shaded. Later segments are charged base 16 instead of the first one's 18.
    p[0] = st.polyline_color | (st.polyline_command << 24);
    p[1] = st.polyline_vertex;
    uint32_t count = 2;
    if (s) p[count++] = in[0];
    p[count++] = vertex;
    st.budget -= line_cost(st.polyline_vertex, vertex, 16);
    if (s) st.polyline_color = in[0] & 0xFFFFFF;
    st.polyline_vertex = vertex;
    dispatch(st, SOURCE_DISPATCH_COMMAND, p, count);
}

void start_block(SourceCommandState& st, uint32_t length) {
    uint32_t w[4] = {};
    pop(st, length, w);
    st.current_command = w[0] >> 24;
    // The 2 for starting the command is added here because block_cost leaves it out.
    st.budget -= block_cost(w, st) + 2;
    dispatch(st, SOURCE_DISPATCH_COMMAND, w, length);
}

void start_other(SourceCommandState& st, uint32_t length) {
    uint32_t w[4] = {};
    pop(st, length, w);
    const uint32_t c = w[0] >> 24;
    st.current_command = c;
    st.budget -= 2;
    switch (c) {
        case 0xE1: st.texpage = w[0] & 0x3FFF; break;
        case 0xE2: st.texwindow = w[0] & 0xFFFFF; break;
        case 0xE6: st.mask_setting = w[0] & 3; break;
        case 0xA0:
        case 0xC0:
            // The size word is the third one. For an upload, process then treats this many
            // following words as data.
            st.transfer_remaining = transfer_words(w[2]);
            st.phase = c == 0xA0 ? SOURCE_PHASE_UPLOAD : SOURCE_PHASE_READBACK;
            break;
        default: break;
    }
    dispatch(st, SOURCE_DISPATCH_COMMAND, w, length);
}

} // namespace

SourceCommandState initial_command_state() {
    SourceCommandState st{};
    // With a permit of 0, start_polygon would refuse polygons in interlaced mode while texpage bit
    // 10 is clear.
    st.interlace_permit = 1;
    return st;
}

void apply_immediate(SourceCommandState& st, uint32_t w) {
    switch (w >> 24) {
        case 0xE3:
            st.draw_x1 = w & 0x3FF;
            st.draw_y1 = (w >> 10) & 0x3FF;
            break;
        case 0xE4:
            st.draw_x2 = w & 0x3FF;
            st.draw_y2 = (w >> 10) & 0x3FF;
            break;
        case 0xE5:
            // Both offsets are signed 11-bit fields, the second starting at bit 11: 0xE50007FF
            // gives x -1 and y 0.
            st.offset_x = sign_extend_11(w);
            st.offset_y = sign_extend_11(w >> 11);
            break;
        default: break;
    }
    dispatch(st, SOURCE_DISPATCH_COMMAND, &w, 1);
}

// Steps through the queue command by command and answers true if the last one is still incomplete.
// An empty queue in the idle phase gives false.
bool continues_command(const SourceCommandState& st) {
    if (st.polyline_active || st.phase != SOURCE_PHASE_IDLE) return true;
    uint32_t i = 0;
    while (i < st.queued) {
        const uint32_t w = st.fifo[i];
        const uint32_t c = w >> 24;
        uint32_t end = i + command_length(w);
        if (is_polygon(c) && ((w >> 27) & 1)) end += 1 + shaded(w) + textured(w);
        // If the size word has not arrived, end already lies past queued, so the answer is true
        // without it.
        if (c == 0xA0 && i + 3 <= st.queued) end += transfer_words(st.fifo[i + 2]);
        if (is_line(c) && ((w >> 27) & 1) && end <= st.queued) {
            // The polyline runs up to and including its terminator.
            uint32_t j = end;
            while (j < st.queued && !is_polyline_terminator(st.fifo[j])) j += 1 + shaded(w);
            // No terminator is queued yet, so whatever comes next still belongs to this polyline.
            if (j >= st.queued) return true;
            end = j + 1;
        }
        if (end > st.queued) return true;
        i = end;
    }
    return false;
}

uint32_t head_words_taken(uint32_t head) {
    const uint32_t c = head >> 24;
    if (is_polygon(c) || is_line(c)) return 0;
    if (c == 0x02) return 2;
    if (is_rectangle(c)) return (textured(head) || ((head >> 27) & 3) == 0) ? 2 : 1;
    return 1;
}

uint32_t dma_need(uint32_t head) {
    const uint32_t c = head >> 24;
    if (c == 0x00) return 1;
    if (c == 0x01 || c == 0xE1 || c == 0xE2 || c == 0xE6) return 2;
    if (c == 0x80 || c == 0xA0 || c == 0xC0) return 2;
    if (is_polygon(c) || is_line(c)) return 1;
    if (is_rectangle(c)) return (((head >> 27) & 3) == 0 || textured(head)) ? 3 : 2;
    return command_length(head);
}

void process(SourceCommandState& st) {
    if (st.queued == 0) return;
    const uint32_t head = st.fifo[0];
    const uint32_t c = head >> 24;
    // Immediate commands run even on a negative budget. The phase and polyline tests come first
    // because the head may then be data that merely looks like a command.
    if (!st.polyline_active && st.phase == SOURCE_PHASE_IDLE && immediate_command(c)) {
        pop(st, 1, nullptr);
        apply_immediate(st, head);
        return;
    }
    // A budget of 0 is enough to start, and the cost may then push it far below zero; that debt is
    // what delays the next step.
    if (st.budget < 0) return;
    if (st.phase == SOURCE_PHASE_QUAD_SECOND) {
        finish_quad(st);
        return;
    }
    if (st.phase == SOURCE_PHASE_UPLOAD) {
        pop(st, 1, nullptr);
        dispatch(st, SOURCE_DISPATCH_UPLOAD_WORD, &head, 1);
        if (--st.transfer_remaining == 0) st.phase = SOURCE_PHASE_IDLE;
        return;
    }
    if (st.polyline_active) {
        continue_polyline(st);
        return;
    }
    const uint32_t length = command_length(head);
    // Waits until the whole header is queued, since the start functions remove it in one go.
    if (st.queued < length) return;
    if (is_line(c))
        start_line(st, length);
    else if (is_polygon(c))
        start_polygon(st, length);
    else if (c == 0x02 || c == 0x80 || is_rectangle(c))
        start_block(st, length);
    else
        start_other(st, length);
}

// Limiting cycles to 2^40 keeps the 64-bit sum from overflowing. A budget of -100 after 50 cycles
// becomes 0, 200 becomes 256, and 300 stays 300.
int32_t refill_budget(int32_t budget, uint64_t cycles) {
    const int64_t grown =
        static_cast<int64_t>(budget) + 2 * static_cast<int64_t>(std::min<uint64_t>(cycles, 1ull << 40));
    if (grown > kBudgetCap) return budget <= kBudgetCap ? kBudgetCap : budget;
    return static_cast<int32_t>(grown);
}

// Drops queued and half-finished work and forgives a negative budget but keeps a positive one.
// Drawing state, counters and error are left as they were.
void reset_commands(SourceCommandState& st) {
    st.polyline_active = 0;
    st.transfer_remaining = 0;
    st.dispatch.kind = SOURCE_DISPATCH_NONE;
    std::memset(st.fifo, 0, sizeof st.fifo);
    st.queued = 0;
    st.phase = SOURCE_PHASE_IDLE;
    st.current_command = 0;
    st.budget = std::max(st.budget, 0);
}

} // namespace psx::source_gpu
