// Reads: what GetPrivateProfileStringA and GetPrivateProfileIntA give on
// Windows for each shape of file, as tables of (file, question, answer).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_api.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

struct LookupCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
};

// Pretty names in failure messages.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class LookupTest : public ::testing::TestWithParam<LookupCase> {
protected:
    TestFolder folder_;
};

TEST_P(LookupTest, GivesTheValueWindowsGives) {
    const LookupCase& c = GetParam();
    const std::string path = folder_.Write("t.ini", c.file);
    const Answer a = Get(c.section, c.key, c.def, 4096, path);
    EXPECT_EQ(a.bytes, c.expected + '\0');
    EXPECT_EQ(a.returned, c.expected.size());
}

const std::string kLong(100000, 'x');
const std::string kLongName(5000, 'n');

INSTANTIATE_TEST_SUITE_P(
    Values, LookupTest,
    ::testing::Values(
        LookupCase{"plain", "[s]\r\nk=v\r\n", "s", "k", "d", "v"},
        LookupCase{"names ignore ASCII case", "[SeC]\r\nKeY=v\r\n", "sec", "kEy", "d", "v"},
        LookupCase{"case folding is ASCII only", "[s]\r\nGr\xD6\xDF" "e=1\r\n", "s", "gr\xF6\xDF" "e", "d", "d"},
        LookupCase{"double quotes removed", "[s]\r\nk=\"v  w\"\r\n", "s", "k", "d", "v  w"},
        LookupCase{"single quotes removed", "[s]\r\nk='v'\r\n", "s", "k", "d", "v"},
        LookupCase{"one pair of quotes only", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "d", "\"x\""},
        LookupCase{"mismatched quotes stay", "[s]\r\nk=\"mixed'\r\n", "s", "k", "d", "\"mixed'"},
        LookupCase{"an opening quote alone stays", "[s]\r\nk=\"open\r\n", "s", "k", "d", "\"open"},
        LookupCase{"inner quote stays", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "d", "a\"b"},
        LookupCase{"empty quotes give empty", "[s]\r\nk=\"\"\r\n", "s", "k", "d", ""},
        LookupCase{"a quote alone stays", "[s]\r\nk=\"\r\n", "s", "k", "d", "\""},
        LookupCase{"blanks inside quotes stay", "[s]\r\nk=\" a \"\r\n", "s", "k", "d", " a "},
        LookupCase{"quotes only around the whole value", "[s]\r\nParams=x \"a;b\"\r\n", "s", "Params", "d", "x \"a;b\""},
        LookupCase{"blanks around name and value dropped", "[s]\r\n \t k \t = \t v  v \t\r\n", "s", "k", "d", "v  v"},
        LookupCase{"DOS end-of-file mark and form feed are blanks", "[s]\r\nk=\x1A\x0Cv\x0B\x1A\r\n", "s", "k", "d", "v"},
        LookupCase{"no-break space is no blank", "[s]\r\nk=\xA0v\xA0\r\n", "s", "k", "d", "\xA0v\xA0"},
        LookupCase{"blank value is empty, not the default", "[s]\r\nk=   \r\n", "s", "k", "d", ""},
        LookupCase{"empty value is empty, not the default", "[s]\r\nk=\r\n", "s", "k", "d", ""},
        LookupCase{"comment line is not found", "[s]\r\n;k=v\r\n", "s", ";k", "d", "d"},
        LookupCase{"indented comment line is not found", "[s]\r\n  ;k=v\r\n", "s", ";k", "d", "d"},
        LookupCase{"semicolon later on a line is data", "[s]\r\npepsi=diet   ;gag\r\n", "s", "pepsi", "d", "diet   ;gag"},
        LookupCase{"quoted remark is data", "[s]\r\nParams=\"a;b\"\r\n", "s", "Params", "d", "a;b"},
        LookupCase{"hash starts no comment", "[s]\r\n#k=v\r\n", "s", "#k", "d", "v"},
        LookupCase{"first equals sign splits", "[s]\r\nk=a=b\r\n", "s", "k", "d", "a=b"},
        LookupCase{"first of duplicate keys wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "d", "1"},
        LookupCase{"first of duplicate sections is searched", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "d", "1"},
        LookupCase{"later duplicate sections are not searched", "[s]\r\nk=1\r\n[S]\r\nj=2\r\n", "s", "j", "d", "d"},
        LookupCase{"section name runs to the last bracket", "[a]b]\r\nk=1\r\n", "a]b", "k", "d", "1"},
        LookupCase{"text after the bracket is ignored", "[a] junk\r\nk=1\r\n", "a", "k", "d", "1"},
        LookupCase{"blanks inside brackets dropped", "[  a b  ]\r\nk=1\r\n", "a b", "k", "d", "1"},
        LookupCase{"indented header", "  [a]\r\nk=1\r\n", "a", "k", "d", "1"},
        LookupCase{"open bracket line stays in its section", "[s]\r\n[x\r\nk=1\r\n", "s", "k", "d", "1"},
        LookupCase{"open bracket line with equals is a key", "[s]\r\n[x=5\r\n", "s", "[x", "d", "5"},
        LookupCase{"open bracket line is no section", "[s]\r\n[x\r\nk=1\r\n", "x", "k", "d", "d"},
        LookupCase{"keys before the first header are in no section", "k=1\r\n[s]\r\n", "", "k", "d", "d"},
        LookupCase{"empty brackets are section \"\"", "[]\r\nk=2\r\n", "", "k", "d", "2"},
        LookupCase{"empty brackets win over keys before the first header", "k=1\r\n[]\r\nk=2\r\n", "", "k", "d", "2"},
        LookupCase{"a line starting with equals is key \"\"", "[s]\r\n=v\r\n", "s", "", "d", "v"},
        LookupCase{"a line without equals has no value", "[s]\r\nflag\r\n", "s", "flag", "d", "d"},
        LookupCase{"a line without equals hides a later key", "[s]\r\nflag\r\nflag=1\r\n", "s", "flag", "d", "d"},
        LookupCase{"CR alone ends a line", "[s]\rk=v\rj=w\r", "s", "j", "d", "w"},
        LookupCase{"LF alone ends a line", "[s]\nk=v\nj=w", "s", "j", "d", "w"},
        LookupCase{"mixed line ends", "[s]\r\r\nk=v\n\r[t]\rj=w\r\n", "t", "j", "d", "w"},
        LookupCase{"last line without line end", "[s]\r\nk=v", "s", "k", "d", "v"},
        LookupCase{"missing section gives the default", "[s]\r\nk=v\r\n", "t", "k", "d", "d"},
        LookupCase{"missing key gives the default", "[s]\r\nk=v\r\n", "s", "j", "d", "d"},
        LookupCase{"null default is empty", "[s]\r\n", "s", "k", nullptr, ""},
        LookupCase{"default loses trailing spaces only", "", "s", "k", "  a  b  ", "  a  b"},
        LookupCase{"default keeps a trailing tab", "", "s", "k", "a\t", "a\t"},
        LookupCase{"default loses outer quotes", "", "s", "k", "\"dd\"  ", "dd"},
        LookupCase{"blanks around the names asked for are ignored", "[s]\r\nk=v\r\n", " s\t", "\tk ", "d", "v"},
        LookupCase{"Windows-1252 bytes come back as they are", "[s\xE9]\r\nk=\xA4\xA6\x80\xFF\x81\r\n", "S\xE9", "K", "d",
                   "\xA4\xA6\x80\xFF\x81"},
        LookupCase{"UTF-8 byte-order mark is glued to the first header", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "d", "d"},
        LookupCase{"UTF-8 byte-order mark spoils only the first line", "\xEF\xBB\xBF[s]\r\nk=v\r\n[t]\r\nk=w\r\n", "t",
                   "k", "d", "w"},
        LookupCase{"UTF-16BE byte-order mark is not honoured", "\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\0v"s, "s", "k", "d", "d"},
        LookupCase{"long value is cut by the buffer only", "[s]\r\nk=" + kLong + "\r\n", "s", "k", "d", kLong.substr(0, 4095)},
        LookupCase{"long names are not cut", "[" + kLongName + "]\r\n" + kLongName + "=v\r\n", kLongName.c_str(),
                   kLongName.c_str(), "d", "v"}));

TEST(LongValues, AreReadWhole) {
    TestFolder folder;
    const std::string path = folder.Write("t.ini", "[s]\r\nk=" + kLong + "\r\n");
    EXPECT_EQ(Value("s", "k", path), kLong);
}

TEST(MissingFiles, GiveTheDefault) {
    TestFolder folder;
    const std::string path = folder.Path("missing.ini");
    EXPECT_EQ(Get("s", "k", "dflt", 64, path).bytes, "dflt\0"s);
    EXPECT_EQ(Get(nullptr, nullptr, "dflt", 64, path).bytes, "\0"s) << "section list of a missing file";
    EXPECT_EQ(Get("s", nullptr, "dflt", 64, path).bytes, "dflt\0"s);
    EXPECT_EQ(Get("s", "k", "dflt", 64, "").bytes, "dflt\0"s) << "empty file name";
    EXPECT_EQ(profile::GetInt("s", "k", 7, path.c_str()), 7u);
    uint32_t error = 0;
    char buf[8];
    profile::GetString("s", "k", "", buf, sizeof buf, path.c_str(), &error);
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists(path)) << "a read creates nothing";
}

