/*
 * These tests run the INI helpers against real files in a temporary folder and check text, number
 * and byte values, section redirection and indexed section names. Most tests first write a file
 * through the fixture, which remembers its path, then call a helper and compare the result with
 * the literal file content or with a raw read that bypasses indexing. Outputs often start with
 * stale or marker values, so a helper that leaves one unwritten is caught. The long values and
 * names check that the string forms return everything, while the caller-buffer forms cut to the
 * space given.
 */
#include "support/ini_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tests/support/temp_folder.h"

namespace comobjs {
namespace {

using comobjs_test::TempFolder;

// ---- Section names ----

struct IndexedNameCase {
    const char* base;
    LONG index;
    const char* expected;
};

// Index 0 is a real index and still gets its suffix; only negative ones mean no index. The larger
// values step from eight digits to nine and then to the ten of the largest LONG, and an empty base
// still yields ":2".
const IndexedNameCase kIndexedNames[] = {
    {"RunStrings.RunString", 3, "RunStrings.RunString:3"},
    {"X", 0, "X:0"},
    {"X", 99999999, "X:99999999"},
    {"X", 100000000, "X:100000000"},
    {"X", 2147483647, "X:2147483647"},
    {"", 2, ":2"},
};

TEST(MakeIndexedSectionName, AppendsColonAndDecimalIndex) {
    for (const auto& c : kIndexedNames) {
        const char* name = MakeIndexedSectionName(c.base, c.index);
        ASSERT_NE(nullptr, name);
        // This compares addresses, not text: with an index the name is separate storage, never the
        // caller's base.
        EXPECT_NE(c.base, name);
        EXPECT_STREQ(c.expected, name);
        // The base goes along so that the release can tell an allocated name from one that is
        // merely the base pointer handed back.
        FreeIndexedSectionName(name, c.base);
        EXPECT_EQ(c.expected, IndexedSectionName(c.base, c.index));
    }
}

// A negative index allocates nothing, so the address comparison below must hold for -1 and for the
// smallest LONG alike.
TEST(MakeIndexedSectionName, NegativeIndexReturnsTheBaseItself) {
    static const char base[] = "RunStrings";
    for (LONG index : {LONG{-1}, LONG{-2}, LONG{INT32_MIN}}) {
        const char* name = MakeIndexedSectionName(base, index);
        EXPECT_EQ(base, name);
        FreeIndexedSectionName(name, base);  // releases nothing: base is static
        EXPECT_EQ("RunStrings", IndexedSectionName(base, index));
    }
    // A null name is accepted and ignored, so a caller need not test for it before releasing.
    FreeIndexedSectionName(nullptr, base);
}

// ---- Fixture files ----

class IniFile : public ::testing::Test {
protected:
    // Stores the path in file_, which the other helpers and the tests read from; a second call
    // moves them all to the newer file.
    std::string WriteIni(const std::string& content, const std::string& name = "test.ini") {
        file_ = folder_.Write(name, content);
        return file_;
    }
    // Takes the section name literally, without index or redirection, so a test spells out "Sec:5"
    // to see where a write really landed.
    std::string Raw(const char* section, const char* key) const {
        std::string value;
        EXPECT_EQ(S_OK, ReadProfileText(section, key, file_.c_str(), value));
        return value;
    }
    // Key names of a section, as the profile function lists them.
    std::vector<std::string> Keys(const char* section) const {
        std::vector<char> buffer(4096);
        // A null key asks the profile function for the section's key names, returned one after
        // another, each with its own terminator, and an extra terminator after the last.
        DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                           file_.c_str());
        std::vector<std::string> keys;
        // Each step skips a name and its terminator: from "Dec" at offset 0 to the next name at
        // offset 4. The empty string at the end of the list, or the returned length, stops the
        // walk.
        for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += std::strlen(p) + 1) keys.push_back(p);
        return keys;
    }

