// The launcher's images: stb_image decodes, the launcher's GL table uploads.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <stb/stb_image.h>

#include "launcher/platform/launcher_gl.h"
#include "launcher/platform/launcher_platform.h"

namespace {

constexpr long long kMaxTexturePixels = 4096LL * 4096LL;

// PNG and JPEG by their signatures; TGA, which has none, by a plausible header.
bool artwork_format(const unsigned char* b, size_t n) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(b, kPng, 8) == 0) return true;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return true;
    if (n < 18 || b[1] > 1) return false;
    const int type = b[2];
    const bool type_ok = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const int bpp = b[16];
    const bool bpp_ok = bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
    return type_ok && bpp_ok && (b[12] | b[13]) && (b[14] | b[15]);
}

// Learns the size from the header alone, so a huge picture is refused before any pixel
// buffer exists.
bool probe(const char* path, int* w, int* h) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char head[18] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::rewind(f);
    int comp = 0;
    const bool ok = artwork_format(head, n) && stbi_info_from_file(f, w, h, &comp) == 1;
    std::fclose(f);
    return ok;
}

LauncherTexture upload(const uint8_t* pixels, int width, int height) {
    const LauncherGl* gl = launcher_gl();
    if (!gl) return {};
    GLuint id = 0;
    gl->GenTextures(1, &id);
    if (!id) return {};
    gl->BindTexture(GL_TEXTURE_2D, id);
    gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl->BindTexture(GL_TEXTURE_2D, 0);
    return {id, width, height};
}

void colour_key(uint8_t* px, long long count, int tolerance) {
    const int r = px[0], g = px[1], b = px[2];
    for (long long i = 0; i < count; ++i, px += 4) {
        if (std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance)
            px[3] = 0;
    }
}

LauncherTexture load_file(const char* path, int tolerance) {
    if (!path || !*path) return {};
    int w = 0, h = 0;
    if (!probe(path, &w, &h) || w < 1 || h < 1) return {};
    if (static_cast<long long>(w) * h > kMaxTexturePixels) return {};
    const LauncherGl* gl = launcher_gl();
    if (!gl) return {};
    GLint max_size = 0;
    gl->GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (w > max_size || h > max_size) return {};
    int dw = 0, dh = 0;
    uint8_t* pixels = launcher_image_load_rgba(path, &dw, &dh);
    if (!pixels) return {};
    if (tolerance >= 0) colour_key(pixels, static_cast<long long>(dw) * dh, tolerance);
    const LauncherTexture t = upload(pixels, dw, dh);
    launcher_image_free(pixels);
    return t;
}

} // namespace

uint8_t* launcher_image_load_rgba(const char* path, int* out_width, int* out_height) {
    if (!path || !*path) return nullptr;
    int w = 0, h = 0, comp = 0;
    stbi_uc* pixels = stbi_load(path, &w, &h, &comp, 4);
    if (!pixels) return nullptr;
    if (w < 1 || h < 1) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (out_width) *out_width = w;
    if (out_height) *out_height = h;
    return pixels;
}

void launcher_image_free(uint8_t* pixels) {
    if (pixels) stbi_image_free(pixels);
}

LauncherTexture launcher_texture_load(const char* path) { return load_file(path, -1); }

LauncherTexture launcher_texture_load_colorkey(const char* path, int tolerance) {
    return load_file(path, tolerance < 0 ? 0 : tolerance);
}

LauncherTexture launcher_texture_from_rgba(const uint8_t* pixels, int width, int height) {
    if (!pixels || width < 1 || height < 1) return {};
    return upload(pixels, width, height);
}

void launcher_texture_free(LauncherTexture* texture) {
    if (!texture || !texture->id) return;
    if (const LauncherGl* gl = launcher_gl()) {
        const GLuint id = texture->id;
        gl->DeleteTextures(1, &id);
    }
    texture->id = 0;
}
