// Several keys written at once give the same file as one write per key.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile_engine.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

struct WriteKeysCase {
    const char* name;
    std::string before;  // empty: no file
    const char* section;
    std::vector<const char*> keys;
    std::vector<const char*> values;
};

void PrintTo(const WriteKeysCase& c, std::ostream* os) { *os << c.name; }

class WriteKeysTest : public ::testing::TestWithParam<WriteKeysCase> {};

TEST_P(WriteKeysTest, GivesTheFileOfOneWriteAtATime) {
    const WriteKeysCase& c = GetParam();
    for (const bool scoped : {false, true}) {
        TestFolder folder;
        const std::string one = c.before.empty() ? folder.Path("one.ini") : folder.Write("one.ini", c.before);
        const std::string many = c.before.empty() ? folder.Path("many.ini") : folder.Write("many.ini", c.before);
        if (scoped) profile::ScopeEnter();
        // Twice, so that the second round finds the section of the first.
        for (int round = 0; round < 2; ++round) {
            for (size_t i = 0; i < c.keys.size(); ++i) ASSERT_TRUE(Write(c.section, c.keys[i], c.values[i], one));
            uint32_t error = 0;
            ASSERT_TRUE(profile::WriteKeys(c.section, c.keys.data(), c.values.data(), c.keys.size(), many.c_str(),
                                           &error))
                << error;
            if (scoped) {
                EXPECT_EQ(Value(c.section, c.keys[0], many), Value(c.section, c.keys[0], one));
            }
        }
        if (scoped) {
            EXPECT_EQ(profile::ScopeLeave(), 0u);
        }
        EXPECT_EQ(ReadBytes(many), ReadBytes(one)) << c.name << (scoped ? " in a scope" : "");
    }
}

const WriteKeysCase kCases[] = {
    {"new file", "", "e:0", {"ID", "Name", "Exe"}, {"1", "first", "a.exe"}},
    {"new section", "[top]\r\nk=v\r\n", " RunStrings.RunString:0 ", {" ID", "Name ", "Exe"}, {"1", "  first", "a.exe"}},
    {"last line without end", "[top]\nk=v", "e", {"a", "b"}, {"1", "2"}},
    {"section there", "[e]\r\na=old\r\n;c\r\n", "E", {"a", "b"}, {"1", "2"}},
    {"names repeat", "", "e", {"a", "A", "b"}, {"1", "2", "3"}},
    {"line break in a value", "", "e", {"a", "b"}, {"1\r\n[x]", "2"}},
    {"line break in a key", "[t]\r\n", "e", {"a", "b\rc"}, {"1", "2"}},
    {"line break in the section", "", "e\nf", {"a", "b"}, {"1", "2"}},
    {"line breaks among leading blanks", "", " \r\ne", {"\n a", "b"}, {"1", "\r\n 2"}},
    {"key reads as a comment", "", "e", {";a", "b"}, {"1", "2"}},
    {"key reads as a header", "", "e", {"[a]", "b"}, {"1", "2"}},
    {"equals in a key", "", "e", {"a=b", "c"}, {"1", "2"}},
    {"empty key and value", "", "e", {"", "b"}, {"", ""}},
    {"UTF-16 file", Utf16File(u"[t]\r\nk=v\r\n"), "e", {"a", "b"}, {"\xe9", "2"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteKeysTest, ::testing::ValuesIn(kCases));

// A scope's several-key writes land on the file as it is when the scope
// commits: when it changed meanwhile, the result is that of one write at a
// time onto the changed file.
struct ReplayCase {
    const char* name;
    std::string meanwhile;  // the file's content when the scope commits
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class WriteKeysReplayTest : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(WriteKeysReplayTest, GoOntoTheFileAsItIsAtTheCommit) {
    const ReplayCase& c = GetParam();
    const char* const keys[] = {"ID", "Name", "Exe"};
    const char* const first[] = {"1", "first", "a.exe"};
    const char* const second[] = {"2", "second", "b.exe"};
    TestFolder folder;
    const std::string one = folder.Write("one.ini", c.meanwhile);
    for (const char* section : {"e", "f"})
        for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(Write(section, keys[i], (*section == 'e' ? first : second)[i], one));
    ASSERT_TRUE(Write("top", "k", "changed", one));

    const std::string many = folder.Write("many.ini", "[top]\r\nk=v\r\n");
    profile::ScopeEnter();
    uint32_t error = 0;
    EXPECT_TRUE(profile::WriteKeys("e", keys, first, 3, many.c_str(), &error)) << error;
    EXPECT_TRUE(profile::WriteKeys("f", keys, second, 3, many.c_str(), &error)) << error;
    EXPECT_TRUE(Write("top", "k", "changed", many));
    EXPECT_EQ(Value("e", "Name", many), "first");
    folder.Write("many.ini", c.meanwhile);
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(many), ReadBytes(one)) << c.name;
}

const ReplayCase kReplayCases[] = {
    {"other sections added", "[top]\r\nk=v\r\n[other]\r\na=1\r\n"},
    {"a section of the scope's made", "[top]\r\nk=v\r\n[E]\r\nname=old\r\n;c\r\n\r\n[x]\r\n"},
    {"the other section made", "[f]\r\nExe=z\r\n"},
    {"last line without end", "[top]\nk=v"},
    {"emptied", ""},
    {"UTF-16 now", Utf16File(u"[top]\r\nk=v\r\n")},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteKeysReplayTest, ::testing::ValuesIn(kReplayCases));

}  // namespace
}  // namespace profile_test
