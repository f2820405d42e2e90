/*
 * Two independent process-wide pointers hold the installed boxes; each setter swaps one and hands
 * back the old value, so a caller can put it back.
 */
#include "app/start_message_box.h"

namespace psx::app {
namespace {
WarningBoxFn s_box = nullptr;
WarningBoxFn s_info_box = nullptr;
} // namespace

WarningBoxFn set_warning_box(WarningBoxFn fn) {
    WarningBoxFn previous = s_box;
    s_box = fn;
    return previous;
}

void show_warning_box(const char* title, const char* text) {
    // An installed function gets empty strings in place of null.
    if (s_box) s_box(title ? title : "", text ? text : "");
}

WarningBoxFn set_information_box(WarningBoxFn fn) {
    WarningBoxFn previous = s_info_box;
    s_info_box = fn;
    return previous;
}

void show_information_box(const char* title, const char* text) {
    if (s_info_box) s_info_box(title ? title : "", text ? text : "");
}

} // namespace psx::app
