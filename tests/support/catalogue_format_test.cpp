#include "support/catalogue_format.h"

#include <gtest/gtest.h>

#include <string>

#include "support/narrow_text.h"

namespace comobjs {
namespace {

using namespace catalogue_format;

// ---- Section names and their inverse ----

struct NameCase {
    const char* prefix;
    const char* type;
    LONG index;
    const char* name;
};

const NameCase kNames[] = {
    {"^", "RunStrings", -1, "RunStrings"},
    {"^", "RunStrings", 0, "RunStrings:0"},
    {"", "RunStrings", -1, ".RunStrings"},
    {"P", "RunStrings", 7, "P.RunStrings:7"},
    {"RunStrings", "RunString", 3, "RunStrings.RunString:3"},
    {"A.B", "RunString", 2147483647, "A.B.RunString:2147483647"},
    // A prefix may hold what an index is written with.
    {"A:1", "RunStrings", -1, "A:1.RunStrings"},
    {"RunStrings:2", "RunString", 10, "RunStrings:2.RunString:10"},
    {"^^", "T", -1, "^^.T"},
    {"x", "T", 100000000, "x.T:100000000"},
};

TEST(CatalogueSectionName, ComposesAndReadsBackEveryPlace) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(c.name, SectionName(c.prefix, c.type, c.index)) << c.name;

        const std::basic_string<OLECHAR> wide(c.prefix, c.prefix + std::char_traits<char>::length(c.prefix));
        NarrowBuffer appended;
        appended.Append('[');
        AppendSectionName(appended, wide.data(), wide.size(), c.type, c.index);
        ASSERT_EQ('\0', appended.data()[appended.size() - 1]);
        EXPECT_EQ(std::string("[") + c.name, std::string(appended.data(), appended.size() - 1)) << c.name;

        SectionPlace place;
        ASSERT_EQ(SectionMatch::Match, ParseSectionName(c.name, c.type, place)) << c.name;
        EXPECT_EQ(c.prefix, place.prefix) << c.name;
        EXPECT_EQ(c.index, place.index) << c.name;
    }
}

TEST(CatalogueSectionName, TheCataloguesTypesAndKeysAreTheStringTables) {
    EXPECT_STREQ("RunStrings", kCollectionTypeName);
    EXPECT_STREQ("RunString", kEntryTypeName);
    EXPECT_STREQ("Name", kNameKey);
    EXPECT_STREQ("Count", kCountKey);
    // A collection's entries carry its section as their prefix.
    EXPECT_EQ("P.RunStrings.RunString:0", SectionName(SectionName("P", kCollectionTypeName), kEntryTypeName, 0));
}

TEST(CatalogueSectionName, AnEmptyTypeNameLeavesWhatStandsBeforeIt) {
    EXPECT_EQ("P.", SectionName("P", ""));
    EXPECT_EQ("", SectionName("^", ""));
    EXPECT_EQ(".", SectionName("", ""));
}

