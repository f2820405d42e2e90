// The file requests and the built-in browser over real folders in a temporary directory:
// listing order, the confirm modes with their refusals, start folders and the hand-over
// to the request's callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/file_pick.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using layout_test::Headless;

namespace {

// The temporary stream closes at the end of the statement, so the one-byte file is complete on
// return. The parent folder has to exist already.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Records the callback's argument; "<null>" for a cancel.
struct Picked {
    // Counts every call, so a test can tell a callback that never ran from one that ran with null,
    // and can catch a second call.
    int calls = 0;
    std::string path;
    // The callback holds this object's address, not a copy, so results land in the test's own
    // Picked.
    PickCallback cb() {
        return [this](const char* p) {
            ++calls;
            path = p ? p : "<null>";
        };
    }
};

// Without a Picked the request has no callback, which suits tests that only look at the browser's
// state. Title, filter and keep_existing keep their defaults unless the test sets them.
PickRequest request(int kind, std::vector<std::string> patterns, std::string start, Picked* picked) {
    PickRequest r;
    r.kind = kind;
    r.patterns = std::move(patterns);
    r.start_path = std::move(start);
    if (picked) r.on_pick = picked->cb();
    return r;
}

// Sets an environment variable for one test and puts the old value back.
struct EnvVar {
    std::string name;
    // Empty means the variable was not set at all, which is different from being set to an empty
    // string. The destructor needs that difference to choose between setenv and unsetenv.
    std::optional<std::string> old;
    EnvVar(const char* n, const char* value) : name(n) {
        // The old text is copied before the change because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* o = std::getenv(n)) old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvVar() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

std::unique_ptr<LauncherModel> model() {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    return m;
}

// Folds kind and file name into one string per row, so a single comparison checks order, filtering
// and the folder flag together.
std::vector<std::string> names(const std::vector<PickerEntry>& list) {
    std::vector<std::string> out;
    for (const PickerEntry& e : list)
        out.push_back((e.folder ? "[Folder] " : "") + fs::path(e.path).filename().string());
    return out;
}

class BuiltinPicker : public ::testing::Test {
  protected:
    vdz_test::TempDir tmp;
    // Initialised from tmp, so it must be declared after it; members are built in declaration
    // order.
    fs::path dir = tmp.path();
    // g_picker is global and outlives a test, so a request left open here would leak into the next
    // one.
    void TearDown() override { builtin_picker_finish(nullptr); }
};

TEST_F(BuiltinPicker, ListsFoldersFirstThenCaseFoldedNamesThatMatch) {
    // The three names cover both letter cases of a matching extension and one file the pattern
    // must drop.
    for (const char* f : {"b.cue", "A.CUE", "disc1.bin"}) touch(dir / f);
    fs::create_directory(dir / "Zeta");
    // The list call takes no patterns, so the request has to be opened first to put them in place.
    open_builtin_picker(nullptr, request(kPickOpen, {"*.cue"}, dir.string(), nullptr));
    std::vector<PickerEntry> list;
    ASSERT_TRUE(builtin_picker_list(g_picker.directory, g_picker.mode, &list));
    EXPECT_EQ(names(list), (std::vector<std::string>{"[Folder] Zeta", "A.CUE", "b.cue"}));
    EXPECT_EQ(list[1].path, (dir / "A.CUE").string()) << "rows carry the full path";

    // Folder mode lists folders only; a folder that cannot be opened lists nothing.
    ASSERT_TRUE(builtin_picker_list(dir.c_str(), kPickFolder, &list));
    EXPECT_EQ(names(list), (std::vector<std::string>{"[Folder] Zeta"}));
    // The vector still holds Zeta from the call above, so the empty check below proves that a
    // failed listing clears old rows.
    EXPECT_FALSE(builtin_picker_list((dir / "missing").c_str(), kPickOpen, &list));
    EXPECT_TRUE(list.empty());
}

TEST_F(BuiltinPicker, PatternsFoldAsciiCaseAndOnlyALeadingStarIsAWildcard) {
    // The rows cover patterns that accept everything (none, "*", "*.*" and an empty one),
    // suffixes, whole names and near misses. In "ga*.cue" the star stands inside the pattern and
    // counts as a plain character, so game.cue does not match. "/x.cue/folder" shows that an
    // extension on a parent folder does not count.
    struct Case {
        std::vector<std::string> patterns;
        const char* path;
        bool match;
    } cases[] = {
        {{}, "/x/anything.bin", true},
        {{"*"}, "/x/a.b", true},
        {{"*.*"}, "/x/noext", true},
        {{""}, "/x/a", true},
        {{"*.cue"}, "/x/Game.CUE", true},
        {{"*.cue"}, "/x/game.cue.bak", false},
        {{"*.cue", "*.chd"}, "/x/GAME.chd", true},
        {{"card1.mcd"}, "/x/CARD1.MCD", true},
        {{"card1.mcd"}, "/x/card1.mcd2", false},
        {{"ga*.cue"}, "/x/game.cue", false},
        {{"*.cue"}, "/x.cue/folder", false},
    };
    for (const Case& c : cases) {
        // Matching reads the open request's patterns, so each row opens its own request, which
        // replaces the one before.
        open_builtin_picker(nullptr, request(kPickOpen, c.patterns, dir.string(), nullptr));
        EXPECT_EQ(builtin_picker_matches(c.path), c.match) << c.path;
    }
}

TEST_F(BuiltinPicker, ASaveThatKeepsFilesAsksForANewNameAndNeverOffersOverwrite) {
    touch(dir / "card.mcd");
    Picked picked;
    PickRequest r = request(kPickSave, {}, (dir / "card.mcd").string(), &picked);
    r.keep_existing = true;
    open_builtin_picker(nullptr, std::move(r));
    // Pressed twice because in an ordinary save the second press is the one that overwrites. Here
    // the second must be refused exactly like the first.
    for (int press = 0; press < 2; ++press) {
        EXPECT_FALSE(builtin_picker_confirm()) << press;
        EXPECT_FALSE(g_picker.overwrite_armed) << press;
        EXPECT_STREQ(g_picker.message, "That file already exists and will not be replaced. Type a new name.");
    }
    EXPECT_EQ(picked.calls, 0);
    // The field is set to a full path that does not exist yet, so the same open request can now
    // finish.
    copy_str(g_picker.name, sizeof g_picker.name, (dir / "fresh.mcd").c_str());
    EXPECT_TRUE(builtin_picker_confirm());
    EXPECT_EQ(picked.calls, 1);
}

TEST_F(BuiltinPicker, SaveOnAnExistingFileArmsOverwriteAnEditDisarmsAndASecondPressFinishes) {
    touch(dir / "card.mcd");
    Picked picked;
    // A start path that names a file is split: its folder is listed and the full path goes into
    // the name field.
    open_builtin_picker(nullptr, request(kPickSave, {}, (dir / "card.mcd").string(), &picked));
    EXPECT_STREQ(g_picker.name, (dir / "card.mcd").c_str());
    // The first press only arms the overwrite. It returns false and the callback must not have run
    // yet, or the caller could replace a file without consent.
    EXPECT_FALSE(builtin_picker_confirm());
    EXPECT_TRUE(g_picker.overwrite_armed);
    EXPECT_STREQ(g_picker.message, "That file already exists. Press Overwrite to replace it.");

    // Typing into the name field (it has the focus on the frame after opening) disarms.
    Headless h;
    const auto body = [&] { draw_builtin_rom_picker_contents(&h.theme, false); };
    g_picker.focus_name = true;
    // Focus asked for in one ImGui frame is taken up in a later one, so two frames pass before the
    // character is queued. Typed earlier, it could miss the field.
    h.frame(body);
    h.frame(body);
    ImGui::GetIO().AddInputCharacter('x');
    h.frame(body);
    EXPECT_FALSE(g_picker.overwrite_armed) << "an edit restores \"Save here\"";
    EXPECT_STREQ(g_picker.name, "x") << "the focused field's text was selected, so typing replaced it";

    // Back to the existing file: the first press arms again, the second finishes.
    copy_str(g_picker.name, sizeof g_picker.name, (dir / "card.mcd").c_str());
    // The edit cleared the armed state, so the count starts over: this press is a first one again
    // and must not finish.
    EXPECT_FALSE(builtin_picker_confirm());
    EXPECT_EQ(picked.calls, 0);
    EXPECT_TRUE(builtin_picker_confirm());
    EXPECT_EQ(picked.calls, 1);
    EXPECT_EQ(picked.path, (dir / "card.mcd").string());
    EXPECT_FALSE(g_picker.open);
}

TEST_F(BuiltinPicker, SaveRefusalsAndABareNameLandingInTheListedFolder) {
    Picked picked;
    // Starting from a folder leaves the name field empty, which gives the first refusal.
    open_builtin_picker(nullptr, request(kPickSave, {}, dir.string(), &picked));
    EXPECT_FALSE(builtin_picker_confirm());
    EXPECT_STREQ(g_picker.message, "Type a file name to save as.");
    // A full path in the name field is checked against its own parent, not the listed folder. Here
    // "nowhere" was never created.
    copy_str(g_picker.name, sizeof g_picker.name, (dir / "nowhere" / "x.mcd").c_str());
    EXPECT_FALSE(builtin_picker_confirm());
    EXPECT_STREQ(g_picker.message, "That folder does not exist.");
    EXPECT_TRUE(g_picker.open);

    // A bare name is joined to the listed folder, so "new.mcd" comes back as the full path inside
    // dir.
    copy_str(g_picker.name, sizeof g_picker.name, "new.mcd");
    EXPECT_TRUE(builtin_picker_confirm());
    EXPECT_EQ(picked.path, (dir / "new.mcd").string());
}

TEST_F(BuiltinPicker, OpenAndFolderRefusalsKeepTheBrowserOpen) {
    fs::create_directory(dir / "sub");
    touch(dir / "game.cue");
    touch(dir / "notes.txt");
    Picked picked;
    PickRequest r = request(kPickOpen, {"*.cue"}, dir.string(), &picked);
    r.filter = "Disc image (.cue)";
    open_builtin_picker(nullptr, std::move(r));
    // Three different reasons for a refusal share one message: a folder, an existing file of the
    // wrong type, and a file that is not there.
    for (const fs::path& p : {dir / "sub", dir / "notes.txt", dir / "missing.cue"}) {
        copy_str(g_picker.name, sizeof g_picker.name, p.c_str());
        EXPECT_FALSE(builtin_picker_confirm()) << p;
        EXPECT_STREQ(g_picker.message, "Select an existing file matching: Disc image (.cue)");
    }
    // The name field still holds missing.cue, so the refusal repeats and only its wording changes:
    // without a filter label the message falls back to a general one.
    g_picker.filter.clear();
    EXPECT_FALSE(builtin_picker_confirm());
    EXPECT_STREQ(g_picker.message, "Select an existing file of the right type.");

    // Writing the field alone changes nothing until the commit, as when a user types a path. A
    // commit that succeeds also clears the message left by the failed one.
    copy_str(g_picker.directory, sizeof g_picker.directory, (dir / "gone").c_str());
    builtin_picker_commit_directory();
    EXPECT_STREQ(g_picker.message, "That folder does not exist or cannot be opened.");
    copy_str(g_picker.directory, sizeof g_picker.directory, dir.c_str());
    builtin_picker_commit_directory();
    EXPECT_STREQ(g_picker.message, "");
    copy_str(g_picker.name, sizeof g_picker.name, (dir / "game.cue").c_str());
    EXPECT_TRUE(builtin_picker_confirm());
    EXPECT_EQ(picked.path, (dir / "game.cue").string());

    open_builtin_picker(nullptr, request(kPickFolder, {}, (dir / "sub").string(), &picked));
    // The folder is swapped for a missing one without a commit, so the confirm has to check the
    // folder itself.
    copy_str(g_picker.directory, sizeof g_picker.directory, (dir / "gone").c_str());
    EXPECT_FALSE(builtin_picker_confirm());
    EXPECT_STREQ(g_picker.message, "Open an existing folder first.");
    // Up works on the text of the path, so it leads from the missing "gone" to dir, which exists.
    // The pick is therefore dir and not the "sub" that the request started in.
    builtin_picker_up();
    EXPECT_STREQ(g_picker.message, "");
    EXPECT_TRUE(builtin_picker_confirm());
    EXPECT_EQ(picked.path, dir.string());
}

TEST_F(BuiltinPicker, UpAtTheRootStaysAtTheRootAndHomeFollowsHOME) {
    open_builtin_picker(nullptr, request(kPickOpen, {}, "/", nullptr));
    EXPECT_STREQ(g_picker.directory, "/");
    builtin_picker_up();
    EXPECT_STREQ(g_picker.directory, "/");
    // Set after the browser was opened, so the Home action must read the variable when it is used.
    EnvVar home("HOME", dir.c_str());
    builtin_picker_home();
    EXPECT_STREQ(g_picker.directory, dir.c_str());
    builtin_picker_up();
    EXPECT_STREQ(g_picker.directory, dir.parent_path().c_str());
}

TEST_F(BuiltinPicker, CancelCallsBackWithNullAndAFinishMayOpenTheNextRequest) {
    Picked picked;
    open_builtin_picker(nullptr, request(kPickOpen, {}, dir.string(), &picked));
    Headless h;
    const auto body = [&] { draw_builtin_rom_picker_contents(&h.theme, false); };
    // One frame is drawn first so that the layout is settled before the button's position is
    // measured.
    h.frame(body);
    // Cancel is the last item the browser draws.
    ImVec2 cancel;
    // ImGui keeps the rectangle of the last submitted item, so it has to be read inside the frame,
    // right after the body. The click point is the middle: edges at x 100 and 160 give 130.
    h.frame([&] {
        body();
        cancel = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
    });
    h.click(cancel, body);
    EXPECT_EQ(picked.calls, 1);
    EXPECT_EQ(picked.path, "<null>");
    EXPECT_FALSE(g_picker.open);
    // Finishing also puts the title back to its default, so nothing of the old request carries
    // over.
    EXPECT_STREQ(g_picker.title, "Select file");

    // The state is reset before the callback, so a callback's own request stays open.
    Picked second;
    PickRequest r = request(kPickOpen, {}, dir.string(), nullptr);
    r.on_pick = [&](const char*) { open_builtin_picker(nullptr, request(kPickFolder, {}, dir.string(), &second)); };
    open_builtin_picker(nullptr, std::move(r));
    builtin_picker_finish(nullptr);
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.mode, kPickFolder);

    // A new request replaces the open one without calling it.
    open_builtin_picker(nullptr, request(kPickOpen, {}, dir.string(), &picked));
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(g_picker.mode, kPickOpen);
}

TEST_F(BuiltinPicker, StartFoldersFollowTheRequestTheGameAndTheEnvironmentInOrder) {
    touch(dir / "game.cue");
    fs::create_directories(dir / "app" / "bin");
    fs::create_directory(dir / "home");
    // HOME points to a folder made for this test and the two other variables are unset, so the
    // machine's own environment cannot change the outcome. The blocks below override one variable
    // each and restore it at their closing brace.
    EnvVar home("HOME", (dir / "home").c_str());
    EnvVar app("OSTREL_APPIMAGE_PATH", nullptr);
    EnvVar hint("OSTREL_DISC_HINT", nullptr);
    auto m = model();

    // A disc hint naming a file opens its folder with its path in the name field.
    {
        EnvVar h("OSTREL_DISC_HINT", (dir / "game.cue").c_str());
        open_builtin_picker(m.get(), rom_pick_request(m.get(), "", nullptr, 0, nullptr, false));
        EXPECT_STREQ(g_picker.directory, dir.c_str());
        EXPECT_STREQ(g_picker.name, (dir / "game.cue").c_str());
        EXPECT_STREQ(g_picker.title, "Select game file");
    }
    // A hint naming a folder is ignored: HOME is next.
    {
        // The hint is dir itself, which exists, so landing in home proves that it was passed over
        // for being a folder and not for being missing.
        EnvVar h("OSTREL_DISC_HINT", dir.c_str());
        open_builtin_picker(m.get(), rom_pick_request(m.get(), nullptr, nullptr, 0, nullptr, false));
        EXPECT_STREQ(g_picker.directory, (dir / "home").c_str());
        EXPECT_STREQ(g_picker.name, "");
    }
    // The bundle's folder comes before HOME.
    {
        // Only the folder app/bin exists, not the bundle file. The start folder is taken from the
        // path's parent.
        EnvVar a("OSTREL_APPIMAGE_PATH", (dir / "app" / "bin" / "Game.AppImage").c_str());
        open_builtin_picker(m.get(), request(kPickOpen, {}, "", nullptr));
        EXPECT_STREQ(g_picker.directory, (dir / "app" / "bin").c_str());
    }
    // A missing start path is skipped; a folder request on a file opens its folder, name empty.
    open_builtin_picker(m.get(), request(kPickOpen, {}, (dir / "missing.cue").string(), nullptr));
    EXPECT_STREQ(g_picker.directory, (dir / "home").c_str());
    open_builtin_picker(m.get(), request(kPickFolder, {}, (dir / "game.cue").string(), nullptr));
    EXPECT_STREQ(g_picker.directory, dir.c_str());
    EXPECT_STREQ(g_picker.name, "");

    // Empty titles take the kind's default.
    const char* expected[] = {"Select file", "Save file", "Select folder"};
    // The kind doubles as the index into the expected titles, so the array order must follow the
    // values of the kinds.
    for (int kind = 0; kind < 3; ++kind) {
        open_builtin_picker(m.get(), request(kind, {}, dir.string(), nullptr));
        EXPECT_STREQ(g_picker.title, expected[kind]);
        EXPECT_TRUE(g_picker.focus_name);
    }
}

TEST_F(BuiltinPicker, WithoutADesktopDialogARequestOpensTheBrowserAndItsPickSetsTheGame) {
    fs::create_directory(dir / "bin");
    // PATH holds nothing but an empty folder, so no desktop dialog program can be found and the
    // request has to fall back to the built-in browser.
    EnvVar path("PATH", (dir / "bin").c_str());
    touch(dir / "game.cue");
    auto m = model();
    static const char* const kPatterns[] = {"*.cue"};
    request_rom_picker(m.get(), "Select Disc", kPatterns, 1, "Disc (.cue)", false);
    ASSERT_TRUE(g_picker.open);
    EXPECT_FALSE(picker_native_failed) << "no dialog program is not a failed one";
    // The start folder depends on the environment here, so the test sets folder and name itself
    // before confirming.
    copy_str(g_picker.directory, sizeof g_picker.directory, dir.c_str());
    copy_str(g_picker.name, sizeof g_picker.name, (dir / "game.cue").c_str());
    EXPECT_TRUE(builtin_picker_confirm());
    // No Picked is involved: the request's own callback stores the path in the model.
    EXPECT_STREQ(m->rom_path, (dir / "game.cue").c_str());

    // The folder request of the settings pages goes the same way.
    Picked picked;
    ui_pick_folder(m.get(), nullptr, picked.cb());
    EXPECT_STREQ(g_picker.title, "Select folder");
    // Finishing with null stands for a cancel and must reach the callback given to ui_pick_folder.
    builtin_picker_finish(nullptr);
    EXPECT_EQ(picked.path, "<null>");
}

} // namespace
