// BSTR layout and lengths: the prefix counts bytes, the data is always
// followed by two NUL bytes, embedded NULs and odd byte lengths survive.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

using platform_test::OleString;
using platform_test::Text;

const unsigned char* Bytes(BSTR s) { return reinterpret_cast<const unsigned char*>(s); }

UINT Prefix(BSTR s) {
    UINT prefix;
    // The length lies in the four bytes just before the address a BSTR points to, so s must not be
    // null here.
    std::memcpy(&prefix, Bytes(s) - 4, 4);
    return prefix;
}

TEST(Bstr, NullIsTheEmptyText) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);  // no effect
}

TEST(Bstr, PrefixHoldsTheLengthInBytes) {
    BSTR s = SysAllocString(OLESTR("hello"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(SysStringByteLen(s), 10u);
    EXPECT_EQ(Prefix(s), 10u);
    EXPECT_EQ(s[5], 0);
    SysFreeString(s);
}

TEST(Bstr, EmbeddedNulsCount) {
    const OLECHAR data[] = {'a', 0, 'b', 0};
    // The count of 3 takes 'a', NUL and 'b'; a copy that stopped at the first NUL would have
    // length 1.
    BSTR s = SysAllocStringLen(data, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(Text(s), OleString(data, 3));
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
}

TEST(Bstr, ByteLengthsOddAndEven) {
    struct Case {
        const char* bytes;
        UINT len;
        UINT chars;
    } cases[] = {{"", 0, 0}, {"a", 1, 0}, {"ab", 2, 1}, {"abc", 3, 1}, {"a\0c\0e", 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        BSTR s = SysAllocStringByteLen(c.bytes, c.len);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(SysStringByteLen(s), c.len);
        EXPECT_EQ(SysStringLen(s), c.chars);
        EXPECT_EQ(std::memcmp(Bytes(s), c.bytes, c.len), 0);
        // Two NUL bytes after the data, whatever its length.
        EXPECT_EQ(Bytes(s)[c.len], 0);
        EXPECT_EQ(Bytes(s)[c.len + 1], 0);
        SysFreeString(s);
    }
}

TEST(Bstr, AllocatedWithoutSourceHasTheAskedLength) {
    // Without a source the characters are unspecified, so only the length and the terminator are
    // checked.
    BSTR s = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(s[4], 0);
    SysFreeString(s);
    s = SysAllocStringByteLen(nullptr, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringByteLen(s), 3u);
    SysFreeString(s);
}

TEST(Bstr, EmptyIsNotNull) {
    // Unlike a null source, an empty one yields a real allocation that has to be freed.
    BSTR s = SysAllocString(OLESTR(""));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 0u);
    EXPECT_EQ(s[0], 0);
    SysFreeString(s);
}

TEST(Bstr, ReallocFromItsOwnTail) {
    BSTR s = SysAllocString(OLESTR("prefix-tail"));
    ASSERT_NE(s, nullptr);
    // The source lies inside the string being replaced: skipping the 7 characters of "prefix-"
    // leaves "tail". The old block may be freed only after its text has been copied.
    ASSERT_TRUE(SysReAllocString(&s, s + 7));
    EXPECT_EQ(Text(s), OleString(OLESTR("tail")));
    // Only two of the three characters are taken, hence "xy" and a length of 4 bytes.
    ASSERT_TRUE(SysReAllocStringLen(&s, OLESTR("xyz"), 2));
    EXPECT_EQ(Text(s), OleString(OLESTR("xy")));
    EXPECT_EQ(SysStringByteLen(s), 4u);
    SysFreeString(s);
}

}  // namespace
