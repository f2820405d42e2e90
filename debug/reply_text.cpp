#include "debug/reply_text.h"

#include <cstdarg>
#include <cstdio>

namespace psx::debug {

void append_fmt(std::string& out, const char* fmt, ...) {
    char item[1024];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(item, sizeof item, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(item, static_cast<size_t>(n) < sizeof item ? static_cast<size_t>(n) : sizeof item - 1);
}

} // namespace psx::debug
