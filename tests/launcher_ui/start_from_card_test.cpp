// The START FROM card drawn by Dear ImGui without a window: the texts of its rows and
// notes (ImGui's text log), a row chosen by a click fed through ImGui's input, and the
// thumbnail cache that reads a file once.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher/media/start_from_scan.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/cards/start_from_card.h"
#include "support/temp_dir.h"

using layout_test::child;
using layout_test::Headless;

namespace {

// Builds an entry for the model from the few values a test cares about. A save state gets slot 0
// and a replay -1. The path is made from the label, so rows with different labels have different
// paths, and snprintf cuts both texts to their arrays.
LauncherStartEntry row(int kind, const char* label, int64_t mtime) {
    // Zeroes the fields that are not set below; a replay whose from_power_on stays 0 reads as
    // "from a save state".
    LauncherStartEntry e{};
    e.kind = kind;
    e.slot = kind == kStartSaveState ? 0 : -1;
    e.mtime = mtime;
    std::snprintf(e.label, sizeof e.label, "%s", label);
    std::snprintf(e.path, sizeof e.path, "/saves/%s", label);
    return e;
}

// Formats the expected date in the time zone of the machine, so the comparisons hold wherever the
// tests run.
std::string local_date(int64_t t) {
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&when, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &tm);
    return out;
}

