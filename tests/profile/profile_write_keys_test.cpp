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
    {"key reads as a comment", "", "e", {";a", "b"}, {"1", "2"}},
    {"key reads as a header", "", "e", {"[a]", "b"}, {"1", "2"}},
    {"equals in a key", "", "e", {"a=b", "c"}, {"1", "2"}},
    {"empty key and value", "", "e", {"", "b"}, {"", ""}},
    {"UTF-16 file", Utf16File(u"[t]\r\nk=v\r\n"), "e", {"a", "b"}, {"\xe9", "2"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteKeysTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace profile_test
