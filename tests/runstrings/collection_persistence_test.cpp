// A collection saved to and loaded from an INI file as a whole: its own
// section, the entries beneath it, redirection, Count, the save loop's rules
// for failing entries, and saves that cannot write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runstrings/catalogue_objects.h"
#include "tests/runstrings/write_failure.h"

namespace catalogue_test {
namespace {

// Saves collections to INI files and loads them back, checking the stored keys with Raw, Keys and
// ReadFile and the loaded entries against ScannerEntries. Many tests start from ScannerTools,
// which fills a collection with two known entries. The prefix and index passed to IniSave and
// IniLoad choose the section, so a load finds the saved data only with the same pair or through a
// SameAs redirection. The entries lie in sections beneath the collection's own, and its Count key
// tells the load how many of them to read.
class CollectionPersistenceTest : public CatalogueTest {
protected:
    // A collection of the two entries of the scanner source file, named `name`.
    kit::ComPtr<DIBraktRunStrings2> ScannerTools(const char* name = "Scanner tools") {
        auto source = Loaded(Fixture("scanner_source.ini"));
        auto c = NewCollection();
        // Item counts from 1, while the entry sections in the file count from 0. The checks here
        // are EXPECT_EQ because ASSERT_EQ returns without a value and cannot be used in a function
        // that returns a pointer.
        for (LONG i = 1; i <= Count(source.get()); ++i) EXPECT_EQ(S_OK, c->Add(Item(source.get(), i).get()));
        auto n = Bstr(name);
        EXPECT_EQ(S_OK, PutName(c.get(), n.get()));
        return c;
    }
};

// The expected form of both scanner entries. Fields not set here keep the defaults of EntryValues,
// so a comparison also proves that the second entry's params and message load as empty texts.
std::vector<EntryValues> ScannerEntries() {
    EntryValues scan;
    scan.name = "Scan document";
    scan.id = 7;
    scan.moduleId = 32;
    scan.exe = "C:\\Tools\\scan.exe";
    scan.params = "/mode fine";
    scan.title = "Scan";
    scan.message = "Place the document\r\non the glass.";
    EntryValues copy;
    copy.name = "Copy";
    copy.id = 8;
    copy.moduleId = 33;
    copy.exe = "C:\\Tools\\copy.exe";
    copy.title = "Copy";
    copy.vuvedId = -3;
    return {scan, copy};
}

// ---- The scanner tools catalogue ----

TEST_F(CollectionPersistenceTest, ScannerToolsSavesUnderItsPrefixAndLoadsBackDirectlyOrRedirected) {
    const std::string file = folder_.Path("tools.ini");
    {
        // The inner scope releases the saved collection before the file is read, so the loads
        // below can draw on nothing but the file.
        auto c = ScannerTools();
        ASSERT_EQ(S_OK, IniSave(c.get(), file, "Device", -1));
    }
    // Comparing whole files also fixes the order of keys and sections and the line endings, which
    // checks of single keys would miss.
    EXPECT_EQ(Fixture("scanner_tools_saved.ini"), ReadFile(file));

    auto device = NewCollection();
    ASSERT_EQ(S_OK, IniLoad(device.get(), file, "Device", -1));
    EXPECT_EQ("Scanner tools", Name(device.get()));
    EXPECT_EQ(ScannerEntries(), Entries(device.get()));

    // Copier.RunStrings holds nothing but this redirection, so the name and entries loaded with
    // the prefix Copier must come from the sections saved under Device. The second collection is
    // of the other class, which has to follow the redirection in the same way.
    ASSERT_TRUE(WritePrivateProfileStringA("Copier.RunStrings", "SameAs", "Device.RunStrings", file.c_str()));
    auto copier = NewCollection(CLSID_BraktRunStringsCOB);
    ASSERT_EQ(S_OK, IniLoad(copier.get(), file, "Copier", -1));
    EXPECT_EQ("Scanner tools", Name(copier.get()));
    EXPECT_EQ(ScannerEntries(), Entries(copier.get()));
    EXPECT_NE(Item(device.get(), 1).get(), Item(copier.get(), 1).get()) << "entries of its own";
}

TEST_F(CollectionPersistenceTest, PrefixAndIndexNameTheCollectionsSectionAndItsEntries) {
    // A prefix is joined to RunStrings by a dot. The prefix "^" drops both prefix and dot, while
    // an empty or null prefix keeps the dot. Index -1 adds nothing, and 0 or 3 follows a colon:
    // "^" with 3 gives RunStrings:3, null with 0 gives .RunStrings:0.
    const struct {
        const char* prefix;
        LONG index;
        const char* section;
    } cases[] = {
        {"Device", -1, "Device.RunStrings"},
        {"^", 3, "RunStrings:3"},
        {"^", -1, "RunStrings"},
        {"", -1, ".RunStrings"},
        {nullptr, 0, ".RunStrings:0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.section);
        // A new file for each case keeps a section saved by an earlier case from satisfying the
        // checks.
        const std::string file = folder_.Path(std::string("sections-") + std::to_string(++files_) + ".ini");
        {
            auto c = ScannerTools();
            ASSERT_EQ(S_OK, IniSave(c.get(), file, k.prefix, k.index));
        }
        const std::string section = k.section;
        EXPECT_EQ("2", Raw(file, section, "Count"));
        EXPECT_EQ("Scanner tools", Raw(file, section, "Name"));
        // Entry sections extend the collection's whole section name, its index included:
        // RunStrings:3 has its first entry in RunStrings:3.RunString:0.
        EXPECT_EQ("Scan document", Raw(file, section + ".RunString:0", "Name"));
        EXPECT_EQ("Copy", Raw(file, section + ".RunString:1", "Name"));
        auto c = NewCollection();
        ASSERT_EQ(S_OK, IniLoad(c.get(), file, k.prefix, k.index));
        EXPECT_EQ(ScannerEntries(), Entries(c.get()));
    }
}

// ---- Saving ----

TEST_F(CollectionPersistenceTest, AnEmptyCollectionWritesOnlyItsNameAndCount) {
    const std::string file = folder_.Path("empty.ini");
    auto c = NewCollection();
    ASSERT_EQ(S_OK, IniSave(c.get(), file, "^", -1));
    // The name was not set here, so this also fixes the name a new collection starts with,
    // RunStrings.
    EXPECT_EQ("[RunStrings]\r\nName=RunStrings\r\nCount=0\r\n", ReadFile(file));
    auto empty = Bstr("");
    ASSERT_EQ(S_OK, PutName(c.get(), empty.get()));
    ASSERT_EQ(S_OK, IniSave(c.get(), file, "^", -1));
    // The second save goes over the first one's file, so the exact text shows that keys are
    // replaced and not appended. An empty name keeps its key, unlike the null name in the next
    // test.
    EXPECT_EQ("[RunStrings]\r\nName=\r\nCount=0\r\n", ReadFile(file));
}

TEST_F(CollectionPersistenceTest, ANullNameRemovesTheKeyAndALoadThenKeepsTheCurrentName) {
    // Name=Old is there to be removed, and Other shows that a save leaves a key it does not know
    // in place.
    const std::string file = folder_.Write("named.ini", "[RunStrings]\r\nName=Old\r\nCount=0\r\nOther=x\r\n");
    auto c = NewCollection();
    ASSERT_EQ(S_OK, PutName(c.get(), nullptr));
    ASSERT_EQ(S_OK, IniSave(c.get(), file, "^", -1));
    EXPECT_EQ((std::vector<std::string>{"Count", "Other"}), Keys(file, "RunStrings"));

    auto current = NewCollection();
    auto name = Bstr("Current");
    ASSERT_EQ(S_OK, PutName(current.get(), name.get()));
    // The file has no Name key by now, so the load falls back on the name the collection already
    // has.
    ASSERT_EQ(S_OK, IniLoad(current.get(), file, "^", -1));
    EXPECT_EQ("Current", Name(current.get()));

    auto unnamed = NewCollection();
    ASSERT_EQ(S_OK, PutName(unnamed.get(), nullptr));
    ASSERT_EQ(S_OK, IniLoad(unnamed.get(), file, "^", -1));
    kit::UniqueBstr loaded;
    ASSERT_EQ(S_OK, unnamed->get_Name(loaded.put()));
    // SysStringLen gives 0 for a null BSTR as well, so this check is what tells the empty name
    // from a null one.
    ASSERT_NE(nullptr, loaded.get()) << "a null current name becomes the empty name";
    EXPECT_EQ(0u, SysStringLen(loaded.get()));
}

TEST_F(CollectionPersistenceTest, SavingIntoARedirectedSectionIsNotSeenByTheNextLoad) {
    const std::string file = folder_.Write("redirected.ini", "[RunStrings]\r\nSameAs=Other\r\n[Other]\r\nName=Other\r\nCount=0\r\n");
    {
        auto c = ScannerTools();
        ASSERT_EQ(S_OK, IniSave(c.get(), file, "^", -1));
    }
    // The save writes into RunStrings itself and does not follow SameAs, so the redirection and
    // the two saved entries now stand side by side in the file.
    EXPECT_EQ("Other", Raw(file, "RunStrings", "SameAs"));
    EXPECT_EQ("2", Raw(file, "RunStrings", "Count"));
    EXPECT_EQ("Copy", Raw(file, "RunStrings.RunString:1", "Name"));
    auto c = NewCollection();
    // The load does follow SameAs and reads Other with its Count of 0, so the entries saved under
    // RunStrings stay out of reach.
    ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
    EXPECT_EQ("Other", Name(c.get()));
    EXPECT_EQ(0, Count(c.get()));
}

TEST_F(CollectionPersistenceTest, AShorterSaveLeavesLaterEntrySectionsWhichTheLoadIgnores) {
    const std::string file = folder_.Path("shrink.ini");
    {
        auto c = ScannerTools();
        ASSERT_EQ(S_OK, IniSave(c.get(), file, "^", -1));
        auto one = NewCollection();
        // The shorter collection holds the second entry, so that its save changes section :0 from
        // Scan document to Copy and the overwriting can be seen.
        ASSERT_EQ(S_OK, one->Add(Item(c.get(), 2).get()));
        ASSERT_EQ(S_OK, IniSave(one.get(), file, "^", -1));
    }
    EXPECT_EQ("1", Raw(file, "RunStrings", "Count"));
    EXPECT_EQ("Copy", Raw(file, "RunStrings.RunString:0", "Name"));
    EXPECT_EQ("Copy", Raw(file, "RunStrings.RunString:1", "Name")) << "left over from the longer save";
    auto c = NewCollection();
    ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
    // Count=1 ends the load after section :0. The index 1 here is that of a vector and means the
    // second scanner entry.
    EXPECT_EQ((std::vector<EntryValues>{ScannerEntries()[1]}), Entries(c.get()));
}

TEST_F(CollectionPersistenceTest, FailingEntriesDoNotUseUpTheirPosition) {
    struct Step {
        // Real is an entry of the module. The other kinds are fakes: Fails returns E_ACCESSDENIED
        // from its save, SaysFalse returns S_FALSE, and NoStorage does not offer the storage
        // interface at all.
        enum Kind { Real, Fails, SaysFalse, NoStorage } kind;
    };
    // A position is used up when a save returns S_OK. With Real, Fails, Real the first entry takes
    // 0, the fake is called with 1 and fails, and the last entry is given 1 again, so Count is 2.
    // An error is forgotten once a later entry saves and returned if it comes last. A missing
    // storage interface stops the loop at once, yet Count still records the one entry saved before
    // it.
    const struct {
        const char* what;
        std::vector<Step::Kind> steps;
        HRESULT result;
        const char* count;
        std::vector<LONG> fakeIndexes;           // the index each fake was called with
        std::vector<const char*> sectionNames;  // names in :0, :1, ...
    } cases[] = {
        {"a failure between two entries", {Step::Real, Step::Fails, Step::Real}, S_OK, "2", {1},
         {"Scan document", "Copy"}},
        {"a failure last", {Step::Real, Step::Fails}, E_ACCESSDENIED, "1", {1}, {"Scan document"}},
        {"S_FALSE counts nothing", {Step::Real, Step::SaysFalse, Step::Real}, S_OK, "2", {1},
         {"Scan document", "Copy"}},
        {"no storage ends the loop", {Step::Real, Step::NoStorage, Step::Real}, E_NOINTERFACE, "1", {},
         {"Scan document"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = folder_.Path(std::string("loop-") + std::to_string(++files_) + ".ini");
        // The fakes stand outside the inner scope because they must outlive the collection that
        // refers to them. The vector gets its full size at once, since growing it would move fakes
        // whose addresses were already handed out. Places of real entries stay unused.
        std::vector<FakeEntry> fakes(k.steps.size());
        {
            auto source = ScannerTools();
            auto c = NewCollection();
            LONG real = 0;
            for (size_t i = 0; i < k.steps.size(); ++i) {
                FakeEntry& fake = fakes[i];
                switch (k.steps[i]) {
                    case Step::Real:
                        ASSERT_EQ(S_OK, c->Add(Item(source.get(), ++real).get()));
                        // This continues the for loop, not the switch, and so skips the Add of a
                        // fake below.
                        continue;
                    case Step::Fails:
                        fake.saveResult = E_ACCESSDENIED;
                        break;
                    case Step::SaysFalse:
                        fake.saveResult = S_FALSE;
                        break;
                    case Step::NoStorage:
                        fake.answersStorage = false;
                        break;
                }
                ASSERT_EQ(S_OK, c->Add(fake.Passed()));
            }
            EXPECT_EQ(k.result, IniSave(c.get(), file, "^", -1));
        }
        EXPECT_EQ(k.count, Raw(file, "RunStrings", "Count"));
        std::vector<LONG> indexes;
        for (const FakeEntry& fake : fakes) {
            for (const auto& call : fake.saves) {
                indexes.push_back(call.index);
                // An entry receives the collection's section name as its prefix, from which it
                // forms names such as RunStrings.RunString:1.
                EXPECT_EQ("RunStrings", call.prefix);
            }
            // The collection is gone by now, so a count other than 0 would mean a reference lost
            // on one of the failing paths.
            EXPECT_EQ(0, fake.refs());
        }
        EXPECT_EQ(k.fakeIndexes, indexes);
        for (size_t i = 0; i < k.sectionNames.size(); ++i)
            EXPECT_EQ(k.sectionNames[i], Raw(file, "RunStrings.RunString:" + std::to_string(i), "Name"));
        // The section after the last expected one must be absent, which shows that the failing
        // entries left neither a gap nor a stray section.
        EXPECT_EQ("<missing>", Raw(file, "RunStrings.RunString:" + std::to_string(k.sectionNames.size()), "Name"));
    }
}

// ---- Loading ----

TEST_F(CollectionPersistenceTest, AMissingFileOrSectionEmptiesTheCollectionAndKeepsItsName) {
    // The Count in a foreign section must not be taken for the collection's own.
    const std::string other = folder_.Write("other.ini", "[Elsewhere]\r\nCount=1\r\n");
    for (const std::string& file : {folder_.Path("missing.ini"), other}) {
        auto c = ScannerTools("Kept");
        ASSERT_EQ(2, Count(c.get()));
        EXPECT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
        EXPECT_EQ(0, Count(c.get()));
        EXPECT_EQ("Kept", Name(c.get()));
    }
    // Loading from a missing file must not create it.
    EXPECT_FALSE(FileExists(folder_.Path("missing.ini")));
}

TEST_F(CollectionPersistenceTest, CountDecidesHowManyEntriesLoad) {
    const std::string twoSections =
        "[RunStrings.RunString:0]\r\nName=zero\r\nID=5\r\n[RunStrings.RunString:1]\r\nName=one\r\n";
    EntryValues zero;
    zero.name = "zero";
    zero.id = 5;
    EntryValues one;
    one.name = "one";
    // A Count that is missing, negative or not a number loads as 0. A semicolon starts a remark,
    // so " 2 ; two" reads as 2. A Count beyond the number of sections is honoured: 3 gives the two
    // stored entries and an empty one.
    const struct {
        const char* count;  // nullptr: no key
        HRESULT result;
        std::vector<EntryValues> entries;
    } cases[] = {
        {"2", S_OK, {zero, one}},
        {"3", S_OK, {zero, one, EntryValues{}}},  // a position without a section loads empty
        {"1", S_OK, {zero}},
        {"0", S_OK, {}},
        {"-1", S_OK, {}},
        {"abc", S_OK, {}},
        {nullptr, S_OK, {}},
        {" 2 ; two", S_OK, {zero, one}},
        // More entries than any file of this size describes: refused at once.
        {"2147483647", HRESULT_FROM_WIN32(13), {}},
        {"1048577", HRESULT_FROM_WIN32(13), {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.count ? k.count : "<no Count>");
        std::string ini = "[RunStrings]\r\n";
        if (k.count) ini += std::string("Count=") + k.count + "\r\n";
        // Starting with two entries makes an empty result meaningful: the old entries are dropped
        // even when the load is refused.
        auto c = ScannerTools();
        const std::string file = folder_.Write("count.ini", ini + twoSections);
        EXPECT_EQ(k.result, IniLoad(c.get(), file, "^", -1));
        EXPECT_EQ(k.entries, Entries(c.get()));
    }
}

TEST_F(CollectionPersistenceTest, SameAsRedirectsNameCountAndEntriesOnce) {
    // The load goes from RunStrings to Second and stops there. Without redirection the name would
    // be "first" and Count 5; following the second SameAs too would give "third" and 2. The entry
    // must come from beneath Second, although RunStrings has a section :0 of its own.
    const std::string file = folder_.Write(
        "same.ini",
        "[RunStrings]\r\nSameAs=Second\r\nName=first\r\nCount=5\r\n"
        "[Second]\r\nSameAs=Third\r\nName=second\r\nCount=1\r\n"
        "[Second.RunString:0]\r\nName=from second\r\n"
        "[Third]\r\nName=third\r\nCount=2\r\n"
        "[RunStrings.RunString:0]\r\nName=from first\r\n");
    auto c = NewCollection();
    ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
    EXPECT_EQ("second", Name(c.get()));
    ASSERT_EQ(1, Count(c.get()));
    EXPECT_EQ("from second", ReadEntry(Item(c.get(), 1).get()).name);
}

TEST_F(CollectionPersistenceTest, EveryLoadMakesNewEntries) {
    const std::string file = folder_.Write("twice.ini", Fixture("scanner_source.ini"));
    for (const CLSID* clsid : {&CLSID_BraktRunStrings, &CLSID_BraktRunStringsCOB}) {
        auto c = NewCollection(*clsid);
        ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
        // Holding the old entry keeps its memory in use, so a new entry cannot happen to get the
        // same address and spoil the comparison below.
        auto first = Item(c.get(), 1);
        ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
        // Two and not four: a second load replaces the entries and does not append to them.
        EXPECT_EQ(2, Count(c.get()));
        EXPECT_NE(first.get(), Item(c.get(), 1).get());
        EXPECT_EQ(ScannerEntries(), Entries(c.get()));
    }
}

// ---- Limits of the stored form that no longer apply ----

TEST_F(CollectionPersistenceTest, LongNamesAndSectionsLoadBackFromWhereTheyWereSaved) {
    const std::string longName(60, 'n');
    // With this prefix the collection's section name has 213 characters, and those of its entries
    // have 225.
    const std::string longPrefix(200, 'p');
    const std::string file = folder_.Path("long.ini");
    {
        auto c = ScannerTools(longName.c_str());
        ASSERT_EQ(S_OK, IniSave(c.get(), file, longPrefix.c_str(), 7));
    }
    auto c = NewCollection();
    ASSERT_EQ(S_OK, IniLoad(c.get(), file, longPrefix.c_str(), 7));
    EXPECT_EQ(longName, Name(c.get()));
    EXPECT_EQ(ScannerEntries(), Entries(c.get()));

    // A redirection to a long name is followed whole, and the entries come
    // from beneath it.
    const std::string redirected = folder_.Write("redirect.ini", "[RunStrings]\r\nSameAs=" + longPrefix + ".RunStrings:7\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA((longPrefix + ".RunStrings:7").c_str(), "Count", "1", redirected.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA((longPrefix + ".RunStrings:7.RunString:0").c_str(), "Name", "deep",
                                           redirected.c_str()));
    ASSERT_EQ(S_OK, IniLoad(c.get(), redirected, "^", -1));
    ASSERT_EQ(1, Count(c.get()));
    EXPECT_EQ("deep", ReadEntry(Item(c.get(), 1).get()).name);
}

TEST_F(CollectionPersistenceTest, LongFileNamesSaveWholeOrFailWithoutWriting) {
    // Two folder names of 120 characters, the separators and the file name make 256 characters on
    // top of the test's folder, which takes the path to MAX_PATH (260) or beyond once that
    // folder's path has four.
    const std::filesystem::path top = std::filesystem::path(folder_.Path()) / std::string(120, 'd');
    const std::filesystem::path folder = top / std::string(120, 'e');
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The rename runs when the test body ends, after the collections are released and before the
    // fixture removes folder_.
    LongFolderRemover remover(top);
    const std::string file = (folder / "catalogue.ini").string();
    HRESULT hr;
    {
        auto c = ScannerTools();
        hr = IniSave(c.get(), file, "^", -1);
    }
    // Both outcomes are accepted, a file that loads back whole or a refusal that leaves nothing
    // behind.
    if (SUCCEEDED(hr)) {
        auto c = NewCollection();
        ASSERT_EQ(S_OK, IniLoad(c.get(), file, "^", -1));
        EXPECT_EQ(ScannerEntries(), Entries(c.get()));
    } else {
        // The profile functions of Windows take no name this long.
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), hr);
        EXPECT_FALSE(FileExists(file));
        // A path cut to fit a MAX_PATH buffer keeps 259 characters, so this looks for a file saved
        // under a shortened name.
        EXPECT_FALSE(FileExists(file.substr(0, 259)));
    }
}

TEST_F(CollectionPersistenceTest, ASaveThatCannotWriteFails) {
    for (const auto& target : UnwritableTargets(folder_)) {
        SCOPED_TRACE(target.what);
        // An empty collection writes just its name and count, while a filled one also saves
        // entries, so both ways to fail are covered.
        for (bool withEntries : {false, true}) {
            auto c = withEntries ? ScannerTools() : NewCollection();
            const HRESULT hr = IniSave(c.get(), target.file, "^", -1);
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(hr)) << std::hex << hr;
            EXPECT_FALSE(FileExists(target.file));
        }
    }
}

TEST_F(CollectionPersistenceTest, ASaveBeyondTheFileSizeLimitFailsAndKeepsTheOldFile) {
    if (!FileSizeLimitAvailable()) GTEST_SKIP() << "no file-size limit on this system";
    const std::string file = folder_.Write("limited.ini", Fixture("scanner_tools_saved.ini"));
    const std::string before = ReadFile(file);
    auto source = Loaded("[RunStrings]\r\nCount=1\r\n[RunStrings.RunString:0]\r\nExe=" + std::string(20000, 'x') + "\r\n");
    auto c = NewCollection();
    // The one entry is added four times and saved into four sections. Together they need over
    // 80000 bytes, far more than the limit of 32768, though the text of a single one would fit.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(S_OK, c->Add(Item(source.get(), 1).get()));
    HRESULT hr;
    {
        // The limit object is gone before the checks run, and hr is declared outside the scope to
        // outlast it.
        FileSizeLimit limit(32 * 1024);
        hr = IniSave(c.get(), file, "Device", -1);
    }
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(before, ReadFile(file)) << "the file is replaced whole or not at all";
}

}  // namespace
}  // namespace catalogue_test