    TempFolder folder_;
    // Empty until WriteIni runs, so a test must write its file before it uses Raw or Keys.
    std::string file_;
};

// ---- Redirection ----

struct SameAsCase {
    // The section asked for, the section expected back, and whether a redirection was followed.
    // Without one the target is the section itself.
    const char* section;
    const char* target;
    bool redirected;
};

// Only one step is taken: Redirect gives Target even though Target itself points to Other. A
// SameAs that is empty or only blanks counts as none, and blanks around a name are dropped.
TEST_F(IniFile, ResolveSameAsFollowsOneNonEmptyRedirection) {
    WriteIni(
        "[Plain]\r\nk=1\r\n"
        "[Empty]\r\nSameAs=\r\nk=1\r\n"
        "[Blank]\r\nSameAs=   \t\r\n"
        "[Redirect]\r\nSameAs=Target\r\nk=1\r\n"
        "[Target]\r\nSameAs=Other\r\nk=2\r\n"
        "[Spaced]\r\nSameAs=  Target  \r\n"
        "[Other]\r\nk=3\r\n");
    const SameAsCase cases[] = {
        {"Plain", "Plain", false},      {"Empty", "Empty", false},       {"Blank", "Blank", false},
        {"Redirect", "Target", true},   {"Target", "Other", true},       {"Spaced", "Target", true},
        {"Missing", "Missing", false},  {"redirect", "Target", true},
    };
    for (const auto& c : cases) {
        std::string target = "stale";
        // Starts as the opposite of the expected flag, so the check fails if the call does not set
        // it in both outcomes.
        bool redirected = !c.redirected;
        EXPECT_EQ(S_OK, ResolveSameAs(c.section, target, file_.c_str(), &redirected)) << c.section;
        EXPECT_EQ(c.target, target) << c.section;
        EXPECT_EQ(c.redirected, redirected) << c.section;

        char buffer[128];
        // The buffer form has no status to return; its result is the redirected flag itself.
        EXPECT_EQ(c.redirected, ResolveSameAs(c.section, buffer, sizeof buffer, file_.c_str())) << c.section;
        EXPECT_STREQ(c.target, buffer) << c.section;
    }
}

// A file that does not exist is no error: the section resolves to itself, and the flag is reset
// from true to false.
TEST_F(IniFile, ResolveSameAsOnAMissingFileKeepsTheSection) {
    std::string missing = folder_.Path("none.ini");
    std::string target;
    bool redirected = true;
    EXPECT_EQ(S_OK, ResolveSameAs("Sec", target, missing.c_str(), &redirected));
    EXPECT_EQ("Sec", target);
    EXPECT_FALSE(redirected);
}

TEST_F(IniFile, LongSectionNamesResolveWhole) {
    const std::string longName(300, 's');
    // One 'T' and 299 't' make 300 characters, the same length as longName but a different
    // section.
    const std::string longTarget = "T" + std::string(299, 't');
    WriteIni("[" + longName + "]\r\nk=1\r\n[R]\r\nSameAs=" + longTarget + "\r\n[" + longTarget + "]\r\nk=2\r\n");

    std::string target;
    EXPECT_EQ(S_OK, ResolveSameAs(longName.c_str(), target, file_.c_str()));
    EXPECT_EQ(longName, target);
    EXPECT_EQ(S_OK, ResolveSameAs("R", target, file_.c_str()));
    EXPECT_EQ(longTarget, target);

    std::string value;
    // Reading through the resolved name proves it whole, because a shortened name would match no
    // section and give an empty value.
    EXPECT_EQ(S_OK, ReadIniText(target.c_str(), "k", -1, value, file_.c_str()));
    EXPECT_EQ("2", value);
}

