// Several keys written at once give the same file as one write per key.
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile_engine.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

// Checks several-key writes against single writes by building two files: one.ini gets one key per
// call, many.ini gets WriteKeys, and their bytes must be equal. The first suite starts both from
// the same content, with and without a scope. The other two can replace many.ini while its scope
// is open, so the commit meets text that the scope never read. In that case one.ini starts from
// the replacement, since this is what the collected writes have to land on.
struct WriteKeysCase {
    const char* name;
    std::string before;  // empty: no file
    const char* section;
    // keys[i] goes with values[i]. Only the number of keys is passed to WriteKeys, so both lists
    // need the same length.
    std::vector<const char*> keys;
    std::vector<const char*> values;
};

// GoogleTest finds this through the argument's namespace and prints the case by name. Without it,
// a failure would show the raw bytes of the struct.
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
                // Both files are pending in the same scope here, so this compares what reads see
                // before the commit. It uses the first key, so a case needs at least one.
                EXPECT_EQ(Value(c.section, c.keys[0], many), Value(c.section, c.keys[0], one));
            }
        }
        if (scoped) {
            EXPECT_EQ(profile::ScopeLeave(), 0u);
        }
        EXPECT_EQ(ReadBytes(many), ReadBytes(one)) << c.name << (scoped ? " in a scope" : "");
    }
}

// The rows give no expected bytes, because the single writes to one.ini define them. Odd names,
// such as a key that starts like a comment or a header, only have to come out alike both ways.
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
    // The sections and keys come in the same order as in the WriteKeys calls below, with e taking
    // the first values and f the second. Another order would place the new sections differently
    // and the files would not match.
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
    // The scope has taken its writes against the old text by now. Saving that text at the commit
    // would lose what was added since, such as [other] with a=1 in the first case.
    folder.Write("many.ini", c.meanwhile);
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(many), ReadBytes(one)) << c.name;
}

// In "the other section made", [f] was new to the scope but exists at the commit with Exe=z. Its
// keys must go into that section; adding a whole second [f] would not match the single writes.
const ReplayCase kReplayCases[] = {
    {"other sections added", "[top]\r\nk=v\r\n[other]\r\na=1\r\n"},
    {"a section of the scope's made", "[top]\r\nk=v\r\n[E]\r\nname=old\r\n;c\r\n\r\n[x]\r\n"},
    {"the other section made", "[f]\r\nExe=z\r\n"},
    {"last line without end", "[top]\nk=v"},
    {"emptied", ""},
    {"UTF-16 now", Utf16File(u"[top]\r\nk=v\r\n")},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteKeysReplayTest, ::testing::ValuesIn(kReplayCases));

// Scopes that mix several-key writes with single writes and deletes, some
// of which make the scope's copy parse its text again, give at the commit
// what their writes give one at a time: on the file the scope read and on
// one that changed meanwhile.
struct Step {
    const char* section;
    std::vector<const char*> keys;    // one key with a null value, or no key: a delete
    std::vector<const char*> values;
    bool together;                    // one several-key write
};

struct ScopeCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.name; }

// These two must stay above kScopeCases, whose initializer copies them: objects at namespace scope
// are set up in the order they are defined in the file.
const Step kFirst{"e", {"ID", "Name", "Exe"}, {"1", "first", "a.exe"}, true};
const Step kSecond{"f", {"ID", "Name"}, {"2", "second"}, true};

// In the third row the value holds line breaks, so once the text is parsed again it reads as
// Name=x followed by a section [f] with Exe=q. kSecond then meets an [f] that no step wrote by
// name.
const ScopeCase kScopeCases[] = {
    {"sections only", {kFirst, kSecond, {"g", {"a"}, {"3"}, true}}},
    {"a write between", {kFirst, {"top", {"k"}, {"new"}, false}, kSecond}},
    {"a write that is parsed again between",
     {kFirst, {"e", {"Name"}, {"x\r\n[f]\r\nExe=q"}, false}, kSecond, {"h", {"a", "b"}, {"1", "2"}, true}}},
    {"a section deleted and written again", {kFirst, {"e", {}, {}, false}, kSecond, kFirst}},
    {"a key deleted", {kFirst, kSecond, {"e", {"Name"}, {nullptr}, false}}},
    {"blanks around names", {{" e ", {" ID", "Name  "}, {"  1", "x "}, true}, {"e", {"Name"}, {"y"}, false}}},
    {"brackets and quotes", {{"a]b[", {"k"}, {"\"q\""}, true}, {"c]", {"x", "y"}, {"]", "[z]"}, true}}},
};

class ScopeReplayTest
    : public ::testing::TestWithParam<std::tuple<ScopeCase, const char* /*base*/, const char* /*meanwhile*/>> {};

// A step without keys deletes the whole section, whatever `together` says. Key by key, a null
// value deletes that key, and the first failure ends the step.
bool Apply(const Step& step, const std::string& file, bool together) {
    if (step.keys.empty()) return Write(step.section, nullptr, nullptr, file);
    if (together) {
        uint32_t error = 0;
        return profile::WriteKeys(step.section, step.keys.data(), step.values.data(), step.keys.size(), file.c_str(),
                                  &error);
    }
    for (size_t i = 0; i < step.keys.size(); ++i)
        if (!Write(step.section, step.keys[i], step.values[i], file)) return false;
    return true;
}

TEST_P(ScopeReplayTest, GivesWhatItsWritesGiveOneAtATime) {
    const auto& [c, base, meanwhile] = GetParam();
    // A null meanwhile leaves the file alone, while an empty string replaces it with an empty
    // file, so the test is on the pointer and not on the content.
    const std::string start = meanwhile ? meanwhile : base;
    TestFolder folder;
    const std::string one = folder.Write("one.ini", start);
    // Passes false whatever the step says, so the reference file never depends on WriteKeys.
    for (const Step& step : c.steps) ASSERT_TRUE(Apply(step, one, false));

    const std::string many = folder.Write("many.ini", base);
    profile::ScopeEnter();
    for (const Step& step : c.steps) EXPECT_TRUE(Apply(step, many, step.together));
    if (meanwhile) folder.Write("many.ini", meanwhile);
    EXPECT_EQ(profile::ScopeLeave(), 0u);
    EXPECT_EQ(ReadBytes(many), ReadBytes(one)) << c.name;
}

// Seven cases, three bases and four replacements make 84 tests. The bases differ in their line
// ends: CRLF, LF, and a lone CR with the last line left open.
INSTANTIATE_TEST_SUITE_P(Cases, ScopeReplayTest,
                         ::testing::Combine(::testing::ValuesIn(kScopeCases),
                                            ::testing::Values("[top]\r\nk=v\r\n", "[top]\nk=v\n", "[top]\rk=v"),
                                            ::testing::Values(nullptr, "[top]\r\nk=v\r\n[other]\r\na=1\r\n",
                                                              "[f]\nExe=z\n", "")));

}  // namespace
}  // namespace profile_test
