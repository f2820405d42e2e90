// The TAS disc relocation file: a valid file maps the recorded discs to their current paths
// in roster order; a file that breaks any rule is refused whole and the list stays as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "savestate/routes/tas_disc_relocation.h"
#include "support/temp_dir.h"

namespace {

const std::string kConfig(64, 'c');
const std::string kRoute(64, '7');
const std::string kDisc1(64, '1');
const std::string kDisc2 = std::string(63, '2') + "f";

struct Relocation : ::testing::Test {
    vdz_test::TempDir dir;
    std::vector<std::string> roster{"/old/discs/one.cue", "/old/discs/two.cue"};
    // What the discs at their current paths hash to, as start-up's digest function says.
    std::map<std::string, std::string> digests{{"/new/one.cue", kDisc1}, {"/new/two.cue", kDisc2}};

    static std::string head(const std::string& count = "2") {
        return "PSX-ROSTER-RELOCATION-1\n" + kConfig + "\n" + kRoute + "\n" + count + "\n";
    }
    static std::string disc(int n, const std::string& digest, const std::string& from, const std::string& to) {
        return std::to_string(n) + "\t" + digest + "\t" + from + "\t" + to;
    }
    static std::string valid_body() {
        return head() + disc(1, kDisc1, "/old/discs/one.cue", "/new/one.cue") + "\n" +
               disc(2, kDisc2, "/old/discs/./two.cue", "/new/x/../two.cue") + "\n";
    }
    bool load(const std::string& text, std::vector<std::string>& out, const std::string& current = "/new/one.cue") {
        const auto file = dir / "relocation.txt";
        vdz_test::write_file(file, text);
        return psx_tas_disc_relocation::load(file.string(), kConfig, kRoute, roster, current,
                                             [&](const std::string& p) {
                                                 const auto it = digests.find(p);
                                                 return it == digests.end() ? std::string() : it->second;
                                             },
                                             out);
    }
};

TEST_F(Relocation, AValidFileGivesTheCurrentPathsInRosterOrder) {
    std::vector<std::string> out;
    ASSERT_TRUE(load(valid_body(), out));
    EXPECT_EQ(out, (std::vector<std::string>{"/new/one.cue", "/new/two.cue"}));
    // The last disc line may also end the file without a line feed.
    std::string no_lf = valid_body();
    no_lf.pop_back();
    out.clear();
    EXPECT_TRUE(load(no_lf, out));
}

TEST_F(Relocation, AFileBreakingAnyRuleIsRefusedWhole) {
    const std::string line1 = disc(1, kDisc1, "/old/discs/one.cue", "/new/one.cue") + "\n";
    const std::string line2 = disc(2, kDisc2, "/old/discs/two.cue", "/new/two.cue") + "\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"trailing tab: five fields", head() + line1 + disc(2, kDisc2, "/old/discs/two.cue", "/new/two.cue") + "\t\n"},
        {"four tabs", head() + line1 + "2\t" + kDisc2 + "\t/old/discs/two.cue\t/new/two.cue\t/x\n"},
        {"two tabs", head() + line1 + "2\t" + kDisc2 + "\t/old/discs/two.cue\n"},
        {"an empty line after the last disc", valid_body() + "\n"},
        {"a third disc line", valid_body() + disc(3, kDisc2, "/a", "/b") + "\n"},
        {"missing last disc", head() + line1},
        {"two discs on one current path",
         head() + line1 + disc(2, kDisc2, "/old/discs/two.cue", "/new/./one.cue") + "\n"},
        {"a relative current path", head() + line1 + disc(2, kDisc2, "/old/discs/two.cue", "new/two.cue") + "\n"},
        {"a wrong disc digest", head() + line1 + disc(2, kDisc1, "/old/discs/two.cue", "/new/two.cue") + "\n"},
        {"a recorded path off the roster", head() + line1 + disc(2, kDisc2, "/old/discs/three.cue", "/new/two.cue") + "\n"},
        {"discs out of order", head() + disc(2, kDisc1, "/old/discs/one.cue", "/new/one.cue") + "\n" + line2},
        {"upper-case digest", head() + line1 + disc(2, "F" + kDisc2.substr(1), "/old/discs/two.cue", "/new/two.cue") + "\n"},
        {"an empty current path", head() + line1 + disc(2, kDisc2, "/old/discs/two.cue", "") + "\n"},
        {"a carriage return in a path", head() + line1 + disc(2, kDisc2, "/old/discs/two.cue", "/new/two.cue\r") + "\n"},
        {"a NUL byte", head() + line1 + disc(2, kDisc2, "/old/discs/two.cue", std::string("/new/two.cue\0x", 14)) + "\n"},
        {"wrong magic", "PSX-ROSTER-RELOCATION-2" + valid_body().substr(23)},
        {"wrong disc count", head("3") + line1 + line2},
        {"another configuration", "PSX-ROSTER-RELOCATION-1\n" + std::string(64, 'd') + "\n" + kRoute + "\n2\n" + line1 + line2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out{"kept"};
        EXPECT_FALSE(load(c.text, out)) << c.name;
        EXPECT_EQ(out, std::vector<std::string>{"kept"}) << c.name;
    }
}

TEST_F(Relocation, TheFirstDiscMustBeTheDiscBeingStarted) {
    std::vector<std::string> out;
    EXPECT_FALSE(load(valid_body(), out, "/new/two.cue"));
    EXPECT_TRUE(load(valid_body(), out, "/new/x/../one.cue"));
}

TEST_F(Relocation, AFileOfMoreThan67200BytesIsRefusedBeforeItIsRead) {
    // A valid roster followed by filler: at 67,200 bytes the discs are checked (and the filler
    // refused after them), at 67,201 nothing is read at all.
    int digest_calls = 0;
    auto try_size = [&](size_t size) {
        std::string text = valid_body();
        text += std::string(size - text.size(), 'z');
        const auto file = dir / "big.txt";
        vdz_test::write_file(file, text);
        std::vector<std::string> out;
        digest_calls = 0;
        return psx_tas_disc_relocation::load(file.string(), kConfig, kRoute, roster, "/new/one.cue",
                                             [&](const std::string& p) {
                                                 ++digest_calls;
                                                 return digests.count(p) ? digests[p] : std::string();
                                             },
                                             out);
    };
    EXPECT_FALSE(try_size(67200));
    EXPECT_EQ(digest_calls, 2);
    EXPECT_FALSE(try_size(67201));
    EXPECT_EQ(digest_calls, 0);
}

TEST_F(Relocation, Hex64TakesOnlySixtyFourLowerCaseDigits) {
    EXPECT_TRUE(psx_tas_disc_relocation::hex64(kDisc2));
    EXPECT_FALSE(psx_tas_disc_relocation::hex64(kDisc2 + "0"));
    EXPECT_FALSE(psx_tas_disc_relocation::hex64(std::string(64, 'A')));
    EXPECT_FALSE(psx_tas_disc_relocation::hex64(std::string(64, 'g')));
}

} // namespace
