#include <string>

#include <gtest/gtest.h>

#include "kits/support/TextEncoding.h"

namespace {

TEST(TextEncoding, TellsWellFormedUtf8FromEverythingElse) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ASCII", "Abba - SOS.mp3", true},
        {"empty", "", true},
        {"two-byte letter", "Bj\xc3\xb6rk.mp3", true},
        {"three-byte euro sign", "\xe2\x82\xac", true},
        {"four-byte emoji", "\xf0\x9f\x8e\xb5", true},
        {"a lone Windows-1252 letter", "Bj\xf6rk.mp3", false},
        {"a continuation byte alone", "\x80", false},
        {"a sequence cut short at the end", "abc\xe2\x82", false},
        {"an overlong slash", "\xc0\xaf", false},
        {"an overlong three-byte form", "\xe0\x80\xaf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"a lead byte followed by ASCII", "\xc3(", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(TextEncoding, Windows1252BytesReadAsTheirLetters) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"Bj\xf6rk - J\xf3ga.mp3", "Bj\xc3\xb6rk - J\xc3\xb3ga.mp3"},
        {"\x80 5", "\xe2\x82\xac 5"},                                       // euro sign
        {"\x93quoted\x94", "\xe2\x80\x9cquoted\xe2\x80\x9d"},               // curly quotes
        {"caf\xe9 \x96 na\xefve", "caf\xc3\xa9 \xe2\x80\x93 na\xc3\xafve"}, // en dash
        {"\x9f", "\xc5\xb8"},                                               // Y with diaeresis
        {"\xff", "\xc3\xbf"},
        {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"}, // unassigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownForm(c.bytes), c.shown);
        EXPECT_TRUE(IsValidUtf8(ShownForm(c.bytes)));
    }
    // UTF-8 stays as it is, though its bytes would read as Windows-1252 too.
    EXPECT_EQ(ShownForm("Bj\xc3\xb6rk"), "Bj\xc3\xb6rk");
}

TEST(TextEncoding, EveryByteHasItsOwnForm) {
    // Two different names never show (or are stored) as the same text.
    std::string seen[256];
    for (int byte = 0; byte < 256; byte++)
        seen[byte] = Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
    for (int a = 0; a < 256; a++) {
        EXPECT_TRUE(IsValidUtf8(seen[a])) << a;
        for (int b = a + 1; b < 256; b++)
            EXPECT_NE(seen[a], seen[b]) << a << " " << b;
    }
}

} // namespace