TEST_F(IniFile, ResolveSameAsBufferFormCutsToItsBuffer) {
    const std::string name(200, 'n');
    const std::string target(200, 't');
    WriteIni("[R]\r\nSameAs=" + target + "\r\n");
    char buffer[128];
    EXPECT_FALSE(ResolveSameAs(name.c_str(), buffer, sizeof buffer, file_.c_str()));
    // A 128-byte buffer holds 127 characters and the terminator. The cut applies both to a section
    // copied unchanged and, below, to a redirection target.
    EXPECT_EQ(name.substr(0, 127), buffer);
    EXPECT_TRUE(ResolveSameAs("R", buffer, sizeof buffer, file_.c_str()));
    EXPECT_EQ(target.substr(0, 127), buffer);
}

// ---- Text reads ----

TEST_F(IniFile, ReadIniTextAddsTheIndexToTheSection) {
    WriteIni("[Sec]\r\nk=plain\r\n[Sec:0]\r\nk=zero\r\n[Sec:2]\r\nk=two\r\n[Sec:2147483647]\r\nk=max\r\n");
    struct {
        LONG index;
        const char* expected;
    } const cases[] = {{-1, "plain"}, {0, "zero"}, {2, "two"}, {2147483647, "max"}, {1, ""}};
    for (const auto& c : cases) {
        std::string value = "stale";
        EXPECT_EQ(S_OK, ReadIniText("Sec", "k", c.index, value, file_.c_str()));
        EXPECT_EQ(c.expected, value) << c.index;
        char buffer[16];
        // The buffer form returns the length without the terminator, so "two" gives 3 and a
        // missing section gives 0.
        EXPECT_EQ(std::strlen(c.expected), ReadIniText("Sec", "k", c.index, buffer, sizeof buffer, file_.c_str()));
        EXPECT_STREQ(c.expected, buffer);
    }
}

// Absence is not a failure: the call succeeds and must still clear the old text, so callers cannot
// tell a missing key from an empty value by the status.
TEST_F(IniFile, MissingFileSectionOrKeyReadsEmpty) {
    WriteIni("[Sec]\r\nk=1\r\n");
    const std::string missingFile = folder_.Path("none.ini");
    const struct {
        const char* section;
        const char* key;
        std::string file;
    } cases[] = {{"Sec", "other", file_}, {"Nope", "k", file_}, {"Sec", "k", missingFile}};
    for (const auto& c : cases) {
        std::string value = "stale";
        EXPECT_EQ(S_OK, ReadIniText(c.section, c.key, -1, value, c.file.c_str()));
        EXPECT_EQ("", value);
    }
}

// Lengths around the sizes that the whole read tries in turn.
TEST_F(IniFile, ValuesOfEveryLengthReadWhole) {
    const size_t lengths[] = {0, 1, 1021, 1022, 1023, 1024, 1025, 2045, 2046, 2047, 2048, 5000, 70000};
    std::string content = "[Sec]\r\n";
    for (size_t length : lengths) {
        std::string value(length, 'v');
        // The differing last character marks the true end of the value, so a read that loses its
        // tail shows up in the text as well as in the size.
        if (length > 0) value.back() = 'E';
        content += "plain" + std::to_string(length) + "=" + value + "\r\n";
        // The profile function strips one pair of enclosing quotes, so both forms must read back
        // as the same text although the stored line is two characters longer.
        content += "quoted" + std::to_string(length) + "=\"" + value + "\"\r\n";
    }
    WriteIni(content);
    for (size_t length : lengths) {
        std::string expected(length, 'v');
        if (length > 0) expected.back() = 'E';
        for (const char* kind : {"plain", "quoted"}) {
            std::string key = kind + std::to_string(length);
            std::string value;
            EXPECT_EQ(S_OK, ReadIniText("Sec", key.c_str(), -1, value, file_.c_str()));
            EXPECT_EQ(expected.size(), value.size()) << key;
            EXPECT_EQ(expected, value) << key;
        }
    }
}