TEST(CatalogueSectionName, IndexedNamesAppendColonAndDecimalIndex) {
    struct Case {
        const char* base;
        LONG index;
        const char* expected;
    } const cases[] = {
        {"RunStrings.RunString", 3, "RunStrings.RunString:3"},
        {"X", 0, "X:0"},
        {"X", 99999999, "X:99999999"},
        {"X", 100000000, "X:100000000"},
        {"X", 2147483647, "X:2147483647"},
        {"", 2, ":2"},
        {"RunStrings", -1, "RunStrings"},
        {"RunStrings", -2, "RunStrings"},
        {"RunStrings", INT32_MIN, "RunStrings"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, IndexedSectionName(c.base, c.index)) << c.expected;
}

TEST(CatalogueSectionName, TypeNameMatchesInEitherCase) {
    SectionPlace place;
    ASSERT_EQ(SectionMatch::Match, ParseSectionName("p.RUNSTRING:4", "RunString", place));
    EXPECT_EQ("p", place.prefix);
    EXPECT_EQ(4, place.index);
    ASSERT_EQ(SectionMatch::Match, ParseSectionName("runstrings", "RunStrings", place));
    EXPECT_EQ("^", place.prefix);
    EXPECT_EQ(kNoIndex, place.index);
}

TEST(CatalogueSectionName, NamesNoPlaceComposesAreTold) {
    struct Case {
        const char* name;
        SectionMatch match;
    } const cases[] = {
        {"Other", SectionMatch::Other},
        {"XRunStrings", SectionMatch::Other},       // no "." before the type
        {"^.RunStrings", SectionMatch::Other},      // "^" composes the type alone
        {"RunStrings.X", SectionMatch::Other},
        {"P.RunStrings:1:2", SectionMatch::Other},  // ":1" is not the end of the type
        {"RunStrings:", SectionMatch::BadIndex},
        {"RunStrings:01", SectionMatch::BadIndex},  // never written with a leading zero
        {"RunStrings:-1", SectionMatch::BadIndex},
        {"RunStrings:+1", SectionMatch::BadIndex},
        {"RunStrings: 1", SectionMatch::BadIndex},
        {"RunStrings:1x", SectionMatch::BadIndex},
        {"RunStrings:2147483648", SectionMatch::BadIndex},
        {"RunStrings:99999999999", SectionMatch::BadIndex},
    };
    for (const Case& c : cases) {
        SectionPlace place;
        EXPECT_EQ(c.match, ParseSectionName(c.name, "RunStrings", place)) << c.name;
        EXPECT_EQ(kNoIndex, place.index) << c.name;
    }
}

// ---- SameAs ----

TEST(CatalogueSameAs, OneLevelAndOnlyWhenNotEmpty) {
    EXPECT_EQ("Target", ValuesSection("Entry", "Target"));
    EXPECT_EQ("Entry", ValuesSection("Entry", ""));
    EXPECT_STREQ("SameAs", kSameAsKey);
}

// ---- Count ----

TEST(CatalogueCount, ReadsAsWindowsReadsIt) {
    struct Case {
        const char* text;
        LONG value;
        bool hasDigits, prefixed, outOfRange, plainDecimal;
    } const cases[] = {
        {"12", 12, true, false, false, true},
        {"", 0, false, false, false, false},
        {"abc", 0, false, false, false, false},
        {"0x10", 0, true, true, false, false},
        {"0b1", 0, true, true, false, false},
        {"+5", 5, true, false, false, false},
        {"-3", -3, true, false, false, false},
        {"7 ; remark", 7, true, false, false, false},
        {"2147483647", 2147483647, true, false, false, true},
        {"2147483648", INT32_MIN, true, false, true, true},
        {"-2147483648", INT32_MIN, true, false, false, false},
        {"4294967297", 1, true, false, true, true},  // wrapped to 32 bits
    };
    for (const auto& c : cases) {
        const CountText reading = ReadCountText(c.text);
        EXPECT_EQ(c.value, reading.value) << c.text;
        EXPECT_EQ(c.hasDigits, reading.hasDigits) << c.text;
        EXPECT_EQ(c.prefixed, reading.prefixed) << c.text;
        EXPECT_EQ(c.outOfRange, reading.outOfRange) << c.text;
        EXPECT_EQ(c.plainDecimal, reading.plainDecimal) << c.text;
    }
}

TEST(CatalogueCount, ALargeCountNeedsTheSectionsToBackIt) {
    EXPECT_EQ(0, EntriesLoaded(-4));
    EXPECT_EQ(0, EntriesLoaded(0));
    EXPECT_EQ(9, EntriesLoaded(9));
    EXPECT_EQ(S_OK, CheckCount(kCountWithoutCheck, 0));
    EXPECT_EQ(S_OK, CheckCount(-1, 0));
    EXPECT_EQ(S_OK, CheckCount(kCountWithoutCheck + 1, kCountWithoutCheck + 1));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), CheckCount(kCountWithoutCheck + 1, kCountWithoutCheck));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), CheckCount(INT32_MAX, 3));
}

// ---- The string list ----

TEST(CatalogueStringList, ReferencesAndKeys) {
    struct Case {
        const char* value;
        LONG n;
    } const cases[] = {
        {"@1", 1}, {"@12", 12}, {"@ 3", 3}, {"@-2", -2}, {"@0", 0}, {"@", 0},
        {"@x", 0}, {"1", 0},    {"", 0},    {" @1", 0}, {"@4tail", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(c.n, ReferenceNumber(c.value)) << c.value;
    EXPECT_EQ(5, ReferenceNumber(std::string_view("@5\0" "9", 4)));
    EXPECT_EQ("1", StringKey(1));
    EXPECT_EQ("250", StringKey(250));
    EXPECT_STREQ(":Strings", kStringListSection);
    EXPECT_STREQ("(%s)::Strings", kStringsFileSection);
    EXPECT_STREQ("FileName", kStringsFileKey);
}

TEST(CatalogueStringList, StringsFileRelativeToTheIniFolder) {
    const struct {
        const char* ini;
        const char* value;
        const char* expected;
    } cases[] = {
        {"C:\\Catalog\\tools.ini", ".\\texts.ini", "C:\\Catalog\\texts.ini"},
        {"C:\\Catalog\\tools.ini", "./texts.ini", "C:\\Catalog\\texts.ini"},
        {"/srv/catalog/tools.ini", ".\\texts.ini", "/srv/catalog/texts.ini"},
        {"/srv/catalog/tools.ini", "./sub/texts.ini", "/srv/catalog/sub/texts.ini"},
        {"C:\\a/b\\tools.ini", ".\\t.ini", "C:\\a/b\\t.ini"},
        {"C:\\a\\b/tools.ini", ".\\t.ini", "C:\\a\\b/t.ini"},
        {"tools.ini", ".\\texts.ini", "texts.ini"},
        {"C:\\Catalog\\tools.ini", "", "C:\\Catalog\\tools.ini"},
        {"C:\\Catalog\\tools.ini", "D:\\Other\\texts.ini", "D:\\Other\\texts.ini"},
        {"C:\\Catalog\\tools.ini", "texts.ini", "texts.ini"},
        {"C:\\Catalog\\tools.ini", "..\\texts.ini", "..\\texts.ini"},
        {"C:\\Catalog\\tools.ini", ".", "."},
        {"C:\\Catalog\\tools.ini", ".\\", "C:\\Catalog\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, StringsFileFor(c.ini, c.value)) << c.ini << " + " << c.value;
}

// ---- Failures ----

TEST(CatalogueFailure, TheErrorLeftOrAFailureAnyway) {
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ProfileFailure(ERROR_ACCESS_DENIED));
    EXPECT_EQ(E_FAIL, ProfileFailure(0));
}

}  // namespace
}  // namespace comobjs
