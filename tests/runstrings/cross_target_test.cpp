// One catalogue file for both targets: what the module saves is byte for
// byte the committed golden file, and files saved by either target load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/runstrings/catalogue_objects.h"

namespace catalogue_test {
namespace {

const char kCatalogueName[] = "Catalogue of every kind of value, named beyond fifty bytes";

EntryValues Entry(const std::string& name, LONG id, LONG moduleId = 0, const std::string& exe = "",
                  const std::string& params = "", const std::string& title = "", const std::string& message = "",
                  LONG vuvedId = 0) {
    EntryValues v;
    v.name = name;
    v.id = id;
    v.moduleId = moduleId;
    v.exe = exe;
    v.params = params;
    v.title = title;
    v.message = message;
    v.vuvedId = vuvedId;
    return v;
}

// The values of catalogue_source.ini (Windows-1252 text).
std::vector<EntryValues> SourceValues() {
    const EntryValues plain = Entry("Plain", 1, 2, "plain.exe", "-a -b", "Title", "Message", 3);
    return {
        plain,
        Entry("R\xe9sum\xe9 \x80 \xfc" "ber", 10, 0, "C:\\Programme\\\xdc" "bersicht.exe", "", "\xa9 Caf\xe9"),
        Entry("Lines", 20, 0, "", "", "tab\there", "crlf\r\nlf\ncr\rend"),
        Entry("Quotes", 30, 0, "\"C:\\Program Files\\q.exe\" /s", "-x \"a;b\" \"c\"\"d;e\"", "a=b=c",
              "#not a remark"),
        Entry("Extremes", -2147483647 - 1, 2147483647, "", "", "", "", -1),
        EntryValues{},
        Entry(std::string(1500, 'N'), 60, 0, "C:\\Programs\\" + std::string(1990, 'x') + ".exe"),
        plain,  // redirected to the first entry's section
        Entry("References", 80, 0, "@x", "@0", "Title from the list", "Second; with semicolon"),
        Entry("Forms", 90, 12, "padded.exe"),
        EntryValues{},  // Count is one more than the sections
    };
}

// The values a saved copy loads with: a text taken from the string list is
// stored as itself, and its semicolon starts a remark on the next load.
std::vector<EntryValues> SavedValues() {
    std::vector<EntryValues> v = SourceValues();
    v[8].message = "Second";
    return v;
}

class CrossTargetTest : public CatalogueTest {};

TEST_F(CrossTargetTest, ASavedCatalogueIsTheGoldenFileByteForByte) {
    const std::string source = folder_.Write("source.ini", Fixture("catalogue_source.ini"));
    const std::string saved = folder_.Path("saved.ini");
    {
        auto c = NewCollection();
        ASSERT_EQ(S_OK, IniLoad(c.get(), source, "^", -1));
        EXPECT_EQ(kCatalogueName, Name(c.get()));
        const std::vector<EntryValues> loaded = Entries(c.get());
        const std::vector<EntryValues> expected = SourceValues();
        ASSERT_EQ(expected.size(), loaded.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], loaded[i]) << "entry " << i;
        ASSERT_EQ(S_OK, IniSave(c.get(), saved, "^", -1));
    }
    const std::string bytes = ReadFile(saved);
    EXPECT_TRUE(bytes == Fixture("catalogue_golden.ini")) << "the saved file differs from catalogue_golden.ini";
    // To refresh the committed copies written by each target.
    if (const char* copy = std::getenv("COMOBJS_CATALOGUE_SAVE_COPY")) {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
}

TEST_F(CrossTargetTest, CataloguesSavedByEitherTargetLoad) {
    for (const char* name : {"catalogue_golden.ini", "written_by_native.ini", "written_by_win32.ini"}) {
        SCOPED_TRACE(name);
        const std::string file = folder_.Write(name, Fixture(name));
        for (const CLSID* clsid : {&CLSID_BraktRunStrings, &CLSID_BraktRunStringsCOB}) {
            auto c = NewCollection(*clsid);
            ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
            EXPECT_EQ(kCatalogueName, Name(c.get()));
            const std::vector<EntryValues> loaded = Entries(c.get());
            const std::vector<EntryValues> expected = SavedValues();
            ASSERT_EQ(expected.size(), loaded.size());
            for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], loaded[i]) << "entry " << i;
        }
    }
}

}  // namespace
}  // namespace catalogue_test
