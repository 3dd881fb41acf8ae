// One entry's section: loading and saving the eight keys through the
// entry objects of the module, with the committed catalogue files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/wide.h"
#include "tests/runstrings/catalogue_objects.h"
#include "tests/runstrings/write_failure.h"

namespace catalogue_test {
namespace {

// Loads and saves single entry sections, either through an entry object or through a collection
// that holds it. An entry's section is named by the same prefix and index rules as a collection's,
// with RunString in place of RunStrings. Loading interprets the stored text, with its remarks,
// quotes, string references and SameAs, whereas saving writes plain values, so several tests save
// and load again to show what survives. Committed fixtures are first copied into the test's
// folder, where they can be saved over.
class EntryPersistenceTest : public CatalogueTest {
protected:
    // Copies committed fixtures into the test's folder; returns the first one's path.
    std::string CopyFixtures(std::initializer_list<const char*> names) {
        std::string first;
        for (const char* name : names) {
            // The copies keep their names because a catalogue refers to its text file by a
            // relative one, .\texts.ini.
            const std::string path = folder_.Write(name, Fixture(name));
            // Just the first name finds this empty, so callers list the catalogue first and the
            // files it refers to after it.
            if (first.empty()) first = path;
        }
        return first;
    }
};

// The names stand in the order a save writes them. Keys lists a section in file order, so
// comparing with this checks the order as well as the set.
const std::vector<std::string> kEntryKeys = {"Name",         "ID",           "ModuleID",       "Exe",
                                             "Params",       "DisplayTitle", "DisplayMessage", "VuvedID"};

EntryValues ScanDocument() {
    EntryValues v;
    v.name = "Scan document";
    v.id = 7;
    v.moduleId = 32;
    v.exe = "C:\\Tools\\scan.exe";
    // A semicolon inside quotes does not start a remark, so the params load whole.
    v.params = "/mode \"fine;grain\"";
    v.title = "Scan to file";
    return v;
}

TEST_F(EntryPersistenceTest, TheToolsCatalogueLoadsItsTwoEntries) {
    const std::string tools = CopyFixtures({"tools.ini", "texts.ini"});
    auto c = NewCollection();
    ASSERT_EQ(S_OK, IniLoad(c.get(), tools, "^", -1));
    EXPECT_EQ("Tools", Name(c.get()));
    // The second entry's section only redirects to the first one's.
    EXPECT_EQ((std::vector<EntryValues>{ScanDocument(), ScanDocument()}), Entries(c.get()));

    // An entry loads the same section by itself.
    auto entry = NewEntry();
    // Prefix RunStrings and index 0 name RunStrings.RunString:0, the section a collection gives
    // its first entry.
    ASSERT_EQ(S_OK, IniLoad(entry.get(), tools, "RunStrings", 0));
    EXPECT_EQ(ScanDocument(), ReadEntry(entry.get()));
}

TEST_F(EntryPersistenceTest, TheScanEntrySavesItsValuesInTheirStoredForms) {
    const std::string source = CopyFixtures({"scan_entry.ini", "texts.ini"});
    auto c = NewCollection();
    ASSERT_EQ(S_OK, IniLoad(c.get(), source, "^", -1));
    EntryValues expected = ScanDocument();
    expected.message = "Place the document\r\non the glass.";
    ASSERT_EQ((std::vector<EntryValues>{expected}), Entries(c.get()));

    const std::string saved = folder_.Path("saved.ini");
    ASSERT_EQ(S_OK, IniSave(c.get(), saved, "^", -1));
    EXPECT_EQ(Fixture("scan_entry_saved.ini"), ReadFile(saved));

    // Saved over its own file: the number in decimal, the title as text.
    ASSERT_EQ(S_OK, IniSave(c.get(), source, "^", -1));
    EXPECT_EQ("32", Raw(source, "RunStrings.RunString:0", "ModuleID"));
    EXPECT_EQ("Scan to file", Raw(source, "RunStrings.RunString:0", "DisplayTitle"));
    EXPECT_EQ("C:\\Tools\\scan.exe", Raw(source, "RunStrings.RunString:0", "Exe"));
    EXPECT_EQ(".\\texts.ini", Raw(source, ":Strings", "FileName")) << "keys outside the map stay";
    // Saving over a loaded section leaves just these eight keys, in their order, and adds no
    // others.
    EXPECT_EQ(kEntryKeys, Keys(source, "RunStrings.RunString:0"));
}

TEST_F(EntryPersistenceTest, AMissingSectionOrFileOverwritesEveryValueWithEmpty) {
    const std::string tools = CopyFixtures({"tools.ini", "texts.ini"});
    for (const std::string& file : {tools, folder_.Path("missing.ini")}) {
        auto entry = NewEntry(CLSID_BraktRunStringCOB);
        // The entry is filled first so that the next load has values to overwrite. The loop covers
        // a file that lacks the section and a file that does not exist.
        ASSERT_EQ(S_OK, IniLoad(entry.get(), tools, "RunStrings", 0));
        ASSERT_EQ(S_OK, IniLoad(entry.get(), file, "Nowhere", 4));
        EXPECT_EQ(EntryValues{}, ReadEntry(entry.get())) << "texts empty but not null, numbers 0, name empty";
    }
    EXPECT_FALSE(FileExists(folder_.Path("missing.ini")));
}

TEST_F(EntryPersistenceTest, ALoadTakesTheNameFromTheFileAgain) {
    const std::string tools = CopyFixtures({"tools.ini", "texts.ini"});
    auto entry = NewEntry();
    // This is the name a new entry has before a load or a client sets one.
    EXPECT_EQ("RunString", ReadEntry(entry.get()).name);
    auto renamed = Bstr("Renamed");
    ASSERT_EQ(S_OK, PutName(entry.get(), renamed.get()));
    EXPECT_EQ("Renamed", ReadEntry(entry.get()).name);
    ASSERT_EQ(S_OK, IniLoad(entry.get(), tools, "RunStrings", 0));
    EXPECT_EQ("Scan document", ReadEntry(entry.get()).name);
}

TEST_F(EntryPersistenceTest, AnEmptyEntryWritesAllEightKeysInMapOrder) {
    const std::string file = folder_.Path("empty.ini");
    auto fresh = NewEntry();
    ASSERT_EQ(S_OK, IniSave(fresh.get(), file, "^", 0));
    EXPECT_EQ("[RunString:0]\r\nName=RunString\r\nID=0\r\nModuleID=0\r\nExe=\r\nParams=\r\nDisplayTitle=\r\n"
              "DisplayMessage=\r\nVuvedID=0\r\n",
              ReadFile(file));
    ASSERT_EQ(S_OK, PutName(fresh.get(), nullptr));
    // The empty prefix leads to .RunString:0, a second section in the same file, so the keys of
    // the first save cannot satisfy the checks.
    ASSERT_EQ(S_OK, IniSave(fresh.get(), file, "", 0));
    EXPECT_EQ(kEntryKeys, Keys(file, ".RunString:0"));
    // Raw returns "<missing>" for an absent key, so an empty result proves that the key is there.
    // A collection with a null name removes its key instead.
    EXPECT_EQ("", Raw(file, ".RunString:0", "Name")) << "a null name writes the key empty";
}

TEST_F(EntryPersistenceTest, SameAsTakesEveryValueFromItsTargetAndSavingLeavesItInPlace) {
    // The entry follows SameAs to Target and no further, so its name is "target" and not
    // "further". Keys that Target lacks, such as Params, come out empty.
    const std::string file = folder_.Write(
        "same.ini",
        "[P.RunString:0]\r\nSameAs=Target\r\nName=own\r\nID=1\r\n"
        "[Target]\r\nSameAs=Further\r\nName=target\r\nID=2\r\nModuleID=-3\r\nExe=t.exe\r\n"
        "[Further]\r\nName=further\r\n");
    auto entry = NewEntry();
    ASSERT_EQ(S_OK, IniLoad(entry.get(), file, "P", 0));
    EntryValues expected;
    expected.name = "target";
    expected.id = 2;
    expected.moduleId = -3;
    expected.exe = "t.exe";
    EXPECT_EQ(expected, ReadEntry(entry.get()));

    // The save goes to the section named by prefix and index, not to Target. Its Name changes from
    // "own" to "target" and it gains a ModuleID, yet SameAs stays, so a later load would still
    // read Target.
    ASSERT_EQ(S_OK, IniSave(entry.get(), file, "P", 0));
    EXPECT_EQ("Target", Raw(file, "P.RunString:0", "SameAs"));
    EXPECT_EQ("target", Raw(file, "P.RunString:0", "Name"));
    EXPECT_EQ("-3", Raw(file, "P.RunString:0", "ModuleID"));
    EXPECT_EQ("2", Raw(file, "Target", "ID"));
}

// Text forms the load interprets: a value written whole may come back
// otherwise. The name is the one text a client can set.
TEST_F(EntryPersistenceTest, TextsComeBackWithinTheStoredFormsRules) {
    // A load cuts the text at a semicolon outside quotes and trims blanks and tabs at both ends.
    // Characters 0xA4 and 0xA6 load as CR and LF, so a name that contains them itself does not
    // come back as it was.
    const struct {
        testing_support::WString name;
        const char* loaded;
    } cases[] = {
        {testing_support::W("plain name"), "plain name"},
        {testing_support::W("cut; here"), "cut"},
        {testing_support::W("kept \"a;b\" ; cut"), "kept \"a;b\""},
        {testing_support::W("\"q;x\""), "q"},  // the profile reader drops the outer quotes first
        {testing_support::W("   padded\t "), "padded"},
        {testing_support::W("@1"), "First text"},
        {testing_support::W("@9"), "@9"},
        {testing_support::W("two\r\nlines"), "two\r\nlines"},
        {testing_support::W("lf\nonly"), "lf\nonly"},
        {testing_support::WString(1, static_cast<OLECHAR>(0xA4)) + testing_support::W("x") +
             testing_support::WString(1, static_cast<OLECHAR>(0xA6)),
         "\rx\n"},
    };
    for (const auto& c : cases) {
        // The list gives "@1" its text. It has no key 9, so "@9" comes back as written.
        const std::string file = folder_.Write("forms.ini", "[(%s)::Strings]\r\n1=First text\r\n");
        auto entry = NewEntry();
        auto name = testing_support::MakeBstr(c.name);
        ASSERT_EQ(S_OK, PutName(entry.get(), name.get()));
        ASSERT_EQ(S_OK, IniSave(entry.get(), file, "^", -1));
        // A second entry starts with the name RunString, which no case expects, so a match must
        // come from the file.
        auto loaded = NewEntry();
        ASSERT_EQ(S_OK, IniLoad(loaded.get(), file, "^", -1));
        EXPECT_EQ(c.loaded, ReadEntry(loaded.get()).name) << testing_support::Ascii(c.name);
    }
}

TEST_F(EntryPersistenceTest, NumbersAreWrittenInDecimal) {
    // Hexadecimal is accepted with x in either case. 0x20 is 32, and 0XFFFFFFFF sets all 32 bits
    // of a LONG, which is -1 in decimal.
    const std::string file = folder_.Write(
        "numbers.ini", "[RunString]\r\nID=-3\r\nModuleID=0x20\r\nVuvedID=0XFFFFFFFF\r\n");
    auto entry = NewEntry();
    ASSERT_EQ(S_OK, IniLoad(entry.get(), file, "^", -1));
    ASSERT_EQ(S_OK, IniSave(entry.get(), file, "^", -1));
    EXPECT_EQ("-3", Raw(file, "RunString", "ID"));
    EXPECT_EQ("32", Raw(file, "RunString", "ModuleID"));
    EXPECT_EQ("-1", Raw(file, "RunString", "VuvedID"));
    // Loading the decimal forms again must give the same numbers, the negative ones included.
    ASSERT_EQ(S_OK, IniLoad(entry.get(), file, "^", -1));
    const EntryValues v = ReadEntry(entry.get());
    EXPECT_EQ(-3, v.id);
    EXPECT_EQ(32, v.moduleId);
    EXPECT_EQ(-1, v.vuvedId);
}

TEST_F(EntryPersistenceTest, EntryTextsOfAnyLengthLoadBackWhole) {
    const std::string longName(1500, 'n');
    // This makes 3007 characters, so a load that used a small fixed buffer would cut the text.
    const std::string longExe = "C:\\" + std::string(3000, 'e') + ".exe";
    const std::string file = folder_.Write("long.ini", "[RunString]\r\nName=" + longName + "\r\nExe=" + longExe + "\r\n");
    auto entry = NewEntry();
    ASSERT_EQ(S_OK, IniLoad(entry.get(), file, "^", -1));
    EXPECT_EQ(longName, ReadEntry(entry.get()).name);
    EXPECT_EQ(longExe, ReadEntry(entry.get()).exe);
    // Saving to another file puts the long texts through the save as well, and the second entry
    // then has to equal the first.
    const std::string saved = folder_.Path("saved.ini");
    ASSERT_EQ(S_OK, IniSave(entry.get(), saved, "^", -1));
    auto again = NewEntry();
    ASSERT_EQ(S_OK, IniLoad(again.get(), saved, "^", -1));
    EXPECT_EQ(ReadEntry(entry.get()), ReadEntry(again.get()));
}

TEST_F(EntryPersistenceTest, AnEntrySaveThatCannotWriteFails) {
    for (const auto& target : UnwritableTargets(folder_)) {
        SCOPED_TRACE(target.what);
        auto entry = NewEntry();
        const HRESULT hr = IniSave(entry.get(), target.file, "^", -1);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        // The facility shows that the HRESULT carries a Win32 error code and is not a general
        // failure such as E_FAIL.
        EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(hr)) << std::hex << hr;
        EXPECT_FALSE(FileExists(target.file));
        EXPECT_EQ(S_OK, IniLoad(entry.get(), target.file, "^", -1)) << "a load finds nothing and is content";
    }
}

}  // namespace
}  // namespace catalogue_test
