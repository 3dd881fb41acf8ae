// Names that must come back from a save and a load as they went in: the
// collection's own name (line breaks, NULs, a missing key) and the file
// names that tell one catalogue's string list from another's.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_names.h"
#include "tests/runstrings/catalogue_objects.h"

namespace catalogue_test {
namespace {

using namespace std::string_literals;

using CollectionName = CatalogueTest;

TEST_F(CollectionName, WithLineBreaksSurvivesASaveAndALoad) {
    const std::string names[] = {"two\r\nlines", "feed\nonly", "return\ronly", "\r\n", "end\r\n", "a\n\nb"};
    int n = 0;
    for (const std::string& name : names) {
        const std::string file = folder_.Path("breaks-" + std::to_string(++n) + ".ini");
        {
            auto c = Loaded(CatalogueText({{"Scan", 7}}));
            auto text = Bstr(name);
            ASSERT_EQ(S_OK, PutName(c.get(), text.get()));
            ASSERT_EQ(S_OK, IniSave(c.get(), file, "^", -1));
        }
        EXPECT_EQ("1", Raw(file, "RunStrings", "Count")) << "the name's line breaks split its section";
        auto back = NewCollection();
        ASSERT_EQ(S_OK, IniLoad(back.get(), file, "^", -1));
        EXPECT_EQ(name, Name(back.get()));
        EXPECT_EQ(1, Count(back.get()));
    }
}

TEST_F(CollectionName, IsCutAtANulAsEntryNamesAre) {
    const std::string ini = "[RunStrings]\r\nName=ab\0cd\r\nCount=1\r\n[RunStrings.RunString:0]\r\nName=ef\0gh\r\n"s;
    auto c = Loaded(ini);
    kit::UniqueBstr name;
    ASSERT_EQ(S_OK, c->get_Name(name.put()));
    EXPECT_EQ(2u, SysStringLen(name.get()));
    EXPECT_EQ("ab", Name(c.get()));
    ASSERT_EQ(1, Count(c.get()));
    EXPECT_EQ("ef", ReadEntry(Item(c.get(), 1).get()).name);

    const std::string file = folder_.Path("saved.ini");
    ASSERT_EQ(S_OK, IniSave(c.get(), file, "^", -1));
    EXPECT_EQ("ab", Raw(file, "RunStrings", "Name"));
}

// Without a "Name" key the collection keeps the name it has, exactly: no
// narrowing (characters outside the code page), no trimming, no quote removal.
TEST_F(CollectionName, AMissingKeyKeepsTheCurrentNameExactly) {
    const std::u16string names[] = {u"\u4e2d\u6587 tools", u"blank at the end  ", u"\"quoted\"", u"\u0394\u03b5", u""};
    const std::string file = folder_.Write("no-name.ini", CatalogueText({{"Scan", 7}}));
    for (const std::u16string& name : names) {
        auto c = NewCollection();
        kit::UniqueBstr text = kit::UniqueBstr::attach(
            SysAllocStringLen(reinterpret_cast<const OLECHAR*>(name.c_str()), UINT(name.size())));
        ASSERT_EQ(S_OK, PutName(c.get(), text.get()));
        ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
        kit::UniqueBstr loaded;
        ASSERT_EQ(S_OK, c->get_Name(loaded.put()));
        ASSERT_NE(nullptr, loaded.get());
        EXPECT_EQ(name, std::u16string(reinterpret_cast<const char16_t*>(loaded.get()), SysStringLen(loaded.get())));
        EXPECT_EQ(1, Count(c.get()));
    }
}

// ---- String lists of files whose names differ only in letter case ----

TEST(FileNames, CompareAsTheFileSystemDoes) {
    const struct {
        const char* a;
        const char* b;
        bool same;
        bool sameIgnoringCase;
    } cases[] = {
        {"C:\\Cat\\cat.ini", "C:\\Cat\\cat.ini", true, true},
        {"C:\\Cat\\Cat.ini", "C:\\Cat\\cat.ini", false, true},
        {"/srv/CAT.INI", "/srv/cat.ini", false, true},
        {"cat.ini", "cat.ini2", false, false},
        {"cat.ini2", "cat.ini", false, false},
        {"", "", true, true},
        {"\xC9.ini", "\xE9.ini", false, false},  // only ASCII letters are folded
    };
    for (const auto& c : cases) {
        const bool expected = platform::kFileNamesIgnoreCase ? c.sameIgnoringCase : c.same;
        EXPECT_EQ(expected, platform::SameFileName(c.a, std::string(c.a).size(), c.b)) << c.a << " | " << c.b;
    }
}

std::string CatalogueWithText(const std::string& text) {
    return "[:Strings]\r\n1=" + text + "\r\n[RunStrings]\r\nCount=1\r\n[RunStrings.RunString:0]\r\nExe=@1\r\n";
}

TEST_F(CollectionName, FilesThatDifferInLetterCaseKeepTheirOwnStringLists) {
    const std::string upper = folder_.Write("Cat.ini", CatalogueWithText("from Cat"));
    const std::string lower = folder_.Write("cat.ini", CatalogueWithText("from cat"));
    // Where names ignore case the second write replaced the first file.
    const std::string fromUpper = platform::kFileNamesIgnoreCase ? "from cat" : "from Cat";
    const std::string* order[] = {&upper, &lower, &upper, &lower};
    for (const std::string* file : order) {
        auto c = NewCollection();
        ASSERT_EQ(S_OK, IniLoad(c.get(), *file, "^", -1));
        ASSERT_EQ(1, Count(c.get()));
        EXPECT_EQ(file == &upper ? fromUpper : "from cat", ReadEntry(Item(c.get(), 1).get()).exe) << *file;
    }
}

}  // namespace
}  // namespace catalogue_test
