#include "runstrings/string_list_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_names.h"
#include "platform/profile_scope.h"
#include "platform/windows_api.h"
#include "tests/support/temp_folder.h"

namespace comobjs {
namespace {

using comobjs_test::TempFolder;

// Clearing on both sides keeps a list remembered by an earlier test from answering here, and
// leaves none behind that describes files of a deleted folder.
class StringList : public ::testing::Test {
protected:
    void SetUp() override { cache().Clear(); }
    void TearDown() override { cache().Clear(); }

    static StringListCache& cache() { return StringListCache::Instance(); }

    // Also holds Lookup to its contract on each call: S_OK goes with a non-empty text and S_FALSE
    // with an empty one. Callers can therefore take "" to mean that there is no such text.
    std::string Text(LONG n, const std::string& ini) {
        std::string text;
        HRESULT hr = cache().Lookup(n, ini.c_str(), text);
        EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        EXPECT_EQ(hr == S_OK, !text.empty());
        return text;
    }
    // Counts up from 1 and stops at the first empty text, so whatever lies behind a gap is not
    // reported. The loop ends only because a list has a first number without a text.
    std::vector<std::string> All(const std::string& ini) {
        std::vector<std::string> texts;
        for (LONG n = 1;; ++n) {
            std::string text = Text(n, ini);
            if (text.empty()) return texts;
            texts.push_back(text);
        }
    }

    TempFolder folder_;
};

// The choice is made for each number: 1 and 3 come from the first section, which hides "shadowed",
// while 2 and 4 are filled in from the second. Number 5 is in neither, so 6 is not reached.
TEST_F(StringList, TextsComeFromTheStringsSectionThenTheIniSectionKeyByKey) {
    std::string ini = folder_.Write("own.ini",
                                    "[(%s)::Strings]\r\n1=one\r\n3=three\r\n"
                                    "[:Strings]\r\n1=shadowed\r\n2=two\r\n4=four\r\n6=six\r\n");
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three", "four"}), All(ini));
}

TEST_F(StringList, AMissingOrEmptyTextEndsTheList) {
    std::string ini = folder_.Write("gap.ini", "[(%s)::Strings]\r\n1=one\r\n2=two\r\n3=\r\n4=four\r\n");
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), All(ini));
    // All stops at number 3 by its own loop, so only a direct request shows that the cache, too,
    // drops texts behind the gap.
    EXPECT_EQ("", Text(4, ini));
}

// The percent sign and letter are part of the section's name and nothing is put in their place.
// The near misses, with no colon or with two, are not read either.
TEST_F(StringList, SectionNamesAreTakenLiterally) {
    std::string ini = folder_.Write("literal.ini",
                                    "[(own.ini)::Strings]\r\n1=substituted\r\n[Strings]\r\n1=no colon\r\n"
                                    "[::Strings]\r\n1=two colons\r\n");
    EXPECT_EQ("", Text(1, ini));
}

// A missing file and a file without either section look alike to the caller: an empty text with
// S_FALSE, which Text accepts, and no error code.
TEST_F(StringList, NoFileAndNoListGiveNothing) {
    EXPECT_EQ("", Text(1, folder_.Path("missing.ini")));
    std::string ini = folder_.Write("empty.ini", "[Other]\r\n1=x\r\n");
    EXPECT_EQ("", Text(1, ini));
}

TEST_F(StringList, FileNameNamesTheStringsFile) {
    // The strings file supplies only its "(%s)::Strings" section. Its ":Strings" section is passed
    // over, so number 2 comes from the INI file's own section.
    folder_.Write("texts.ini", "[(%s)::Strings]\r\n1=from strings file\r\n[:Strings]\r\n2=ignored\r\n");
    // Every spelling of the INI path and of the relative prefix finds texts.ini beside it.
    const std::string prefixes[] = {".\\", "./"};
    const std::string iniNames[] = {folder_.Path("rel.ini"), folder_.GenericPath("rel.ini")};
    for (const auto& prefix : prefixes) {
        folder_.Write("rel.ini", "[:Strings]\r\nFileName=" + prefix + "texts.ini\r\n2=from ini\r\n");
        for (const auto& ini : iniNames) {
            // Without this, a list remembered from the previous spelling could answer for the next
            // one.
            cache().Clear();
            EXPECT_EQ((std::vector<std::string>{"from strings file", "from ini"}), All(ini)) << prefix << ini;
        }
    }
}

TEST_F(StringList, FileNameMayBeAFullPath) {
    // A second folder makes sure the file can't be found beside the INI file, so only the full
    // path leads to it.
    TempFolder elsewhere;
    std::string strings = elsewhere.Write("shared.ini", "[(%s)::Strings]\r\n1=shared\r\n");
    std::string ini = folder_.Write("abs.ini", "[:Strings]\r\nFileName=" + strings + "\r\n");
    EXPECT_EQ("shared", Text(1, ini));
}

