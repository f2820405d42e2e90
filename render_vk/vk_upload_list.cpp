/*
 * Keeps the pending list short by folding a new rectangle into an entry where the union is exact,
 * or the whole list into one box.
 */
#include "render_vk/vk_upload_list.h"

#include <algorithm>

namespace psx::vk {

bool UploadList::merge(UploadRect r) {
    for (int i = 0; i < count_; ++i) {
        UploadRect& e = rects_[i];
        if (r.x0 >= e.x0 && r.y0 >= e.y0 && r.x1 <= e.x1 && r.y1 <= e.y1) return true;
        if (r.x0 <= e.x0 && r.y0 <= e.y0 && r.x1 >= e.x1 && r.y1 >= e.y1) {
            e = r;
            return true;
        }
        // Corners are inclusive, so the + 1 joins neighbours: on equal rows, x 0..15 and x 16..31
        // become 0..31.
        if (e.y0 == r.y0 && e.y1 == r.y1 && e.x1 + 1 >= r.x0 && e.x0 <= r.x1 + 1) {
            e.x0 = std::min(e.x0, r.x0);
            e.x1 = std::max(e.x1, r.x1);
            return true;
        }
        if (e.x0 == r.x0 && e.x1 == r.x1 && e.y1 + 1 >= r.y0 && e.y0 <= r.y1 + 1) {
            e.y0 = std::min(e.y0, r.y0);
            e.y1 = std::max(e.y1, r.y1);
            return true;
        }
    }
    return false;
}

void UploadList::collapse(UploadRect r) {
    // r grows over each entry, so the box can also cover pixels that were never queued.
    for (int i = 0; i < count_; ++i) {
        r.x0 = std::min(r.x0, rects_[i].x0);
        r.y0 = std::min(r.y0, rects_[i].y0);
        r.x1 = std::max(r.x1, rects_[i].x1);
        r.y1 = std::max(r.y1, rects_[i].y1);
    }
    rects_[0] = r;
    count_ = 1;
}

} // namespace psx::vk
