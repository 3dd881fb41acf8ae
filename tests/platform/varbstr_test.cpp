// VarBstrCmp and VarBstrCat: a null BSTR is the empty text; the cases here
// order the same by code units and by the Windows locale rules.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

using platform_test::OleString;
using platform_test::Text;

// Checks how VarBstrCmp orders two strings and what VarBstrCat allocates when it joins them. A
// Comparison is one row of input and expected result; the table test turns its texts into BSTRs,
// compares them and frees them again. The VarBstrCat tests look at the joined text, at its length
// in characters or bytes, and at null arguments. They own both the inputs and the results, so each
// successful join is paired with a SysFreeString.
struct Comparison {
    const OLECHAR* left;  // null: a null BSTR
    const OLECHAR* right;
    LCID lcid;
    ULONG flags;
    HRESULT expected;
};

const LCID kUser = LOCALE_USER_DEFAULT;

// The locale decides the order: "abc" sorts before "ABC" for the user locale, but after it for
// locale 0, where 'a' is 0x61 and 'A' is 0x41. For "a-b" against "aab" the hyphen is passed over
// at first, so "ab" meets "aab" and the second letter makes it greater. An underscore is not
// passed over: it sorts before the letter, so "a_b" is less than "aab".
TEST(VarBstrCmp, Table) {
    const Comparison cases[] = {
        {nullptr, nullptr, kUser, 0, VARCMP_EQ},
        {nullptr, OLESTR(""), kUser, 0, VARCMP_EQ},
        {OLESTR(""), nullptr, kUser, 0, VARCMP_EQ},
        {nullptr, OLESTR("a"), kUser, 0, VARCMP_LT},
        {OLESTR("a"), nullptr, kUser, 0, VARCMP_GT},
        {OLESTR("abc"), OLESTR("abc"), kUser, 0, VARCMP_EQ},
        {OLESTR("abc"), OLESTR("abd"), kUser, 0, VARCMP_LT},
        {OLESTR("abd"), OLESTR("abc"), kUser, 0, VARCMP_GT},
        {OLESTR("ab"), OLESTR("abc"), kUser, 0, VARCMP_LT},
        {OLESTR("abc"), OLESTR("ab"), kUser, 0, VARCMP_GT},
        {OLESTR("RunStrings"), OLESTR("RunStrings"), kUser, 0, VARCMP_EQ},
        // The locale's order: letters first without case, then lower case before upper case.
        {OLESTR("abc"), OLESTR("ABC"), kUser, 0, VARCMP_LT},
        {OLESTR("ABC"), OLESTR("abc"), kUser, 0, VARCMP_GT},
        {OLESTR("ABC"), OLESTR("abd"), kUser, 0, VARCMP_LT},
        {OLESTR("abc"), OLESTR("ABD"), kUser, 0, VARCMP_LT},
        {OLESTR("aBc"), OLESTR("abc"), kUser, 0, VARCMP_GT},
        {OLESTR("aBc"), OLESTR("ABC"), kUser, 0, VARCMP_LT},
        {OLESTR("a_b"), OLESTR("aab"), kUser, 0, VARCMP_LT},
        // A hyphen counts only when all else is equal.
        {OLESTR("a-b"), OLESTR("ab"), kUser, 0, VARCMP_GT},
        {OLESTR("a-b"), OLESTR("aab"), kUser, 0, VARCMP_GT},
        {OLESTR("RunStrings"), OLESTR("runstrings"), kUser, NORM_IGNORECASE, VARCMP_EQ},
        {OLESTR("ABC"), OLESTR("abd"), kUser, NORM_IGNORECASE, VARCMP_LT},
        {OLESTR("abd"), OLESTR("ABC"), kUser, NORM_IGNORECASE, VARCMP_GT},
        {OLESTR("Name1"), OLESTR("Name2"), kUser, NORM_IGNORECASE, VARCMP_LT},
        {OLESTR("\x00C4rger"), OLESTR("\x00E4rger"), kUser, NORM_IGNORECASE, VARCMP_EQ},
        // Locale 0: code units, whatever the flags.
        {OLESTR("abc"), OLESTR("ABC"), 0, 0, VARCMP_GT},
        {OLESTR("ABC"), OLESTR("abd"), 0, 0, VARCMP_LT},
        {OLESTR("abc"), OLESTR("ABC"), 0, NORM_IGNORECASE, VARCMP_GT},
        {nullptr, OLESTR("a"), 0, 0, VARCMP_LT},
    };
    for (const Comparison& c : cases) {
        // Null stays null instead of becoming an allocated empty string, so the rows with nullptr
        // and those with "" really pass different arguments.
        BSTR left = c.left ? SysAllocString(c.left) : nullptr;
        BSTR right = c.right ? SysAllocString(c.right) : nullptr;
        // The loop variable is a reference into the array, so the pointer difference is the row's
        // index, counted from 0.
        EXPECT_EQ(VarBstrCmp(left, right, c.lcid, c.flags), c.expected) << "case " << (&c - cases);
        SysFreeString(left);
        SysFreeString(right);
    }
}

