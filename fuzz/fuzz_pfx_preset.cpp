// "pfx 1" post-effect presets: the input is a preset file beside one shader file ("s.glsl",
// the input's last 64 bytes). No preset may make the parser or the file loader touch memory
// it does not own, leave a shader text behind on failure, or report success on an empty
// chain.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "render_gl/postfx/pfx_chain.h"

namespace {

// Hands back a heap copy of the argument: every shader line allocates.
char* echo_loader(const char* argument, void*, char* err, size_t err_size) {
    if (argument[0] == 'x') {
        std::snprintf(err, err_size, "refused '%s'", argument);
        return nullptr;
    }
    return strdup(argument);
}

void check(int ok, const PfxChain& chain) {
    if (ok && (chain.pass_count < 1 || chain.pass_count > PFX_MAX_PASSES)) std::abort();
    if (!ok && chain.pass_count != 0) std::abort();
    for (int i = 0; i < PFX_MAX_PASSES; ++i) {
        const PfxPass& p = chain.passes[i];
        if (!ok && p.shader) std::abort();
        if (i < chain.pass_count && (!p.shader || !(p.scale > 0 && p.scale <= 4))) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PfxChain chain;
    char err[200];
    check(pfx_chain_parse(text.c_str(), "fuzz", echo_loader, nullptr, &chain, err, sizeof err), chain);
    pfx_chain_free(&chain);
    check(pfx_chain_parse(text.c_str(), nullptr, nullptr, nullptr, &chain, err, 7), chain);
    pfx_chain_free(&chain);
    const size_t tail = size > 64 ? 64 : size;
    fuzz::put("s.glsl", data + size - tail, tail);
    const std::string path = fuzz::put("p.pfx", data, size - tail);
    check(pfx_chain_load_file(path.c_str(), &chain, err, sizeof err), chain);
    pfx_chain_free(&chain);
    return 0;
}
