/*
 * Hashes words and keeps a growing array of triangle records; reset keeps the storage for the next
 * frame, while free also returns the list to blank, ready to be added to again.
 */
#include "render_gl/framegen/fg_prims.h"

#include <cstdlib>

namespace {
constexpr uint32_t kFirstCapacity = 1024;
}

extern "C" {

uint32_t fg_hash(uint32_t start, const uint32_t* words, int n) {
    uint32_t h = start;
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) {
            h ^= (words[i] >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    return h;
}

void fg_prims_reset(FgPrimList* list) { list->count = 0; }

void fg_prims_free(FgPrimList* list) {
    std::free(list->items);
    *list = FgPrimList{};
}

int fg_prims_add(FgPrimList* list, const FgPrim* prim) {
    if (list->count >= list->capacity) {
        // Storage starts at 1024 entries and doubles; on failure the old items and count stand
        // unchanged.
        const uint64_t grown = list->capacity ? 2ull * list->capacity : kFirstCapacity;
        if (grown > 0xFFFFFFFFull) return 0;
        void* p = std::realloc(list->items, grown * sizeof(FgPrim));
        if (!p) return 0;
        list->items = static_cast<FgPrim*>(p);
        list->capacity = static_cast<uint32_t>(grown);
    }
    list->items[list->count++] = *prim;
    return 1;
}

} // extern "C"
