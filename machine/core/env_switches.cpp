/*
 * Reads the environment and keeps a process-wide list of the live Switch objects, so that their
 * kept values can be dropped together. Switches enter the list on construction and leave it on
 * destruction, with one mutex guarding it. The parsers at the end hold no state: each turns a
 * variable's text, or null when unset, into a value.
 */
#include "machine/core/env_switches.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace psx::env {
namespace {

// Never destroyed: switches with static storage unregister during exit in any order.
std::mutex& registry_mutex() {
    // Created on first call, so a switch constructed during another file's static initialization
    // already finds it.
    static auto* m = new std::mutex;
    return *m;
}
std::vector<const detail::SwitchBase*>& registry() {
    static auto* r = new std::vector<const detail::SwitchBase*>;
    return *r;
}

} // namespace

const char* text(const char* name) { return name ? std::getenv(name) : nullptr; }

std::optional<std::string> string(const char* name) {
    const char* t = text(name);
    if (!t) return std::nullopt;
    return std::string(t);
}

void reset_all() {
    std::lock_guard<std::mutex> lock(registry_mutex());
    for (const detail::SwitchBase* s : registry()) s->forget();
}

namespace detail {
SwitchBase::SwitchBase(const char* n) : name(n) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    registry().push_back(this);
}
SwitchBase::~SwitchBase() {
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto& r = registry();
    for (auto it = r.begin(); it != r.end(); ++it)
        if (*it == this) {
            r.erase(it);
            break;
        }
}
} // namespace detail

bool set_nonempty_not_zero(const char* t) { return t && t[0] && t[0] != '0'; }
bool set_at_all(const char* t) { return t != nullptr; }
bool equals_one(const char* t) { return t && std::strcmp(t, "1") == 0; }
bool starts_with_one(const char* t) { return t && t[0] == '1'; }
bool unless_starts_with_zero(const char* t) { return !(t && t[0] == '0'); }
// atoi stops at the first non-digit: "12ab" gives 12 and "ab" gives 0.
int atoi_or_zero(const char* t) { return t ? std::atoi(t) : 0; }
std::optional<std::string> optional_text(const char* t) {
    if (!t) return std::nullopt;
    return std::string(t);
}

} // namespace psx::env