TEST_F(IniFile, BufferFormCutsToItsBuffer) {
    WriteIni("[Sec]\r\nParams=" + std::string(5000, 'p') + "\r\n");
    std::vector<char> buffer(1024);
    EXPECT_EQ(1023u, ReadIniText("Sec", "Params", -1, buffer.data(), 1024, file_.c_str()));
    EXPECT_EQ(std::string(1023, 'p'), buffer.data());
    // With size 0 there is no room even for a terminator, and the result is 0.
    EXPECT_EQ(0u, ReadIniText("Sec", "Params", -1, buffer.data(), 0, file_.c_str()));
}

// A null section, key or file is E_INVALIDARG, while a null output array is E_POINTER.
TEST_F(IniFile, ReadArgumentsAreChecked) {
    WriteIni("[Sec]\r\nk=1\r\n");
    std::string value;
    EXPECT_EQ(E_INVALIDARG, ReadIniText(nullptr, "k", -1, value, file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, ReadIniText("Sec", nullptr, -1, value, file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, ReadIniText("Sec", "k", -1, value, nullptr));
    EXPECT_EQ(E_INVALIDARG, ResolveSameAs(nullptr, value, file_.c_str()));
    int count = 2;
    EXPECT_EQ(E_POINTER, ReadIniNumbers("Sec", "k", -1, nullptr, count, file_.c_str()));
    EXPECT_EQ(E_POINTER, ReadIniBytes("Sec", "k", -1, nullptr, count, file_.c_str()));
    char buffer[4] = "xy";
    // The buffer form cannot return an error code, so a refused call gives 0 and replaces the old
    // "xy" with an empty string.
    EXPECT_EQ(0u, ReadIniText("Sec", nullptr, -1, buffer, sizeof buffer, file_.c_str()));
    EXPECT_STREQ("", buffer);
}

// ---- Typed reads ----

TEST_F(IniFile, ReadIniNumbersDecodesTheWholeValue) {
    std::string longList;
    // 999 times "1," takes 1998 characters, so the last element lies beyond what a single
    // 1024-byte read could hold.
    for (int i = 0; i < 999; ++i) longList += "1,";
    longList += "0x2A";  // element 1000, well past the first 1023 bytes
    WriteIni("[Sec]\r\nID=7\r\nMod=0x20\r\nList=1, -2 ,0x10\r\nLong=" + longList + "\r\n[Sec:4]\r\nID=-3\r\n");

    const struct {
        const char* key;
        LONG index;
        int slots;
        std::vector<LONG> expected;
        int count;
    } cases[] = {
        {"ID", -1, 1, {7}, 1},          {"Mod", -1, 1, {32}, 1},     {"ID", 4, 1, {-3}, 1},
        {"List", -1, 3, {1, -2, 16}, 3}, {"Missing", -1, 3, {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        std::vector<LONG> values(c.slots, 99);
        // The count works both ways: it goes in as the number of slots and comes back as the
        // number of elements found.
        int count = c.slots;
        EXPECT_EQ(S_OK, ReadIniNumbers("Sec", c.key, c.index, values.data(), count, file_.c_str()));
        EXPECT_EQ(c.count, count) << c.key;
        EXPECT_EQ(c.expected, values) << c.key;
    }

    std::vector<LONG> values(1000, 99);
    int count = 1000;
    EXPECT_EQ(S_OK, ReadIniNumbers("Sec", "Long", -1, values.data(), count, file_.c_str()));
    EXPECT_EQ(1000, count);
    EXPECT_EQ(42, values[999]);
}

TEST_F(IniFile, ReadIniBytesDecodesTheWholeValue) {
    std::string longHex = "0x";
    // 1500 pairs and a final "c3" make 1501 bytes from 3004 characters, prefix included; the
    // distinct last byte shows that the end was reached.
    for (int i = 0; i < 1500; ++i) longHex += "5a";
    longHex += "c3";
    WriteIni("[Sec]\r\nB=0x0aff\r\nLong=" + longHex + "\r\nBad=ab\r\n");

    BYTE bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int count = 4;
    EXPECT_EQ(S_OK, ReadIniBytes("Sec", "B", -1, bytes, count, file_.c_str()));
    EXPECT_EQ(2, count);
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);
    // The slot after the last decoded byte is set to zero, while the one after that keeps its
    // 0xEE.
    EXPECT_EQ(0x00, bytes[2]);
    EXPECT_EQ(0xEE, bytes[3]);

    // "Bad" lacks the 0x prefix, so like a missing key it decodes to no bytes with S_OK. The
    // buffer stays untouched here, unlike the number reader, which zeroes its slots.
    for (const char* key : {"Missing", "Bad"}) {
        BYTE untouched[2] = {0xEE, 0xEE};
        count = 2;
        EXPECT_EQ(S_OK, ReadIniBytes("Sec", key, -1, untouched, count, file_.c_str()));
        EXPECT_EQ(0, count) << key;
        EXPECT_EQ(0xEE, untouched[0]) << key;
    }

    std::vector<BYTE> many(1501, 0);
    count = 1501;
    EXPECT_EQ(S_OK, ReadIniBytes("Sec", "Long", -1, many.data(), count, file_.c_str()));
    EXPECT_EQ(1501, count);
    EXPECT_EQ(0x5A, many[0]);
    EXPECT_EQ(0xC3, many[1500]);
}

// ---- Writes ----

TEST_F(IniFile, WritesStoreTheTextForms) {
    WriteIni("");
    const LONG numbers[] = {7, -1};
    const BYTE bytes[] = {0x0A, 0xFF, 0x00};
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "Dec", -1, numbers, 2, false, file_.c_str()));
    // Hexadecimal shows the 32-bit pattern, so -1 is stored as 0xffffffff.
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "Hex", -1, numbers, 2, true, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "None", -1, numbers, 0, false, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniBytes("Sec", "Bytes", -1, bytes, 3, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniBytes("Sec", "NoBytes", -1, bytes, 0, file_.c_str()));
    // Null bytes store an empty value, whereas a count of 0 with a valid pointer stores the bare
    // prefix "0x".
    EXPECT_EQ(S_OK, WriteIniBytes("Sec", "NullBytes", -1, nullptr, 3, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniText("Sec", "Text", -1, "hello world", file_.c_str()));
    // A null value passed straight to WritePrivateProfileStringA would delete the key; this call
    // must store an empty value instead.
    EXPECT_EQ(S_OK, WriteIniText("Sec", "Null", -1, nullptr, file_.c_str()));

    const struct {
        const char* key;
        const char* expected;
    } cases[] = {{"Dec", "7,-1"},   {"Hex", "0x7,0xffffffff"}, {"None", ""},     {"Bytes", "0x0aff00"},
                 {"NoBytes", "0x"}, {"NullBytes", ""},         {"Text", "hello world"}, {"Null", ""}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, Raw("Sec", c.key)) << c.key;

    // Empty values keep their keys: nothing is ever deleted.
    EXPECT_EQ((std::vector<std::string>{"Dec", "Hex", "None", "Bytes", "NoBytes", "NullBytes", "Text", "Null"}),
              Keys("Sec"));
}

TEST_F(IniFile, WritesGoToTheIndexedSectionAndReadBack) {
    WriteIni("[Sec:5]\r\nOther=kept\r\n");
    // The extremes check the sign in both forms: INT32_MIN written in hexadecimal has its top bit
    // set and must come back negative.
    const LONG numbers[] = {INT32_MIN, INT32_MAX, 0, -3};
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "N", 5, numbers, 4, false, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "H", 5, numbers, 4, true, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniText("Sec", "T", 2147483647, "max", file_.c_str()));
    for (const char* key : {"N", "H"}) {
        LONG back[4] = {};
        int count = 4;
        EXPECT_EQ(S_OK, ReadIniNumbers("Sec", key, 5, back, count, file_.c_str()));
        EXPECT_EQ(4, count);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(numbers[i], back[i]) << key << i;
    }
    // Writing beside an existing key in the same section leaves that key as it was.
    EXPECT_EQ("kept", Raw("Sec:5", "Other"));
    EXPECT_EQ("max", Raw("Sec:2147483647", "T"));
}

TEST_F(IniFile, LongTextsWriteWhole) {
    WriteIni("");
    const std::string text(5000, 'w');
    const std::string section(300, 'S');
    EXPECT_EQ(S_OK, WriteIniText(section.c_str(), "Params", 3, text.c_str(), file_.c_str()));
    // The index is appended to the full 300-character name, so the text must be found under a
    // 302-character section.
    EXPECT_EQ(text, Raw((section + ":3").c_str(), "Params"));
}

TEST_F(IniFile, FailedWritesReturnTheSystemError) {
    // A folder that does not exist fails even for root, unlike a read-only file.
    const std::string nativeFile = (std::filesystem::path(folder_.Path("missing-folder")) / "x.ini").string();
    // Clears any earlier error, so the code captured below belongs to this failed write. The
    // helpers must then return that same code as an HRESULT for the same path.
    SetLastError(0);
    ASSERT_FALSE(WritePrivateProfileStringA("Sec", "k", "v", nativeFile.c_str()));
    const DWORD error = GetLastError();
    ASSERT_NE(0u, error);
    const HRESULT expected = HRESULT_FROM_WIN32(error);

    const LONG numbers[] = {1};
    const BYTE bytes[] = {1};
    EXPECT_EQ(expected, WriteIniText("Sec", "k", -1, "v", nativeFile.c_str()));
    // An empty text is still a real write and must report the failure too.
    EXPECT_EQ(expected, WriteIniText("Sec", "k", 0, "", nativeFile.c_str()));
    EXPECT_EQ(expected, WriteIniNumbers("Sec", "k", -1, numbers, 1, false, nativeFile.c_str()));
    EXPECT_EQ(expected, WriteIniBytes("Sec", "k", -1, bytes, 1, nativeFile.c_str()));
    EXPECT_TRUE(FAILED(expected));
    EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(expected));
    EXPECT_FALSE(std::filesystem::exists(nativeFile));
}

