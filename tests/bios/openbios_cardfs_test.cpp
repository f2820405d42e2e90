// The memory-card file system of OpenBIOS compiled for the host over a card image in
// memory: what a write cut short at any point leaves, judged by reading the directory the
// way the card's format describes it, plus the name and pattern rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cardfs.h"
#include "devices/memcard/memcard.h"
#include "kerrno.h"

namespace {

// A card image behind the frame calls; writes fail from the fail_at-th on (a card pulled
// out), or only that one (a frame the card refused), or never (-1).
struct Card {
    std::vector<uint8_t> image = std::vector<uint8_t>(131072);
    bool present = true;
    int writes = 0, fail_at = -1;
    bool only_once = false;

    Card() { memcard_format(image.data()); }

    static int read(void* ctx, uint32_t frame, uint8_t* out) {
        Card& c = *static_cast<Card*>(ctx);
        if (!c.present) return CARD_IO_ABSENT;
        std::memcpy(out, &c.image[frame * 128], 128);
        return CARD_IO_OK;
    }
    static int write(void* ctx, uint32_t frame, const uint8_t* in) {
        Card& c = *static_cast<Card*>(ctx);
        const int n = c.writes++;
        if (!c.present) return CARD_IO_ABSENT;
        if (c.fail_at >= 0 && (c.only_once ? n == c.fail_at : n >= c.fail_at)) return CARD_IO_FAILED;
        std::memcpy(&c.image[frame * 128], in, 128);
        return CARD_IO_OK;
    }
    CardIo io() { return CardIo{this, read, write}; }
};

// The files a card holds, read straight from its directory frames as the format lays them
// out: a sealed 0x51 frame starts a file, each frame names the next block (0xFFFF ends it,
// on a 0x53 frame unless the file has one block). name -> blocks.
struct Listing {
    std::map<std::string, std::vector<int>> files;
    bool sound = true;        // every file's chain whole and no block in two files
    int reachable_blocks = 0; // blocks some file holds
};

uint8_t xor_of(const uint8_t* f) {
    uint8_t x = 0;
    for (int i = 0; i < 128; ++i) x ^= f[i];
    return x;
}

Listing list(const std::vector<uint8_t>& card) {
    Listing l;
    std::set<int> taken;
    for (int b = 1; b <= 15; ++b) {
        const uint8_t* f = &card[b * 128];
        if (xor_of(f) != 0 || f[0] != 0x51) continue;
        std::vector<int> chain{b};
        int cur = b;
        for (;;) {
            const uint8_t* c = &card[cur * 128];
            const int next = c[8] | c[9] << 8;
            if (next == 0xFFFF) {
                if (chain.size() > 1 && c[0] != 0x53) l.sound = false;
                break;
            }
            const int nb = next + 1;
            if (nb > 15 || std::find(chain.begin(), chain.end(), nb) != chain.end() || xor_of(&card[nb * 128]) != 0 ||
                (card[nb * 128] != 0x52 && card[nb * 128] != 0x53)) {
                l.sound = false;
                break;
            }
            chain.push_back(nb);
            cur = nb;
        }
        for (int x : chain) {
            if (!taken.insert(x).second) l.sound = false;
        }
        l.files[std::string(reinterpret_cast<const char*>(f + 10),
                            strnlen(reinterpret_cast<const char*>(f + 10), 21))] = chain;
    }
    l.reachable_blocks = int(taken.size());
    return l;
}

// A card with SAVEA (3 blocks) and SAVEB (2 blocks), blocks 1..5.
Card two_files() {
    Card c;
    CardIo io = c.io();
    CardDir dir;
    int head = -1;
    EXPECT_EQ(k_cardfs_load(&io, &dir), 0);
    EXPECT_EQ(k_cardfs_create(&io, &dir, "SAVEA", 3, &head), 0);
    EXPECT_EQ(k_cardfs_create(&io, &dir, "SAVEB", 2, &head), 0);
    return c;
}

enum class Op { Create, Erase, Rename, Format };

struct Step {
    Op op;
    const char* name;
    std::map<std::string, std::vector<int>> before, after;
};

// Runs the step on a fresh card whose writes fail as told; its result.
int run_step(Card& c, const Step& s) {
    CardIo io = c.io();
    CardDir dir;
    int head = -1;
    if (s.op == Op::Format) return k_cardfs_format(&io);
    if (k_cardfs_load(&io, &dir) != 0) return -1;
    switch (s.op) {
        case Op::Create: return k_cardfs_create(&io, &dir, "NEW", 4, &head);
        case Op::Erase: return k_cardfs_erase(&io, &dir, k_cardfs_find(&dir, "SAVEA"));
        case Op::Rename: return k_cardfs_rename(&io, &dir, k_cardfs_find(&dir, "SAVEA"), "RENAMED");
        default: return -1;
    }
}

TEST(OpenBiosCardFs, AWriteCutShortAnywhereLeavesTheCardAsBeforeOrAsAfter) {
    const std::map<std::string, std::vector<int>> start = {{"SAVEA", {1, 2, 3}}, {"SAVEB", {4, 5}}};
    const Step steps[] = {
        {Op::Create, "create", start, {{"SAVEA", {1, 2, 3}}, {"SAVEB", {4, 5}}, {"NEW", {6, 7, 8, 9}}}},
        {Op::Erase, "erase", start, {{"SAVEB", {4, 5}}}},
        {Op::Rename, "rename", start, {{"RENAMED", {1, 2, 3}}, {"SAVEB", {4, 5}}}},
    };
    for (const Step& s : steps) {
        for (bool once : {false, true}) {
            for (int fail_at = 0; fail_at < 8; ++fail_at) {
                Card c = two_files();
                c.writes = 0;
                c.fail_at = fail_at;
                c.only_once = once;
                const int err = run_step(c, s);
                const Listing l = list(c.image);
                const std::string where = std::string(s.name) + (once ? " (one write refused)" : " (card pulled)") +
                                          " at write " + std::to_string(fail_at);
                EXPECT_TRUE(l.sound) << where;
                EXPECT_TRUE(l.files == s.before || l.files == s.after) << where;
                if (err == 0) {
                    EXPECT_EQ(l.files, s.after) << where << ": success means done";
                }
                // Whatever was left, the free blocks the card offers are those no file holds.
                CardIo io = c.io();
                CardDir dir;
                c.fail_at = -1;
                ASSERT_EQ(k_cardfs_load(&io, &dir), 0) << where;
                EXPECT_EQ(int(k_cardfs_free_blocks(&dir)), 15 - l.reachable_blocks) << where;
            }
        }
    }
}

// Cut before frame 0 is cleared, the card keeps its files; after, it reads as unformatted.
TEST(OpenBiosCardFs, AFormatCutShortLeavesAnUnformattedCard) {
    const std::vector<uint8_t> before = two_files().image;
    for (int fail_at = 0; fail_at < 38; ++fail_at) {
        Card c = two_files();
        c.writes = 0;
        c.fail_at = fail_at;
        CardIo io = c.io();
        EXPECT_NE(k_cardfs_format(&io), 0) << fail_at;
        CardDir dir;
        c.fail_at = -1;
        if (fail_at == 0)
            EXPECT_EQ(c.image, before);
        else
            EXPECT_EQ(k_cardfs_load(&io, &dir), K_EFORMAT) << "cut at write " << fail_at;
    }
    Card c = two_files();
    c.writes = 0;
    CardIo io = c.io();
    EXPECT_EQ(k_cardfs_format(&io), 0);
    EXPECT_EQ(c.writes, 38) << "frame 0 cleared, 15 entries, 20 list frames, frame 63, frame 0";
    EXPECT_TRUE(list(c.image).files.empty());
}

TEST(OpenBiosCardFs, RefusalsWriteNothing) {
    const std::vector<uint8_t> before = two_files().image;
    const struct {
        const char* what;
        const char* name;
        uint32_t blocks;
        int error;
    } cases[] = {
        {"21 characters", "ABCDEFGHIJKLMNOPQRSTU", 1, K_EINVAL},
        {"empty name", "", 1, K_EINVAL},
        {"a wildcard", "SAVE*", 1, K_EINVAL},
        {"the name in use", "SAVEB", 1, K_EEXIST},
        {"more blocks than free", "BIG", 11, K_ENOSPC},
        {"more blocks than a card has", "HUGE", 16, K_ENOSPC},
    };
    for (const auto& t : cases) {
        Card c = two_files();
        CardIo io = c.io();
        CardDir dir;
        int head = -1;
        ASSERT_EQ(k_cardfs_load(&io, &dir), 0);
        c.writes = 0;
        EXPECT_EQ(k_cardfs_create(&io, &dir, t.name, t.blocks, &head), t.error) << t.what;
        EXPECT_EQ(c.writes, 0) << t.what;
        EXPECT_EQ(c.image, before) << t.what;
    }
    Card c = two_files();
    CardIo io = c.io();
    CardDir dir;
    int head = -1;
    ASSERT_EQ(k_cardfs_load(&io, &dir), 0);
    EXPECT_EQ(k_cardfs_create(&io, &dir, "ABCDEFGHIJKLMNOPQRST", 10, &head), 0) << "20 characters, the 10 free blocks";
    EXPECT_EQ(list(c.image).files.at("ABCDEFGHIJKLMNOPQRST").size(), 10u);
}

TEST(OpenBiosCardFs, AbsentAndUnformattedCardsGiveTheirCodes) {
    Card absent;
    absent.present = false;
    CardIo io = absent.io();
    CardDir dir;
    EXPECT_EQ(k_cardfs_load(&io, &dir), K_ENXIO);
    EXPECT_EQ(k_cardfs_format(&io), K_ENXIO);
    Card zeros;
    std::fill(zeros.image.begin(), zeros.image.end(), 0);
    io = zeros.io();
    EXPECT_EQ(k_cardfs_load(&io, &dir), K_EFORMAT);
}

// A chain frame no head reaches (left by a cut-short create on a card written elsewhere)
// is free; a frame that fails its checksum is never handed out.
TEST(OpenBiosCardFs, OrphanChainFramesAreFreeAndDamagedFramesAreNot) {
    Card c;
    c.image[3 * 128 + 0] = 0x52; // an orphan 0x52, sealed again
    c.image[3 * 128 + 127] ^= 0xA0 ^ 0x52;
    c.image[7 * 128 + 20] ^= 1; // a free entry whose checksum fails
    CardIo io = c.io();
    CardDir dir;
    ASSERT_EQ(k_cardfs_load(&io, &dir), 0);
    EXPECT_EQ(k_cardfs_free_blocks(&dir), 14u);
    int head = -1;
    ASSERT_EQ(k_cardfs_create(&io, &dir, "ALL", 14, &head), 0);
    const std::vector<int> want = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(list(c.image).files.at("ALL"), want);
}

// A copy of the directory read before the card changed (a state loaded over a card written
// since) makes no directory write: each call first finds its frames changed on the card.
TEST(OpenBiosCardFs, AnOldCopyOfTheDirectoryWritesNothing) {
    Card c;
    CardIo io = c.io();
    CardDir old;
    ASSERT_EQ(k_cardfs_load(&io, &old), 0);
    int head = -1;
    CardDir now;
    ASSERT_EQ(k_cardfs_load(&io, &now), 0);
    ASSERT_EQ(k_cardfs_create(&io, &now, "LATER", 2, &head), 0); // blocks 1 and 2, unknown to `old`
    const std::vector<uint8_t> card = c.image;
    c.writes = 0;
    EXPECT_EQ(k_cardfs_create(&io, &old, "NEW", 1, &head), CARDFS_STALE);
    EXPECT_EQ(k_cardfs_verify(&io, &now, k_cardfs_find(&now, "LATER")), 0);
    CardDir before_erase;
    ASSERT_EQ(k_cardfs_load(&io, &before_erase), 0);
    ASSERT_EQ(k_cardfs_rename(&io, &now, k_cardfs_find(&now, "LATER"), "RENAMED"), 0);
    const std::vector<uint8_t> renamed = c.image;
    c.writes = 0;
    EXPECT_EQ(k_cardfs_erase(&io, &before_erase, k_cardfs_find(&before_erase, "LATER")), CARDFS_STALE);
    EXPECT_EQ(k_cardfs_rename(&io, &before_erase, k_cardfs_find(&before_erase, "LATER"), "X"), CARDFS_STALE);
    EXPECT_NE(k_cardfs_verify(&io, &before_erase, k_cardfs_find(&before_erase, "LATER")), 0);
    EXPECT_EQ(c.writes, 0);
    EXPECT_EQ(c.image, renamed);
    EXPECT_NE(card, renamed);
}

TEST(OpenBiosCardFs, PatternsMatchAsFirstFileTakesThem) {
    Card c;
    CardIo io = c.io();
    CardDir dir;
    int head = -1;
    ASSERT_EQ(k_cardfs_load(&io, &dir), 0);
    for (const char* n : {"BESLES-01234GAME", "BESLES-01234OPTS", "BASCUS-99999"})
        ASSERT_EQ(k_cardfs_create(&io, &dir, n, 1, &head), 0) << n;
    const struct {
        const char* pattern;
        std::vector<int> heads; // first blocks, in directory order
    } cases[] = {
        {"*", {1, 2, 3}},          {"BESLES-01234*", {1, 2}}, {"BESLES-01234GAM?", {1}},
        {"BESLES-01234GAME", {1}}, {"BESLES-01234GAMES", {}}, {"BESLES-01234GAM", {}},
        {"????????????", {3}},     {"B?SCUS*", {3}},          {"besles*", {}},
    };
    for (const auto& t : cases) {
        std::vector<int> got;
        for (int s = k_cardfs_next_match(&dir, t.pattern, 0); s >= 0; s = k_cardfs_next_match(&dir, t.pattern, s + 1))
            got.push_back(s + 1);
        EXPECT_EQ(got, t.heads) << t.pattern;
    }
    CardDirEntry e;
    static_assert(sizeof(CardDirEntry) == 40, "the record games declare");
    k_cardfs_entry(&dir, 2, &e);
    EXPECT_EQ(std::string(e.name, strnlen(e.name, 20)), "BASCUS-99999");
    EXPECT_EQ(e.attr, 0x50u);
    EXPECT_EQ(e.size, 8192u);
    EXPECT_EQ(e.head, 3u);
}

} // namespace
