// The shader preset list walked from a real folder tree, and the path a chosen preset is
// stored as.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/renderer_choice.h"
#include "launcher_ui/settings/settings_view.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Writes the named files into a temporary tree, points the preset scan at it and refreshes, so a
// test can read g_shader_presets straight after construction. The folder setting outlives the
// object, so the destructor sets it back to the empty string before the temporary folder goes.
struct Presets {
    vdz_test::TempDir dir;
    fs::path shaders = dir / "assets" / "shaders";
    explicit Presets(const std::vector<std::string>& files) {
        fs::create_directories(shaders);
        for (const std::string& f : files) {
            // "crt/x.glsl" needs its subfolder first. For a bare "b.glsl" the parent is the
            // shaders folder itself, which create_directories accepts although it exists.
            fs::create_directories((shaders / f).parent_path());
            vdz_test::write_file(shaders / f, "void main() {}\n");
        }
        shader_presets_set_folder(shaders.string());
        refresh_shader_presets();
    }
    ~Presets() { shader_presets_set_folder(""); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ShaderPresetEntry& e : g_shader_presets) out.push_back(e.name);
        return out;
    }
};

TEST(ShaderPresets, NamesSkipsAndOrder) {
    // Every name starts upper case, so byte order shows with a first byte above ASCII.
    Presets p({"crt/crt-royale.glslp", "_drafts/test.glsl", "Sharp_bilinear.GLSL", ".hidden/x.glsl", "b.glsl",
               "\xc3\xa9clair.glsl", "Zed.glsl", "notes.txt", "crt/readme.md", "crt/.wip.glsl"});
    // Five of the ten files remain: "_drafts", ".hidden" and ".wip.glsl" drop out by their first
    // character, notes.txt and readme.md by extension. "crt/crt-royale.glslp" becomes "Crt Crt
    // Royale", folder first.
    EXPECT_EQ(p.names(), (std::vector<std::string>{"B", "Crt Crt Royale", "Sharp Bilinear", "Zed", "\xc3\xa9clair"}));
    // An assertion that stops the test, because the next line indexes entry 1.
    ASSERT_EQ(g_shader_presets.size(), 5u);
    EXPECT_EQ(fs::path(g_shader_presets[1].path), p.shaders / "crt/crt-royale.glslp");
}

TEST(ShaderPresets, AMissingFolderGivesAnEmptyList) {
    vdz_test::TempDir dir;
    shader_presets_set_folder((dir / "nowhere").string());
    // The planted entry shows that a refresh clears old results even when there is nothing to
    // scan.
    g_shader_presets.push_back({"stale", "x"});
    refresh_shader_presets();
    EXPECT_TRUE(g_shader_presets.empty());
    shader_presets_set_folder("");
}

TEST(ShaderPresets, MatchingAndStoredPaths) {
    Presets p({"crt/crt-royale.glslp"});
    const std::string preset = g_shader_presets.at(0).path;
    EXPECT_FALSE(shader_path_matches(preset, ""));
    EXPECT_TRUE(shader_path_matches(preset, preset.c_str()));
    EXPECT_FALSE(shader_path_matches(preset, (p.shaders / "gone.glsl").string().c_str())) << "shows as Custom";

    EXPECT_EQ(shader_preset_stored_path(preset, "SUPER NINTENDO"), "assets/shaders/crt/crt-royale.glslp");
    // From here the PLAYSTATION result follows the working directory: the temporary root gives the
    // whole relative path, and the crt folder below gives just the file name.
    vdz_test::ScopedCwd cwd(p.dir.path());
    EXPECT_EQ(shader_preset_stored_path(preset, "PLAYSTATION"), "assets/shaders/crt/crt-royale.glslp");
    EXPECT_TRUE(shader_path_matches(preset, "assets/shaders/crt/crt-royale.glslp"));
    {
        vdz_test::ScopedCwd deeper(p.shaders / "crt");
        EXPECT_EQ(shader_preset_stored_path(preset, "PLAYSTATION"), "crt-royale.glslp");
    }

    // Storing a preset selects the second renderer.
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    // Set after launcher_model_init, which prepares the model first.
    m->shader_offered = true;
    launcher_model_set_shader_path(m.get(), shader_preset_stored_path(preset, "PLAYSTATION").c_str());
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_STREQ(m->settings.Shader, "assets/shaders/crt/crt-royale.glslp");
}

TEST(ShaderPresets, FolderUrlIsPercentEncoded) {
    // The space becomes %20 and # becomes %23, while the slashes stay as separators.
    EXPECT_EQ(launcher_directory_path_url("/tmp/my shaders/#1"), "file:///tmp/my%20shaders/%231");
}

} // namespace
