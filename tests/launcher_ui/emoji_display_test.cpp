// The display form of texts with emoji: sprites made once per sequence, named by private
// code points from U+E000, the caps on sprites and pixels, and the buffer's bounds.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/emoji/emoji.h"
#include "launcher_ui/widgets/emoji_display.h"

namespace {

const char kNoto[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

std::string u8(uint32_t c) {
    std::string s;
    if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string show(const std::string& text, size_t size = 256) {
    std::string out(size + 8, '#');
    emoji_display(text.c_str(), out.data(), size);
    EXPECT_EQ(out[size], '#') << "wrote past the buffer";
    return std::string(out.c_str());
}

class EmojiDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kNoto)) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
        emoji_cache_clear();
    }
    void TearDown() override { emoji_cache_clear(); }
};

TEST_F(EmojiDisplay, EmojiBecomeOneSpriteCodePointEach) {
    emoji_size = 16;
    EXPECT_EQ(show("hi " + u8(0x1F600)), "hi \xEE\x80\x80");
    ASSERT_EQ(emoji_sprites().size(), 1u);
    const EmojiSprite& s = emoji_sprites()[0];
    EXPECT_TRUE(s.ready);
    EXPECT_EQ(s.code_point, 0xE000);
    EXPECT_EQ(s.height, 16);
    EXPECT_EQ(s.sprite_pixels.size(), static_cast<size_t>(s.width) * s.height * 4);
    EXPECT_EQ(emoji_pixel_bytes(), s.sprite_pixels.size());
    EXPECT_EQ(emoji_rebuild, 1);

    // Again: the same sprite, nothing new rendered.
    emoji_rebuild = 0;
    const size_t bytes = emoji_pixel_bytes();
    EXPECT_EQ(show("hi " + u8(0x1F600)), "hi \xEE\x80\x80");
    EXPECT_EQ(emoji_sprites().size(), 1u);
    EXPECT_EQ(emoji_pixel_bytes(), bytes);
    EXPECT_EQ(emoji_rebuild, 0);

    // A second sequence takes the next code point; text around it is kept.
    EXPECT_EQ(show(u8(0x1F44D) + "ok" + u8(0x1F600)), "\xEE\x80\x81ok\xEE\x80\x80");
}

TEST_F(EmojiDisplay, WithoutASizeTheTextIsCopied) {
    emoji_size = 0;
    const std::string text = "hi " + u8(0x1F600) + " there";
    EXPECT_EQ(show(text), text);
    EXPECT_TRUE(emoji_sprites().empty());
}

TEST_F(EmojiDisplay, AFailedRenderShowsTheSequenceItself) {
    emoji_size = 16;
    const std::string unassigned = u8(0x1FAFF); // an emoji block code point no font draws
    EXPECT_EQ(show("a" + unassigned), "a" + unassigned);
    ASSERT_EQ(emoji_sprites().size(), 1u);
    EXPECT_FALSE(emoji_sprites()[0].ready);
    EXPECT_EQ(emoji_pixel_bytes(), 0u);
    // Stored not ready: the next emoji still gets the next index.
    EXPECT_EQ(show(u8(0x1F600)), "\xEE\x80\x81");
}

TEST_F(EmojiDisplay, BufferBoundsAreKept) {
    emoji_size = 16;
    const std::string text = "hi " + u8(0x1F600);
    EXPECT_EQ(show(text, 1), "");
    EXPECT_EQ(show(text, 6), "hi "); // room for five bytes: the code point's three do not fit
    EXPECT_EQ(show(text, 7), "hi \xEE\x80\x80");
    EXPECT_EQ(show("abcdef", 4), "abc");
    emoji_size = 0;
    EXPECT_EQ(show(text, 6), "hi \xF0\x9F"); // plain copies may cut a character
    std::string untouched = "xyz";
    emoji_display(nullptr, untouched.data(), 4);
    EXPECT_EQ(untouched[0], '\0');
    emoji_display(text.c_str(), nullptr, 10);
}

TEST_F(EmojiDisplay, SpriteCountIsCapped) {
    emoji_size = 2;
    std::vector<uint32_t> cps;
    for (uint32_t c = 0x1F300; c <= 0x1F64F; ++c) cps.push_back(c);
    for (uint32_t c = 0x1F680; c <= 0x1F6FF; ++c) cps.push_back(c);
    for (uint32_t c = 0x1F900; cps.size() < 1025; ++c) cps.push_back(c);
    std::string out;
    for (size_t i = 0; i < 1024; ++i) show(u8(cps[i]));
    ASSERT_EQ(emoji_sprites().size(), 1024u);
    EXPECT_EQ(show(u8(cps[1024])), u8(cps[1024]));
    EXPECT_EQ(emoji_sprites().size(), 1024u);
}

TEST_F(EmojiDisplay, PixelBudgetIsCapped) {
    // Each sprite at 1,000 pixels high is over 4 MiB: two reach the 8 MiB budget.
    emoji_size = 1000;
    show(u8(0x1F600) + u8(0x1F601));
    ASSERT_EQ(emoji_sprites().size(), 2u);
    ASSERT_GE(emoji_pixel_bytes(), kEmojiMaxPixelBytes);
    EXPECT_EQ(show(u8(0x1F602)), u8(0x1F602));
    EXPECT_EQ(emoji_sprites().size(), 2u);
    // The window loop's re-render at a new size keeps indices and code points.
    emoji_rerender_all(20);
    EXPECT_EQ(emoji_size, 20);
    ASSERT_TRUE(emoji_sprites()[1].ready);
    EXPECT_EQ(emoji_sprites()[1].height, 20);
    EXPECT_EQ(emoji_sprites()[1].code_point, 0xE001);
    EXPECT_EQ(show(u8(0x1F601)), "\xEE\x80\x81");
}

} // namespace

namespace {

// The font build of the window loop: a ready sprite becomes a glyph of the main font whose
// atlas pixels are the sprite's own, drawn untinted.
TEST_F(EmojiDisplay, SpritesBecomeColouredGlyphsOfTheFont) {
    emoji_size = 16;
    show("x" + u8(0x1F600) + u8(0x1FAFF)); // one ready sprite, one that failed
    ASSERT_EQ(emoji_sprites().size(), 2u);
    ImGuiContext* ctx = ImGui::CreateContext();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* font = atlas->AddFontDefault();
    ASSERT_TRUE(emoji_add_glyphs(atlas, font, 16.0f));
    EXPECT_EQ(emoji_sprites()[1].atlas_rect, -1);
    ASSERT_TRUE(atlas->Build());
    emoji_fill_atlas(atlas, font);

    const EmojiSprite& s = emoji_sprites()[0];
    const ImFontGlyph* g = font->FindGlyphNoFallback(0xE000);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Colored, 1u);
    EXPECT_FLOAT_EQ(g->AdvanceX, static_cast<float>(s.width + 1));
    EXPECT_FLOAT_EQ(g->X1 - g->X0, static_cast<float>(s.width));
    unsigned char* tex = nullptr;
    int tw = 0, th = 0;
    atlas->GetTexDataAsRGBA32(&tex, &tw, &th);
    const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(s.atlas_rect);
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < s.height; ++y)
        ASSERT_EQ(0, std::memcmp(tex + (static_cast<size_t>(r->Y + y) * tw + r->X) * 4,
                                 s.sprite_pixels.data() + static_cast<size_t>(y) * s.width * 4,
                                 static_cast<size_t>(s.width) * 4))
            << "row " << y;
    ImGui::DestroyContext(ctx);
}

} // namespace
