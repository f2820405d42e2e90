// The native-text and font calls as the title's generated code and plugins reach them: by
// their mangled C++ names in the program's dynamic symbol table, and bound by a plugin that
// this process loads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

// The Itanium C++ ABI names of the three calls as g++ with the C++11 string ABI spells them.
// Substitutions count from the namespace (S_): in the free functions std::string is S5_, in
// the member, after the class (S0_), S6_, and its const reference S8_.
const char* const kEncode =
    "_ZN11VAVAdadizV418native_text_encodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKSt3mapIjtSt4lessIjE"
    "SaISt4pairIKjtEEERKNS_16NativeTextLayoutERSt6vectorItSaItEERS5_";
const char* const kLoad =
    "_ZN11VAVAdadizV417NativeTextCatalog4loadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES8_RS6_";
const char* const kCompose =
    "_ZN11VAVAdadizV419native_font_composeERNS_15NativeFontAtlasEttNS_15NativeGlyphMarkERNSt7__cxx1112basic_"
    "stringIcSt11"
    "char_traitsIcESaIcEEEj";

TEST(NativeTextExports, ProgramExportsTheMangledNames) {
    const vdz_test::ChildResult r = vdz_test::run_child({VDZ_NM, "-D", "--defined-only", VDZ_PROGRAM});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string value, type, name;
        if (fields >> value >> type >> name && type == "T") names.push_back(name);
    }
    for (const char* want : {kEncode, kLoad, kCompose})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
}

struct Plugin {
    void* handle = dlopen(VDZ_NATIVE_TEXT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ~Plugin() {
        if (handle) dlclose(handle);
    }
};

TEST(NativeTextExports, PluginBindsAndEncodesThroughTheRuntime) {
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    using Encode = int (*)(uint16_t*, int, char*, int);
    auto encode = reinterpret_cast<Encode>(dlsym(plugin.handle, "native_text_plugin_encode"));
    ASSERT_NE(encode, nullptr);
    std::vector<uint16_t> words(8);
    char error[256] = {};
    ASSERT_EQ(encode(words.data(), 8, error, sizeof error), 5) << error;
    words.resize(5);
    // "ab ba": a = 1, b = 2, the space 0x20, the end and page marks 0x4000 | 0x2000 on the last a.
    EXPECT_EQ(words, (std::vector<uint16_t>{0x0001, 0x0002, 0x0020, 0x0002, 0x6001}));
}

TEST(NativeTextExports, PluginComposesThroughTheRuntime) {
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    using Compose = int (*)(uint8_t*, char*, int);
    auto compose = reinterpret_cast<Compose>(dlsym(plugin.handle, "native_text_plugin_compose"));
    ASSERT_NE(compose, nullptr);
    uint8_t row[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    char error[256] = {};
    ASSERT_EQ(compose(row, error, sizeof error), 0) << error;
    // The letter's top is row 5, so the acute's first row is 2: pixels (4,2) and (5,2) of
    // cell 1 are atlas pixels 44 and 45, both nibbles of byte 22.
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[1], 0x00);
    EXPECT_EQ(row[2], 0x99);
    EXPECT_EQ(row[3], 0x00);
}

} // namespace
