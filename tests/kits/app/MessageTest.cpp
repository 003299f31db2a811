#include <cstring>

#include <gtest/gtest.h>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/storage/Entry.h"
#include "kits/support/String.h"

namespace {

TEST(Message, TypedFieldsRoundTripAndReportMisuse) {
    BMessage message('QVct');
    int payload = 7;
    ASSERT_EQ(message.AddString("text", "first"), B_OK);
    ASSERT_EQ(message.AddString("text", BString("second")), B_OK);
    ASSERT_EQ(message.AddInt32("count", -5), B_OK);
    ASSERT_EQ(message.AddInt64("size", 1LL << 40), B_OK);
    ASSERT_EQ(message.AddBool("flag", true), B_OK);
    ASSERT_EQ(message.AddFloat("ratio", 0.5f), B_OK);
    ASSERT_EQ(message.AddPointer("window", &payload), B_OK);
    const unsigned char raw[3] = {0, 1, 255};
    ASSERT_EQ(message.AddData("raw", B_RAW_TYPE, raw, sizeof raw), B_OK);
    entry_ref ref(3, 77, "song.mp3");
    ref.directoryPath = "/music";
    ASSERT_EQ(message.AddRef("refs", &ref), B_OK);

    const char* text = nullptr;
    ASSERT_EQ(message.FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "first");
    BString second;
    ASSERT_EQ(message.FindString("text", 1, &second), B_OK);
    EXPECT_EQ(second, "second");
    int32 count = 0;
    EXPECT_EQ(message.FindInt32("count", &count), B_OK);
    EXPECT_EQ(count, -5);
    int64 size = 0;
    EXPECT_EQ(message.FindInt64("size", &size), B_OK);
    EXPECT_EQ(size, 1LL << 40);
    bool flag = false;
    EXPECT_EQ(message.FindBool("flag", &flag), B_OK);
    EXPECT_TRUE(flag);
    float ratio = 0;
    EXPECT_EQ(message.FindFloat("ratio", &ratio), B_OK);
    EXPECT_EQ(ratio, 0.5f);
    void* pointer = nullptr;
    EXPECT_EQ(message.FindPointer("window", &pointer), B_OK);
    EXPECT_EQ(pointer, &payload);
    const void* data = nullptr;
    ssize_t numBytes = 0;
    ASSERT_EQ(message.FindData("raw", B_RAW_TYPE, &data, &numBytes), B_OK);
    ASSERT_EQ(numBytes, 3);
    EXPECT_EQ(std::memcmp(data, raw, 3), 0);
    entry_ref found;
    ASSERT_EQ(message.FindRef("refs", &found), B_OK);
    EXPECT_EQ(found, ref);
    EXPECT_STREQ(found.name, "song.mp3");

    struct Misuse {
        const char* name;
        status_t expected;
    };
    const Misuse cases[] = {{"missing", B_NAME_NOT_FOUND}, {"count", B_BAD_TYPE}};
    for (const Misuse& c : cases) {
        const char* none = nullptr;
        EXPECT_EQ(message.FindString(c.name, &none), c.expected) << c.name;
    }
    EXPECT_EQ(message.FindString("text", 2, &text), B_BAD_INDEX);
    ASSERT_EQ(message.AddData("unended", B_STRING_TYPE, "abc", 3), B_OK);
    EXPECT_EQ(message.FindString("unended", &text), B_BAD_DATA);
    EXPECT_STREQ(message.GetString("unended", "fallback"), "fallback");
    ASSERT_EQ(message.RemoveName("unended"), B_OK);
    EXPECT_EQ(message.AddInt32("text", 1), B_BAD_TYPE);

    type_code type = 0;
    int32 items = 0;
    ASSERT_EQ(message.GetInfo("text", &type, &items), B_OK);
    EXPECT_EQ(type, B_STRING_TYPE);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(message.CountNames(), 8);
    EXPECT_EQ(message.CountNames(B_STRING_TYPE), 1);
    EXPECT_TRUE(message.HasRef("refs"));
    EXPECT_FALSE(message.HasRef("refs", 1));

    EXPECT_EQ(message.ReplaceInt32("count", 9), B_OK);
    EXPECT_EQ(message.GetInt32("count", 0), 9);
    EXPECT_EQ(message.ReplaceInt32("nothing", 9), B_NAME_NOT_FOUND);
    for (const type_code anyOrRef : {B_ANY_TYPE, B_REF_TYPE}) {
        EXPECT_EQ(message.ReplaceData("refs", anyOrRef, raw, sizeof raw), B_BAD_TYPE);
        EXPECT_EQ(message.FindRef("refs", &found), B_OK);
        EXPECT_EQ(found, ref);
    }
    EXPECT_STREQ(message.GetString("missing", "fallback"), "fallback");
}

TEST(Message, CopiesAreDeepAndStringsStayPut) {
    BMessage original('orig');
    original.AddString("name", "alpha");
    const char* before = nullptr;
    ASSERT_EQ(original.FindString("name", &before), B_OK);
    for (int i = 0; i < 100; ++i)
        original.AddString("name", "more"); // growing the field keeps earlier items in place
    const char* after = nullptr;
    ASSERT_EQ(original.FindString("name", &after), B_OK);
    EXPECT_EQ(before, after);

    BMessage inner('innr');
    inner.AddInt32("x", 1);
    original.AddMessage("inner", &inner);
    BMessage copy(original);
    copy.ReplaceString("name", "beta");
    copy.what = 'copy';
    EXPECT_STREQ(original.GetString("name"), "alpha");
    EXPECT_STREQ(copy.GetString("name"), "beta");
    BMessage innerCopy;
    ASSERT_EQ(copy.FindMessage("inner", &innerCopy), B_OK);
    EXPECT_EQ(innerCopy.what, uint32('innr'));
    EXPECT_EQ(innerCopy.GetInt32("x", 0), 1);

    copy.MakeEmpty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(original.IsEmpty());
}

TEST(String, EditsAndSearches) {
    BString text("Hello World");
    EXPECT_EQ(text.Length(), 11);
    EXPECT_EQ(text.FindFirst("o"), 4);
    EXPECT_EQ(text.FindLast("o"), 7);
    EXPECT_EQ(text.FindFirst("o", 5), 7);
    EXPECT_EQ(text.FindFirst("xyz"), B_ERROR);
    EXPECT_EQ(text.IFindFirst("WORLD"), 6);
    EXPECT_EQ(text.ICompare("hello world"), 0);
    EXPECT_NE(text.Compare("hello world"), 0);

    text << " " << 42 << ' ' << static_cast<uint32>(7);
    EXPECT_EQ(text, "Hello World 42 7");
    text.ReplaceAll("l", "L");
    EXPECT_EQ(text, "HeLLo WorLd 42 7");
    text.Truncate(5);
    EXPECT_EQ(text, "HeLLo");
    text.ToLower();
    EXPECT_EQ(text, "hello");
    text += "!";
    EXPECT_STREQ(text.String(), "hello!");

    char* buffer = text.LockBuffer(10);
    std::strcpy(buffer, "abc");
    text.UnlockBuffer();
    EXPECT_EQ(text.Length(), 3);
    EXPECT_EQ(BString(nullptr), "");
}

} // namespace