TEST_F(StringList, AMissingStringsFileFallsBackToTheIniSection) {
    // The ":Strings" section holds both the FileName entry and texts of its own; the texts still
    // count when the named file doesn't exist.
    std::string ini = folder_.Write("dangling.ini", "[:Strings]\r\nFileName=.\\nowhere.ini\r\n1=local\r\n");
    EXPECT_EQ((std::vector<std::string>{"local"}), All(ini));
}

TEST_F(StringList, LongTextsStayWhole) {
    // 602 characters, with a different letter at each end so that a cut on either side shows.
    const std::string longText = "L" + std::string(600, 'x') + "E";
    std::string ini = folder_.Write("long.ini", "[(%s)::Strings]\r\n1=" + longText + "\r\n");
    EXPECT_EQ(longText, Text(1, ini));
}

TEST_F(StringList, LongStringsFileNamesStayWhole) {
    // A strings file whose full name is well beyond 259 characters.
    std::string relative;
    // Six folder names of 50 letters and a slash each make 306 characters before the file name is
    // added.
    for (int i = 0; i < 6; ++i) relative += std::string(50, static_cast<char>('a' + i)) + "/";
    // The overload with an error code doesn't throw, so a system that refuses such paths leads to
    // the skip below instead of a failure.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / relative, error);
    std::string strings = folder_.Path() + "/" + relative + "texts.ini";
    {
        // The inner block closes the stream, so its content is written out before the probe reads
        // the file.
        std::ofstream out(std::filesystem::path(folder_.Path()) / relative / "texts.ini", std::ios::binary);
        out << "[(%s)::Strings]\r\n1=deep\r\n";
    }
    // Reads the entry directly first. A count of 0 means that the system can't reach the file,
    // which says nothing about the cache.
    char probe[16] = "";
    if (error || GetPrivateProfileStringA("(%s)::Strings", "1", "", probe, sizeof probe, strings.c_str()) == 0) {
        GTEST_SKIP() << "the profile functions here do not reach files with names this long";
    }
    std::string ini = folder_.Write("deep.ini", "[:Strings]\r\nFileName=./" + relative + "texts.ini\r\n");
    ASSERT_GT(StringsFileFor(ini, "./" + relative + "texts.ini").size(), 300u);
    EXPECT_EQ("deep", Text(1, ini));
}

TEST_F(StringList, OneRebuildPerChangeOfFileName) {
    std::string a = folder_.Write("a.ini", "[(%s)::Strings]\r\n1=text of a\r\n");
    std::string b = folder_.Write("b.ini", "[(%s)::Strings]\r\n1=text of b\r\n");
    std::string none = folder_.Write("none.ini", "[Other]\r\nk=v\r\n");
    // Only the letters after the last separator change, giving "A.INI" in the same folder; the
    // loop runs backwards and stops at that separator.
    std::string upper = a;
    for (auto it = upper.rbegin(); it != upper.rend() && *it != '/' && *it != '\\'; ++it) {
        *it = static_cast<char>(std::toupper(static_cast<unsigned char>(*it)));
    }
    ASSERT_NE(a, upper);

    // One list is remembered at a time, so returning to an earlier file costs a rebuild. For {a,
    // b, b, a, a} the first, second and fourth lookups build and the other two reuse, which makes
    // 3.
    const struct {
        std::vector<std::string> files;
        unsigned long rebuilds;
    } cases[] = {
        {{a, a}, 1},
        {{a, b, a}, 3},
        // The name in other letter case is the same file only where names ignore case.
        {{a, upper, a}, platform::kFileNamesIgnoreCase ? 1ul : 3ul},
        {{none, none, none}, 1},  // an empty list is remembered too
        {{a, b, b, a, a}, 3},
    };
    for (const auto& c : cases) {
        cache().Clear();
        unsigned long before = cache().RebuildCount();
        for (const auto& file : c.files) {
            std::string text;
            cache().Lookup(1, file.c_str(), text);
            // Where letter case matters, the upper-case name is a file that doesn't exist, so its
            // list is empty.
            const bool missing = file == none || (file == upper && !platform::kFileNamesIgnoreCase);
            EXPECT_EQ(file == b ? "text of b" : missing ? "" : "text of a", text);
        }
        EXPECT_EQ(c.rebuilds, cache().RebuildCount() - before) << c.files.size() << " lookups";
    }
}

TEST_F(StringList, RebuildsWhenTheStringsFileChanges) {
    folder_.Write("texts.ini", "[(%s)::Strings]\r\n1=old\r\n");
    std::string ini = folder_.Write("cat.ini", "[:Strings]\r\nFileName=.\\texts.ini\r\n");
    EXPECT_EQ("old", Text(1, ini));
    // The repeated lookup below must leave the count alone. After the rewrite the two lookups
    // together add exactly one, because the second is served by the list the first one rebuilt.
    unsigned long before = cache().RebuildCount();
    EXPECT_EQ("old", Text(1, ini));
    EXPECT_EQ(before, cache().RebuildCount());

    folder_.Write("texts.ini", "[(%s)::Strings]\r\n1=brand new\r\n2=added\r\n");
    EXPECT_EQ("brand new", Text(1, ini));
    EXPECT_EQ("added", Text(2, ini));
    EXPECT_EQ(before + 1, cache().RebuildCount());
}