TEST(Directories, ReadAsMissingFiles) {
    TestFolder folder;
    EXPECT_EQ(Value("s", "k", folder.Path()), "<def>");
}

struct SizeCase {
    uint32_t size;
    std::string expected;  // bytes written, terminator included
    uint32_t returned;
};

// GoogleTest would otherwise print the struct's bytes, padding included.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << "size " << c.size; }

class TruncationTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TruncationTest, CutsToSizeMinusOne) {
    TestFolder folder;
    const std::string path = folder.Write("t.ini", "[s]\r\nk=abcdef\r\n");
    const SizeCase& c = GetParam();
    const Answer value = Get("s", "k", "d", c.size, path);
    EXPECT_EQ(value.bytes, c.expected);
    EXPECT_EQ(value.returned, c.returned);
    const Answer fallback = Get("s", "missing", "abcdef", c.size, path);
    EXPECT_EQ(fallback.bytes, c.expected) << "the default is cut the same way";
    EXPECT_EQ(fallback.returned, c.returned);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TruncationTest,
                         ::testing::Values(SizeCase{0, "", 0}, SizeCase{1, "\0"s, 0}, SizeCase{3, "ab\0"s, 2},
                                           SizeCase{6, "abcde\0"s, 5}, SizeCase{7, "abcdef\0"s, 6},
                                           SizeCase{8, "abcdef\0"s, 6}));