// A null key given to WritePrivateProfileStringA would remove the whole section, so the helpers
// must refuse it before they reach that function.
TEST_F(IniFile, WriteArgumentsAreChecked) {
    WriteIni("[Sec]\r\nk=1\r\n");
    const LONG numbers[] = {1};
    EXPECT_EQ(E_INVALIDARG, WriteIniText(nullptr, "k", -1, "v", file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, WriteIniText("Sec", nullptr, -1, "v", file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, WriteIniText("Sec", "k", -1, "v", nullptr));
    EXPECT_EQ(E_INVALIDARG, WriteIniNumbers("Sec", "k", -1, numbers, -1, false, file_.c_str()));
    EXPECT_EQ(E_POINTER, WriteIniNumbers("Sec", "k", -1, nullptr, 1, false, file_.c_str()));
    // The negative count is refused even though null bytes with a count of 3 are accepted
    // elsewhere; for numbers, null with a positive count is E_POINTER.
    EXPECT_EQ(E_INVALIDARG, WriteIniBytes("Sec", "k", -1, nullptr, -1, file_.c_str()));
    // The section and its key survive every refused call.
    EXPECT_EQ("1", Raw("Sec", "k"));
}

TEST(FreeLocalText, ReleasesLocalHeapTextAndIgnoresNull) {
    FreeLocalText(nullptr);
    // The text must come from LocalAlloc to match the release. Its 13 characters and terminator
    // fit in the 16 bytes.
    char* text = static_cast<char*>(LocalAlloc(LMEM_FIXED, 16));
    ASSERT_NE(nullptr, text);
    std::strcpy(text, "Sec.RunString");
    FreeLocalText(text);
}

}  // namespace
}  // namespace comobjs
