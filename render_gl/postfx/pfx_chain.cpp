// The "pfx 1" preset parser, its shader loaders and file rules, and the host's uniform
// overrides.
#include "render_gl/postfx/pfx_chain.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render_gl/postfx/pfx_builtins.h"
#include "render_gl/postfx/postfx.h"

namespace psx::gl {
namespace {

constexpr size_t kPathChars = 1024;
constexpr size_t kLoaderErr = 160;

void put(char* err, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// A null or zero-sized buffer drops the message, so callers may pass none; longer messages are cut
// and still terminated.
void put(char* err, size_t size, const char* fmt, ...) {
    if (!err || size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(err, size, fmt, ap);
    va_end(ap);
}

char* heap_copy(const char* s) {
    const size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

// Reads a whole file of at most 1 MiB as a NUL-terminated heap text.
char* read_text_file(const char* path, char* err, size_t err_size) {
    // Type and size come from the open handle, not the path, so they describe the very file that
    // is read. Directories and devices are refused with the same message as a missing file.
    FILE* f = std::fopen(path, "rb");
    struct stat st {};
    if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f) std::fclose(f);
        put(err, err_size, "cannot open '%s'", path);
        return nullptr;
    }
    if (st.st_size > PFX_FILE_LIMIT) {
        std::fclose(f);
        put(err, err_size, "'%s' too large", path);
        return nullptr;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (!text) {
        std::fclose(f);
        put(err, err_size, "out of memory");
        return nullptr;
    }
    // A file that grew since the size was taken is read only up to that size.
    const size_t got = std::fread(text, 1, size, f);
    std::fclose(f);
    text[got] = '\0';
    return text;
}

// Line scanning: words end at blanks, the line end, the text end or '#'.
struct Line {
    const char* p;
    const char* end; // the line's LF or the text's NUL
};

// Carriage return counts as blank, so files with CRLF line ends parse like those with LF.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next word, cut to cap - 1 characters; empty at the line end or a comment.
void word(Line& line, char* out, size_t cap) {
    while (line.p < line.end && blank(*line.p)) ++line.p;
    // Characters beyond the buffer are still consumed, so the tail of a long word does not turn up
    // as the next one.
    size_t n = 0;
    while (line.p < line.end && !blank(*line.p) && *line.p != '#') {
        if (n + 1 < cap) out[n++] = *line.p;
        ++line.p;
    }
    out[n] = '\0';
    // A comment swallows the rest of the line: "scale 0.5#half" yields scale, 0.5 and then only
    // empty words.
    if (line.p < line.end && *line.p == '#') line.p = line.end;
}

bool whole_float(const char* s, float* out) {
    if (!*s) return false;
    char* end = nullptr;
    const float v = std::strtof(s, &end);
    // The whole word must be a number, so "1.0x" is refused instead of read as 1.
    if (end == s || *end != '\0') return false;
    *out = v;
    return true;
}

// Visits every slot, not just pass_count of them, so the chain must have been zeroed or parsed
// before. Clearing the pointers makes a second call harmless.
void clear_chain(PfxChain* chain) {
    for (int i = 0; i < PFX_MAX_PASSES; ++i) {
        std::free(chain->passes[i].shader);
        chain->passes[i].shader = nullptr;
    }
    chain->pass_count = 0;
}

// One directive of the current pass; an empty result is success.
std::string directive(PfxChain* chain, const char* dir, Line& line, PfxShaderLoader loader, void* data) {
    char a[512], b[32];
    char msg[200];
    if (std::strcmp(dir, "pass") == 0) {
        // Names are cut to 31 characters before the duplicate test, so two long names that differ
        // only later count as duplicates.
        word(line, a, 32);
        if (chain->pass_count >= PFX_MAX_PASSES) return "more than 16 passes";
        if (!a[0]) return "pass needs a name";
        for (int i = 0; i < chain->pass_count; ++i)
            if (std::strcmp(chain->passes[i].name, a) == 0) {
                std::snprintf(msg, sizeof msg, "duplicate pass '%s'", a);
                return msg;
            }
        PfxPass& p = chain->passes[chain->pass_count++];
        // Zero is the default for each choice field: rgba8, linear, replace and run. Only scale
        // needs a value of its own.
        std::memset(&p, 0, sizeof p);
        std::snprintf(p.name, sizeof p.name, "%s", a);
        p.scale = 1.0f;
        return {};
    }
    if (chain->pass_count == 0) {
        std::snprintf(msg, sizeof msg, "'%s' outside a pass", dir);
        return msg;
    }
    // Every other directive applies to the pass opened last.
    const int index = chain->pass_count - 1;
    PfxPass& p = chain->passes[index];
    if (std::strcmp(dir, "shader") == 0) {
        word(line, a, 512);
        if (!a[0]) return "shader needs an argument";
        char err[kLoaderErr] = "";
        char* body = loader(a, data, err, sizeof err);
        // An empty string means success here, so a loader that returns null must also write a
        // message.
        if (!body) return err;
        // A second shader line in one pass replaces the first, whose body is freed here.
        std::free(p.shader);
        p.shader = body;
        return {};
    }
    if (std::strcmp(dir, "input") == 0) {
        char sampler[32], source[32];
        word(line, sampler, 32);
        word(line, source, 32);
        if (!sampler[0] || !source[0]) return "input <sampler> <source>";
        if (p.input_count >= PFX_MAX_INPUTS) return "more than 4 inputs";
        int code = 0;
        if (std::strcmp(source, "source") == 0) {
            code = PFX_IN_SOURCE;
        } else if (std::strcmp(source, "source_down") == 0) {
            code = PFX_IN_SOURCE_DOWN;
        } else if (std::strcmp(source, "mask") == 0) {
            code = PFX_IN_MASK;
            // Noted for the whole chain, so a reader of it can tell that the mask is needed
            // without searching the passes.
            chain->samples_mask = 1;
        } else if (std::strcmp(source, "depth") == 0) {
            code = PFX_IN_DEPTH;
            chain->samples_depth = 1;
        } else if (std::strcmp(source, "history") == 0) {
            code = PFX_IN_HISTORY;
        } else if (std::strcmp(source, "previous") == 0) {
            if (index == 0) return "the first pass has no previous";
            // A pass used as input is stored as its index, so "previous" in the third pass gives
            // 1.
            code = index - 1;
        } else {
            // The search stops before the current pass, so a pass cannot read itself or a later
            // one. The fixed words are tested first, so a pass named "mask" can be reached only as
            // previous.
            code = -100;
            for (int i = 0; i < index; ++i)
                if (std::strcmp(chain->passes[i].name, source) == 0) code = i;
            if (code == -100) {
                std::snprintf(msg, sizeof msg,
                              "unknown input '%s' (source, mask, depth, history, previous or an earlier pass)", source);
                return msg;
            }
        }
        PfxInput& in = p.inputs[p.input_count++];
        std::snprintf(in.sampler, sizeof in.sampler, "%s", sampler);
        in.source = code;
        return {};
    }
    if (std::strcmp(dir, "scale") == 0) {
        word(line, b, 32);
        const float v = b[0] ? std::strtof(b, nullptr) : 0.0f;
        // Written as a negated range so that NaN fails too; a missing number became 0 and fails as
        // well.
        if (!(v > 0.0f && v <= 4.0f)) return "scale must be in (0, 4]";
        p.scale = v;
        return {};
    }
    struct Choice {
        const char* directive;
        const char* first;
        const char* second;
        int PfxPass::*field;
        int first_value;
    };
    // The second word stores 1 - first_value. For "generated" the first word is worth 1, so reuse
    // stores 1 and run stores 0, the default; for the others the first word is the default.
    static const Choice kChoices[] = {
        {"format", "rgba8", "rgba16f", &PfxPass::format, 0},
        {"filter", "linear", "nearest", &PfxPass::filter, 0},
        {"blend", "replace", "screen", &PfxPass::blend, 0},
        {"generated", "reuse", "run", &PfxPass::generated, 1},
    };
    for (const Choice& c : kChoices) {
        if (std::strcmp(dir, c.directive) != 0) continue;
        char v[16];
        word(line, v, 16);
        if (std::strcmp(v, c.first) == 0) {
            p.*c.field = c.first_value;
        } else if (std::strcmp(v, c.second) == 0) {
            p.*c.field = 1 - c.first_value;
        } else {
            std::snprintf(msg, sizeof msg, "%s must be %s or %s", c.directive, c.first, c.second);
            return msg;
        }
        return {};
    }
    if (std::strcmp(dir, "uniform") == 0) {
        char name[32];
        word(line, name, 32);
        if (p.uniform_count >= PFX_MAX_UNIFORMS) return "more than 8 uniforms";
        if (!name[0]) return "uniform needs a name";
        // Values not given stay 0, and all four are copied, while count keeps how many the preset
        // wrote. A fifth number is left unread.
        float values[4] = {0, 0, 0, 0};
        int n = 0;
        for (; n < 4; ++n) {
            word(line, b, 32);
            if (!b[0]) break;
            if (!whole_float(b, &values[n])) {
                std::snprintf(msg, sizeof msg, "bad number '%s'", b);
                return msg;
            }
        }
        if (n == 0) {
            std::snprintf(msg, sizeof msg, "uniform '%s' needs 1..4 values", name);
            return msg;
        }
        PfxUniform& u = p.uniforms[p.uniform_count++];
        std::snprintf(u.name, sizeof u.name, "%s", name);
        u.count = n;
        std::memcpy(u.values, values, sizeof values);
        return {};
    }
    std::snprintf(msg, sizeof msg, "unknown directive '%s'", dir);
    return msg;
}

// Frees the bodies loaded so far, so a failed parse leaves nothing for the caller to release. A
// negative line marks an error of the whole preset and is left out of the message.
int fail(PfxChain* chain, char* err, size_t err_size, int line, const std::string& message) {
    clear_chain(chain);
    if (line >= 0)
        put(err, err_size, "line %d: %s", line, message.c_str());
    else
        put(err, err_size, "%s", message.c_str());
    return 0;
}

} // namespace

char* pfx_builtin_only(const char* argument, void*, char* err, size_t err_size) {
    // 8 is the length of "builtin:", which is also why the name starts at argument + 8.
    if (std::strncmp(argument, "builtin:", 8) != 0) {
        put(err, err_size, "built-in presets take built-in shaders only: '%s'", argument);
        return nullptr;
    }
    const char* body = pfx_builtin_shader(argument + 8);
    if (!body) {
        put(err, err_size, "unknown built-in shader '%s'", argument + 8);
        return nullptr;
    }
    // The chain releases each body with free, so the constant text has to be duplicated on the
    // heap.
    char* copy = heap_copy(body);
    if (!copy) put(err, err_size, "out of memory");
    return copy;
}

char* pfx_file_loader(const char* argument, void* data, char* err, size_t err_size) {
    if (std::strncmp(argument, "builtin:", 8) == 0) return pfx_builtin_only(argument, data, err, err_size);
    // data is the folder that relative names start from, or null. With folder "presets",
    // "blur.frag" opens "presets/blur.frag"; a name starting with '/' is taken as it stands.
    const char* dir = static_cast<const char*>(data);
    std::string path = argument;
    if (dir && dir[0] && argument[0] != '/') path = std::string(dir) + "/" + argument;
    // A path cut to fit would name another file.
    if (path.size() >= kPathChars) {
        put(err, err_size, "cannot open '%s'", path.c_str());
        return nullptr;
    }
    return read_text_file(path.c_str(), err, err_size);
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

int pfx_chain_parse(const char* text, const char* name, PfxShaderLoader loader, void* loader_data, PfxChain* chain,
                    char* err, size_t err_size) {
    if (err && err_size) err[0] = '\0';
    if (!chain) {
        put(err, err_size, "no chain");
        return 0;
    }
    // Overwrites the chain without freeing it, so one that still holds shaders must go through
    // pfx_chain_free first.
    std::memset(chain, 0, sizeof *chain);
    if (name) std::snprintf(chain->name, sizeof chain->name, "%s", name);
    // Without a loader only built-in shaders resolve, so preset text alone cannot open files.
    if (!loader) loader = pfx_builtin_only;
    if (!text) text = "";
    int lineno = 0;
    bool header = false;
    const char* p = text;
    while (*p) {
        ++lineno;
        const char* end = std::strchr(p, '\n');
        if (!end) end = p + std::strlen(p);
        Line line{p, end};
        // Moves on before the line is handled, so the continue statements below cannot loop on the
        // same line.
        p = *end ? end + 1 : end;
        char dir[32];
        word(line, dir, 32);
        if (!dir[0]) continue;
        // Blank lines and comments may come before the header, but no directive may.
        if (!header) {
            char version[16];
            word(line, version, 16);
            if (std::strcmp(dir, "pfx") != 0 || std::strcmp(version, "1") != 0)
                return fail(chain, err, err_size, lineno, "expected 'pfx 1' first");
            header = true;
            continue;
        }
        const std::string message = directive(chain, dir, line, loader, loader_data);
        if (!message.empty()) return fail(chain, err, err_size, lineno, message.substr(0, 199));
    }
    if (!header) return fail(chain, err, err_size, lineno, "empty preset");
    if (chain->pass_count == 0) return fail(chain, err, err_size, lineno, "no passes");
    char msg[200];
    // Checked only at the end because the shader line may stand anywhere within its pass.
    for (int i = 0; i < chain->pass_count; ++i)
        if (!chain->passes[i].shader) {
            std::snprintf(msg, sizeof msg, "pass '%s' has no shader", chain->passes[i].name);
            return fail(chain, err, err_size, -1, msg);
        }
    // The last pass gets full scale and runs on generated frames whatever the preset says, so
    // "scale" and "generated" have no effect there.
    PfxPass& last = chain->passes[chain->pass_count - 1];
    last.scale = 1.0f;
    last.generated = 0;
    // Runs up to the pass before the last, which alone may use screen blending.
    for (int i = 0; i + 1 < chain->pass_count; ++i)
        if (chain->passes[i].blend == 1) {
            std::snprintf(msg, sizeof msg, "pass '%s': only the last pass may blend", chain->passes[i].name);
            return fail(chain, err, err_size, -1, msg);
        }
    return 1;
}

int pfx_chain_builtin(const char* preset, PfxChain* chain, char* err, size_t err_size) {
    const char* text = pfx_builtin_preset_text(preset);
    if (!text) {
        put(err, err_size, "unknown preset '%s'", preset ? preset : "");
        return 0;
    }
    return pfx_chain_parse(text, preset, pfx_builtin_only, nullptr, chain, err, err_size);
}

// Reads the file, then parses it with its own folder as the base for shader names. The chain is
// zeroed first, so it is empty and can be freed even when the file cannot be read.
int pfx_chain_load_file(const char* path, PfxChain* chain, char* err, size_t err_size) {
    if (!chain) {
        put(err, err_size, "no chain");
        return 0;
    }
    std::memset(chain, 0, sizeof *chain);
    if (!path) path = "";
    // A path cut to fit would name another file.
    if (std::strlen(path) >= kPathChars) {
        put(err, err_size, "cannot open '%s'", path);
        return 0;
    }
    char* text = read_text_file(path, err, err_size);
    if (!text) return 0;
    char dir[kPathChars] = "";
    // "a/b.pfx" gives "a". Without a slash dir stays empty, and the loader then uses shader names
    // unchanged.
    if (const char* slash = std::strrchr(path, '/'); slash && slash != path)
        std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - path), path);
    const int ok = pfx_chain_parse(text, path, pfx_file_loader, dir, chain, err, err_size);
    // The chain keeps copies of names and values and its own shader bodies, so nothing in it
    // points into this text.
    std::free(text);
    return ok;
}

void pfx_chain_free(PfxChain* chain) {
    if (chain) clear_chain(chain);
}

// Writes to every pass that declares the name and returns how many it changed; 0 means no pass has
// it, as uniforms are never added here. In the bloom preset, u_dir would change all six blur
// passes.
int pfx_chain_set_uniform(PfxChain* chain, const char* name, int n, const float* values) {
    if (!chain || !name || chain->pass_count <= 0) return 0;
    // More than four values are cut to the four a uniform holds.
    const int count = n < 4 ? n : 4;
    int changed = 0;
    for (int i = 0; i < chain->pass_count && i < PFX_MAX_PASSES; ++i) {
        PfxPass& p = chain->passes[i];
        for (int j = 0; j < p.uniform_count && j < PFX_MAX_UNIFORMS; ++j) {
            PfxUniform& u = p.uniforms[j];
            if (std::strcmp(u.name, name) != 0) continue;
            u.count = count;
            if (count > 0 && values) std::memcpy(u.values, values, sizeof(float) * count);
            ++changed;
        }
    }
    return changed;
}

} // extern "C"

// ---- Host overrides: plugins may write them from any thread.
namespace psx::gl {
namespace {
// Guards both the table and its count. Waiters spin, so work under the lock must stay short and
// must not take it again.
std::atomic_flag s_override_lock = ATOMIC_FLAG_INIT;
PfxOverride s_overrides[16];
int s_override_count = 0;

struct OverrideLock {
    // Acquire here pairs with release in the destructor, so the next holder sees the finished
    // writes. Being scoped, the lock is also released on early returns.
    OverrideLock() {
        while (s_override_lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~OverrideLock() { s_override_lock.clear(std::memory_order_release); }
};
} // namespace

void pfx_overrides_clear() {
    OverrideLock lock;
    std::memset(s_overrides, 0, sizeof s_overrides);
    s_override_count = 0;
}

// Always writes all 16 entries, so out needs room for that many; only the returned number of them
// are in use. The copy lets the caller work on them without holding the lock.
int pfx_overrides_copy(PfxOverride out[16]) {
    OverrideLock lock;
    std::memcpy(out, s_overrides, sizeof s_overrides);
    return s_override_count;
}

} // namespace psx::gl

extern "C" void psx_host_set_post_uniform(const char* name, float a, float b, float c, float d) {
    // A name that does not fit is refused, since a cut one could match another uniform.
    if (!name || !name[0] || std::strlen(name) >= PFX_NAME_CHARS) return;
    const float v[4] = {a, b, c, d};
    // One infinite or NaN value rejects the whole call and leaves an earlier override as it was.
    // These checks need no shared state, so they run before the lock is taken.
    for (float x : v)
        if (!std::isfinite(x)) return;
    OverrideLock lock;
    int i = 0;
    while (i < s_override_count && std::strcmp(s_overrides[i].name, name) != 0) ++i;
    if (i == s_override_count) {
        // A full table drops new names, while the 16 already present can still be updated.
        if (s_override_count >= 16) return;
        std::snprintf(s_overrides[i].name, PFX_NAME_CHARS, "%s", name);
        ++s_override_count;
    }
    // All four values are replaced together under the lock, so a copy never mixes old and new
    // ones.
    std::memcpy(s_overrides[i].values, v, sizeof v);
}