TEST_F(StringList, RebuildsWhenTheIniFileChanges) {
    folder_.Write("first.ini", "[(%s)::Strings]\r\n1=first list\r\n");
    folder_.Write("second.ini", "[(%s)::Strings]\r\n1=second list\r\n");
    std::string ini = folder_.Write("cat.ini", "[:Strings]\r\nFileName=.\\first.ini\r\n");
    EXPECT_EQ("first list", Text(1, ini));

    // Both strings files stay in place throughout, so a remembered FileName would still find its
    // old text and the check would fail.
    folder_.Write("cat.ini", "[:Strings]\r\nFileName=./second.ini\r\n");
    EXPECT_EQ("second list", Text(1, ini));

    folder_.Write("cat.ini", "[:Strings]\r\n1=own list now\r\n");
    EXPECT_EQ("own list now", Text(1, ini));
}

// An empty list is remembered only as long as the file stays missing; once it exists, the next
// lookup must read it.
TEST_F(StringList, RebuildsWhenAMissingFileAppears) {
    std::string ini = folder_.Path("later.ini");
    EXPECT_EQ("", Text(1, ini));
    folder_.Write("later.ini", "[(%s)::Strings]\r\n1=arrived\r\n");
    EXPECT_EQ("arrived", Text(1, ini));
}

// Inside a scope the files are stamped once, whatever the number of lookups;
// the next scope, and every lookup outside one, checks again and sees edits.
TEST_F(StringList, FilesAreStampedOncePerScope) {
    folder_.Write("texts.ini", "[(%s)::Strings]\r\n1=old\r\n2=two\r\n");
    std::string ini = folder_.Write("cat.ini", "[:Strings]\r\nFileName=.\\texts.ini\r\n");
    EXPECT_EQ("old", Text(1, ini));
    {
        ProfileScope scope;
        const unsigned long before = cache().StampCount();
        for (int i = 0; i < 50; ++i) EXPECT_EQ("two", Text(2, ini));
        EXPECT_EQ(before + 2, cache().StampCount()) << "the INI file and the strings file, once each";
        {
            ProfileScope inner;
            EXPECT_EQ("old", Text(1, ini));
        }
        EXPECT_EQ(before + 2, cache().StampCount()) << "an inner scope is part of the outer one";
    }
    folder_.Write("texts.ini", "[(%s)::Strings]\r\n1=new\r\n");
    {
        ProfileScope scope;
        EXPECT_EQ("new", Text(1, ini));
        EXPECT_EQ("new", Text(1, ini));
    }
    const unsigned long before = cache().StampCount();
    EXPECT_EQ("new", Text(1, ini));
    EXPECT_EQ("new", Text(1, ini));
    EXPECT_EQ(before + 4, cache().StampCount()) << "outside a scope each lookup checks both files";
}

// A scope of another thread is not this thread's: its lookups check again.
TEST_F(StringList, AnotherThreadsScopeChecksOnItsOwn) {
    std::string ini = folder_.Write("own.ini", "[:Strings]\r\n1=one\r\n");
    ProfileScope scope;
    EXPECT_EQ("one", Text(1, ini));
    const unsigned long before = cache().StampCount();
    std::thread([&] {
        ProfileScope theirs;
        EXPECT_EQ("one", Text(1, ini));
        EXPECT_EQ("one", Text(1, ini));
    }).join();
    EXPECT_EQ(before + 1, cache().StampCount());
}

// Threads alternating two catalogues must each see their own texts; the
// sanitizer build shows any unserialised access.
TEST_F(StringList, LookupsFromSeveralThreadsAreSerialised) {
    // The lists differ in length: number 3 gives S_FALSE for the first file and S_OK for the
    // second, so a mix-up shows in the result code too.
    std::string a = folder_.Write("a.ini", "[(%s)::Strings]\r\n1=alpha one\r\n2=alpha two\r\n");
    std::string b = folder_.Write("b.ini", "[:Strings]\r\n1=beta one\r\n2=beta two\r\n3=beta three\r\n");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // In the same round, threads 0 and 2 ask for one file and 1 and 3 for the other.
                // Over six rounds each thread meets all pairings of file and number.
                bool useA = ((i + t) % 2) == 0;
                std::string text;
                LONG n = 1 + (i % 3);
                HRESULT hr = cache().Lookup(n, (useA ? a : b).c_str(), text);
                std::string expected;
                if (useA) expected = n == 1 ? "alpha one" : n == 2 ? "alpha two" : "";
                else expected = n == 1 ? "beta one" : n == 2 ? "beta two" : "beta three";
                // Threads only count mismatches, and the one assertion follows after the join.
                if (text != expected || hr != (expected.empty() ? S_FALSE : S_OK)) ++wrong;
            }
        });
    }
    // The threads use locals of this test by reference, so they must end before the count is read
    // and before those locals go.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
}

}  // namespace
}  // namespace comobjs