TEST(Truncation, SizeZeroLeavesTheBufferAlone) {
    TestFolder folder;
    const std::string path = folder.Write("t.ini", "[s]\r\nk=abcdef\r\n");
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(profile::GetString("s", "k", "d", buf, 0, path.c_str()), 0u);
    EXPECT_EQ(std::string(buf, 4), "####");
}

// Lists of section and key names.
struct ListCase {
    const char* what;
    const char* section;  // null: list the sections
    uint32_t size;
    std::string expected;  // the bytes up to the last terminator
    uint32_t returned;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class ListTest : public ::testing::TestWithParam<ListCase> {};

const char kListFile[] =
    "k0=before\r\n"
    "[section1]\r\nk1=1\r\n;c=1\r\nflag\r\n K2 = 2\r\n"
    "[section2]\r\n;only=comment\r\nbare\r\n"
    "[]\r\nk=empty name\r\n=no name\r\n"
    "[Section1]\r\nk3=3\r\n"
    "[noname]\r\n=1\r\nk=2\r\n";

TEST_P(ListTest, ListsNamesAsWindowsDoes) {
    TestFolder folder;
    const std::string path = folder.Write("t.ini", kListFile);
    const ListCase& c = GetParam();
    std::vector<char> buf(c.size + 4, '#');
    const uint32_t returned = profile::GetString(c.section, nullptr, "dflt  ", buf.data(), c.size, path.c_str());
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(std::string(buf.data(), c.expected.size()), c.expected);
    EXPECT_EQ(buf[c.size], '#') << "nothing written past the buffer";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListTest,
    ::testing::Values(
        ListCase{"sections in file order, duplicates too, no empty name", nullptr, 100,
                 "section1\0section2\0Section1\0noname\0\0"s, 34},
        ListCase{"fits with a byte to spare", nullptr, 36, "section1\0section2\0Section1\0noname\0\0"s, 34},
        ListCase{"filling the buffer exactly counts as cut", nullptr, 35, "section1\0section2\0Section1\0noname\0\0"s, 33},
        ListCase{"one byte short: cut, two NULs, size - 2", nullptr, 34, "section1\0section2\0Section1\0nonam\0\0"s, 32},
        ListCase{"cut in the middle of a name", nullptr, 12, "section1\0s\0\0"s, 10},
        ListCase{"cut at a name's end", nullptr, 10, "section1\0\0"s, 8},
        ListCase{"size 2", nullptr, 2, "\0\0"s, 0},
        ListCase{"size 1", nullptr, 1, "\0"s, 0},
        ListCase{"keys of the first section of the name, without comments and bare lines", "SECTION1", 100,
                 "k1\0K2\0\0"s, 6},
        ListCase{"keys cut", "section1", 5, "k1\0\0\0"s, 3},
        ListCase{"section without keys gives the default, trailing spaces kept", "section2", 100, "dflt  \0"s, 6},
        ListCase{"missing section gives the default", "nowhere", 100, "dflt  \0"s, 6},
        ListCase{"keys of [], the empty key name too", "", 100, "k\0\0\0"s, 3},
        ListCase{"a first key without a name gives the default", "noname", 100, "dflt  \0"s, 6},
        ListCase{"the section name is taken as it stands", " section1", 100, "dflt  \0"s, 6}));

TEST(Lists, OfAFileWithoutSectionsAreEmpty) {
    TestFolder folder;
    const std::string path = folder.Write("t.ini", "k=1\r\n");
    EXPECT_EQ(Get(nullptr, nullptr, "d", 16, path).bytes, "\0"s);
    EXPECT_EQ(Get(nullptr, nullptr, "d", 16, path).returned, 0u);
}

struct IntCase {
    const char* line;  // the key's line in section [s]; key "k" is asked for
    int32_t def;
    uint32_t expected;
};

class IntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntTest, ReadsAsWindowsDoes) {
    TestFolder folder;
    const IntCase& c = GetParam();
    const std::string path = folder.Write("t.ini", "[s]\r\n"s + c.line + "\r\n");
    EXPECT_EQ(profile::GetInt("s", "k", c.def, path.c_str()), c.expected) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, IntTest,
    ::testing::Values(IntCase{"k=5", 9, 5}, IntCase{"k=-1", 9, 4294967295u}, IntCase{"k=4294967296", 9, 0},
                      IntCase{"k=4294967297", 9, 1}, IntCase{"k=-4294967297", 9, 4294967295u},
                      IntCase{"k=123456789012345678901234567890123", 9, 2789360843u},
                      IntCase{"k=-123456789012345678901234567890123", 9, 1505606453u},
                      IntCase{"k=102abc", 9, 102}, IntCase{"k=abc", 9, 0}, IntCase{"k=+7", 9, 7},
                      IntCase{"k=007", 9, 7}, IntCase{"k=0x1f", 9, 0}, IntCase{"k= -3 ", 9, 4294967293u},
                      IntCase{"k=- 3", 9, 0}, IntCase{"k=-", 9, 0}, IntCase{"k=\"42\"", 9, 42},
                      IntCase{"k=", 9, 9}, IntCase{"k=   ", 9, 9}, IntCase{"k=\"\"", 9, 9},
                      IntCase{"k", 9, 9}, IntCase{"j=1", -2, 4294967294u}, IntCase{";k=1", 9, 9}));

