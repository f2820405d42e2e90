/* Allocation for the runtime-UI library. Every block goes through here so that tests can
 * make the n-th allocation fail and check that nothing stays allocated afterwards. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_UI_ALLOC_H
#define VDZ_FRONTEND_RUNTIME_UI_UI_ALLOC_H

#include <stddef.h>

namespace psx::runtime_ui {

/* Zero-filled block of count x size bytes; null on overflow or when memory runs out. */
void* alloc_zeroed(size_t count, size_t size);
void release(void* block);
/* Owned copy of the first `length` bytes of `text`, terminated. */
char* copy_text(const char* text, size_t length);

/* Test seam: after `successes` more allocations every allocation fails; a negative count
 * lets all succeed again. */
void fail_allocations_after(long successes);
/* Blocks handed out and not yet released. */
long live_allocations();

} // namespace psx::runtime_ui

#endif
