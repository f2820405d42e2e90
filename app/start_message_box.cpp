#include "app/start_message_box.h"

namespace psx::app {
namespace {
WarningBoxFn s_box = nullptr;
}

WarningBoxFn set_warning_box(WarningBoxFn fn) {
    WarningBoxFn previous = s_box;
    s_box = fn;
    return previous;
}

void show_warning_box(const char* title, const char* text) {
    if (s_box) s_box(title ? title : "", text ? text : "");
}

} // namespace psx::app