TEST(VarBstrCmp, CaseMattersWithoutIgnoreCase) {
    BSTR lower = SysAllocString(OLESTR("name"));
    BSTR upper = SysAllocString(OLESTR("NAME"));
    // Asks just for inequality; which of the two comes first is left to the table.
    EXPECT_NE(VarBstrCmp(lower, upper, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarBstrCmp(lower, upper, LOCALE_USER_DEFAULT, NORM_IGNORECASE), VARCMP_EQ);
    SysFreeString(lower);
    SysFreeString(upper);
}

TEST(VarBstrCat, JoinsTexts) {
    BSTR left = SysAllocString(OLESTR("Run"));
    BSTR right = SysAllocString(OLESTR("Strings"));
    BSTR joined = nullptr;
    ASSERT_EQ(VarBstrCat(left, right, &joined), S_OK);
    EXPECT_EQ(Text(joined), OleString(OLESTR("RunStrings")));
    // Free the first result here, because the next call overwrites the pointer.
    SysFreeString(joined);
    ASSERT_EQ(VarBstrCat(left, nullptr, &joined), S_OK);
    EXPECT_EQ(Text(joined), OleString(OLESTR("Run")));
    SysFreeString(joined);
    SysFreeString(left);
    SysFreeString(right);
}

TEST(VarBstrCat, TwoNullsGiveAnEmptyString) {
    BSTR joined = nullptr;
    ASSERT_EQ(VarBstrCat(nullptr, nullptr, &joined), S_OK);
    // The result has to be an allocated string of length 0, not a null BSTR, although both would
    // count as empty text.
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(SysStringLen(joined), 0u);
    SysFreeString(joined);
}

TEST(VarBstrCat, KeepsOddByteLengths) {
    // Three bytes and one byte are not whole 16-bit characters. The join has to work with byte
    // lengths, 3 + 1 = 4; counting in characters would give 1 + 0 and lose data.
    BSTR left = SysAllocStringByteLen("abc", 3);
    BSTR right = SysAllocStringByteLen("d", 1);
    BSTR joined = nullptr;
    ASSERT_EQ(VarBstrCat(left, right, &joined), S_OK);
    EXPECT_EQ(SysStringByteLen(joined), 4u);
    EXPECT_EQ(std::memcmp(joined, "abcd", 4), 0);
    SysFreeString(joined);
    SysFreeString(left);
    SysFreeString(right);
}

// Without a place for the result the call has to fail with an error code instead of writing
// through null.
TEST(VarBstrCat, NeedsAResultPointer) { EXPECT_EQ(VarBstrCat(nullptr, nullptr, nullptr), E_INVALIDARG); }

}  // namespace
