// The session's language.
#include <optional>
#include <string>

#include "enhance/widescreen.h"
#include "machine/core/env_switches.h"

namespace {
const psx::env::Switch<std::optional<std::string>> kLang{"PSX_LANG", psx::env::optional_text,
                                                         psx::env::ReadAt::EachUse};

struct SceneSession {
    std::string language = "en";
};
SceneSession s_scene;
} // namespace

extern "C" {

// A non-empty PSX_LANG wins over the argument; when neither gives a language, the one in force
// stays.
void text_xlate_set_language(const char* language) {
    const std::optional<std::string> env = kLang.get();
    if (env && !env->empty())
        s_scene.language = *env;
    else if (language && *language)
        s_scene.language = language;
}
// Points into the stored string, so a later text_xlate_set_language may invalidate it.
const char* text_xlate_language(void) { return s_scene.language.c_str(); }
}