// The headless context, a model offering the card, and the frames that draw it. The context is
// declared first and therefore destroyed last, after the model.
struct Card {
    Headless h;
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    Card() {
        launcher_model_init(m.get(), nullptr, nullptr, nullptr);
        m->profile = &kSystemProfilePsx;
        m->start_from_offered = true;
    }
    // The thumbnail cache lives outside this object, so it is emptied for the next test. A
    // destructor body runs before the members are destroyed, so the ImGui context still exists
    // here.
    ~Card() { start_thumbs_free(); }
    // At 0 the card sizes itself to its content; a test sets a height when it needs every row
    // visible.
    float height = 0.0f;
    void body() { draw_start_from(m.get(), &h.theme, 420.0f, height); }
    // One frame; every text it rendered.
    std::string frame() {
        std::string text;
        h.frame([&] {
            ImGui::LogToBuffer();
            body();
            // Copied before LogFinish, which clears ImGui's log buffer.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    // Moves the mouse over the card until the row is hovered, then clicks it.
    bool click_row(const char* id) {
        // Draws once so that the child window exists and has a position and size to search.
        frame();
        ImGuiWindow* w = child("start_from");
        if (!w) return false;
        // The id is hashed with the seed of the child window, as ImGui does for an item submitted
        // there.
        const ImGuiID target = w->GetIDNoKeepAlive(id);
        ImGuiIO& io = ImGui::GetIO();
        // Scans downwards in 5-point steps until the wanted row reports hover. A row clipped out
        // of the child is never hovered, and the result is then false.
        for (float y = w->Pos.y + 2; y < w->Pos.y + w->Size.y; y += 5) {
            io.MousePos = ImVec2(w->Pos.x + 60.0f, y);
            frame();
            if (GImGui->HoveredId != target) continue;
            // Press and release take a frame each, because ImGui detects clicks by comparing the
            // button between frames.
            io.MouseDown[0] = true;
            frame();
            io.MouseDown[0] = false;
            frame();
            // Moves the mouse away so that later frames are not drawn with a hovered row.
            io.MousePos = ImVec2(-1, -1);
            return true;
        }
        return false;
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StartFromCard, WithoutEntriesPowerOnAndBothNotes) {
    Card c;
    const std::string text = c.frame();
    EXPECT_TRUE(has(text, "Power on")) << text;
    EXPECT_TRUE(has(text, "The game starts as the console does.")) << text;
    EXPECT_TRUE(has(text, "No save state yet. In the game, the save-state menu (F7) makes one.")) << text;
    EXPECT_TRUE(has(text, "No replay yet. Tick Record replay below, or record in the game (F12).")) << text;
    EXPECT_FALSE(has(text, "Not checked")) << "no note about unchecked builds without entries";
    ImGuiWindow* w = child("start_from");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 420.0f);
    // ImGui sizes a window from the content measured in an earlier frame, so an automatic height
    // needs further frames to settle.
    for (int i = 0; i < 3; ++i) c.frame();
    EXPECT_LT(child("start_from")->Size.y, 330.0f) << "an automatic height follows the content";
}

TEST(StartFromCard, RowsTheirSubtitlesAndTheNotes) {
    Card c;
    LauncherStartEntry rows[3] = {row(kStartSaveState, "Slot 1", 1700000000), row(kStartReplay, "Long run", 1700003600),
                                  row(kStartReplay, "Replay 2", 1700007200)};
    rows[0].disc = 2;
    rows[1].duration_s = 3725;
    rows[1].from_power_on = 1;
    rows[2].duration_s = 59;
    rows[2].unfinished = 1;
    rows[2].build_match = kBuildOther;
    // A 0 in front brings the "Not checked" note, 3 is the count of foreign files, and 6 and 2
    // count the older ones. The differing numbers keep the notes apart.
    const int32_t report[4] = {0, 3, 6, 2};
    launcher_model_set_start_entries(c.m.get(), rows, 3, report);
    const std::string text = c.frame();
    EXPECT_TRUE(has(text, "Slot 1 \xC2\xB7 Disc 2")) << text;
    EXPECT_TRUE(has(text, local_date(1700000000))) << text;
    // 3725 seconds are 1 h 2 min 5 s, shown as 1:02. The seconds are dropped, so the 59-second
    // replay below shows 0:00.
    EXPECT_TRUE(has(text, local_date(1700003600) + " \xC2\xB7 1:02 \xC2\xB7 from power-on")) << text;
    EXPECT_TRUE(has(text, local_date(1700007200) + " \xC2\xB7 0:00 \xC2\xB7 from a save state \xC2\xB7 not finished"))
        << text;
    EXPECT_TRUE(has(text, "other build")) << text;
    EXPECT_TRUE(has(text, "Save states")) << text;
    EXPECT_TRUE(has(text, "Replays")) << text;
    EXPECT_FALSE(has(text, "No save state yet")) << text;
    EXPECT_TRUE(has(text, "6 older ones are not listed.")) << text;
    EXPECT_TRUE(has(text, "2 older ones are not listed.")) << text;
    EXPECT_TRUE(has(text, "3 of the other BIOS or of another program are not listed.")) << text;
    EXPECT_TRUE(has(text, "Not checked: whether this build made them (no overlay_codegen_hash.h beside the game)."))
        << text;
    EXPECT_FALSE(has(text, "Another build made")) << "nothing chosen yet";

    // Choosing the row of another build warns below the lists; power-on takes it back.
    c.height = 800.0f; // every row in sight
    // The number in the id is the index in the entry array, here the replay marked kBuildOther.
    ASSERT_TRUE(c.click_row("##start2"));
    EXPECT_EQ(launcher_model_start_selected(c.m.get()), 2);
    EXPECT_TRUE(has(c.frame(), "Another build made this replay. It may go out of sync."));
    ASSERT_TRUE(c.click_row("##power_on"));
    // -1 stands for power-on, which is no entry of the array.
    EXPECT_EQ(launcher_model_start_selected(c.m.get()), -1);
    EXPECT_FALSE(has(c.frame(), "Another build made"));
}

TEST(StartFromCard, AStateOfAnotherBuildWarnsOfRefusal) {
    Card c;
    LauncherStartEntry e = row(kStartSaveState, "Slot 3", 1700000000);
    e.build_match = kBuildOther;
    // The leading 1 says that a build hash was found, so the "Not checked" note must stay away.
    const int32_t report[4] = {1, 0, 0, 0};
    launcher_model_set_start_entries(c.m.get(), &e, 1, report);
    launcher_model_select_start(c.m.get(), 0);
    const std::string text = c.frame();
    EXPECT_TRUE(has(text, "Another build made this save state. This build refuses it and starts from power-on."))
        << text;
    EXPECT_FALSE(has(text, "Not checked")) << "the build's hash was found";
}

TEST(StartFromCard, AThumbnailIsReadOnceEvenWhenItFails) {
    Card c;
    vdz_test::TempDir dir;
    // With offset 12, 10 bytes remain of the 48 that the picture needs, so loading must fail.
    vdz_test::write_file(dir / "short.thumb", std::string(12 + 10, 'x')); // far less than 4 x 3 x 4 pixels
    LauncherStartEntry rows[2] = {row(kStartSaveState, "Slot 1", 2), row(kStartSaveState, "Slot 2", 1)};
    for (LauncherStartEntry& e : rows) {
        std::snprintf(e.thumb_path, sizeof e.thumb_path, "%s", (dir / "short.thumb").c_str());
        e.thumb_offset = 12;
        e.thumb_width = 4;
        e.thumb_height = 3;
    }
    launcher_model_set_start_entries(c.m.get(), rows, 2, nullptr);
    // Freeing also sets the read counter to 0, which gives the counts below a known start.
    start_thumbs_free();
    c.frame();
    EXPECT_EQ(start_thumb_reads(), 1u) << "both rows name the same pixels";
    for (int i = 0; i < 3; ++i) c.frame();
    EXPECT_EQ(start_thumb_reads(), 1u) << "a failed thumbnail is not read again";
    // The first row keeps offset 12 and its remembered failure, so just the second row causes a
    // read. Six bytes remain there, so the counter counts attempts and not successes.
    rows[1].thumb_offset = 16;
    launcher_model_set_start_entries(c.m.get(), rows, 2, nullptr);
    c.frame();
    EXPECT_EQ(start_thumb_reads(), 2u) << "another offset is another picture";
    start_thumbs_free();
    EXPECT_EQ(start_thumb_reads(), 0u);
}

} // namespace