TEST(Ints, OfAMissingFileAreTheDefault) {
    TestFolder folder;
    EXPECT_EQ(profile::GetInt("s", "k", -5, folder.Path("none.ini").c_str()), static_cast<uint32_t>(-5));
}

TEST(Ints, WithANullKeyReadTheFirstKeyName) {
    TestFolder folder;
    const std::string path = folder.Write("t.ini", "[n]\r\n12x=1\r\n[e]\r\n");
    EXPECT_EQ(profile::GetInt("n", nullptr, 5, path.c_str()), 12u);
    EXPECT_EQ(profile::GetInt("e", nullptr, 5, path.c_str()), 5u) << "no keys: the default";
}

TEST(Utf16, IsReadAsUnicodeAndAnsweredInWindows1252) {
    TestFolder folder;
    const std::string path = folder.Write(
        "u.ini", Utf16File(u"[S\u00c4]\r\nk=caf\u00e9 \u20ac\r\nzh=\u0416\U0001F600\r\n;c=1\r\n j = \"q\" \r\n"));
    EXPECT_EQ(Value("s\xC4", "K", path), "caf\xE9 \x80");
    EXPECT_EQ(Value("s\xE4", "k", path), "<def>") << "folding is ASCII only";
    EXPECT_EQ(Value("s\xC4", "zh", path), "???") << "what Windows-1252 lacks, one '?' per UTF-16 unit";
    EXPECT_EQ(Value("s\xC4", ";c", path), "<def>");
    EXPECT_EQ(Value("s\xC4", "j", path), "q");
    EXPECT_EQ(Get(nullptr, nullptr, "", 64, path).bytes, "S\xC4\0\0"s);
    EXPECT_EQ(Get("s\xC4", nullptr, "", 64, path).bytes, "k\0zh\0j\0\0"s);
}

TEST(Utf16, LineEndsAndOddLengthsAreHandled) {
    TestFolder folder;
    std::string bytes = Utf16File(u"[s]\rk=1\nj=2");
    bytes.push_back('\x41');  // an odd last byte
    const std::string path = folder.Write("u.ini", bytes);
    EXPECT_EQ(Value("s", "k", path), "1");
    EXPECT_EQ(Value("s", "j", path), "2");
}

}  // namespace
}  // namespace profile_test
