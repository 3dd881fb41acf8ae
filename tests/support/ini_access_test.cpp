#include "support/ini_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "support/catalogue_format.h"
#include "support/value_codecs.h"
#include "tests/support/temp_folder.h"

namespace comobjs {
namespace {

using comobjs_test::TempFolder;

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
        bool redirected = !c.redirected;
        EXPECT_EQ(S_OK, ResolveSameAs(c.section, target, file_.c_str(), &redirected)) << c.section;
        EXPECT_EQ(c.target, target) << c.section;
        EXPECT_EQ(c.redirected, redirected) << c.section;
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
    const std::string longTarget = "T" + std::string(299, 't');
    WriteIni("[" + longName + "]\r\nk=1\r\n[R]\r\nSameAs=" + longTarget + "\r\n[" + longTarget + "]\r\nk=2\r\n");

    std::string target;
    EXPECT_EQ(S_OK, ResolveSameAs(longName.c_str(), target, file_.c_str()));
    EXPECT_EQ(longName, target);
    EXPECT_EQ(S_OK, ResolveSameAs("R", target, file_.c_str()));
    EXPECT_EQ(longTarget, target);

    std::string value;
    EXPECT_EQ(S_OK, ReadProfileText(target.c_str(), "k", file_.c_str(), value));
    EXPECT_EQ("2", value);
}

// ---- Text reads ----

TEST_F(IniFile, IndexedSectionsReadAsNamed) {
    WriteIni("[Sec]\r\nk=plain\r\n[Sec:0]\r\nk=zero\r\n[Sec:2]\r\nk=two\r\n[Sec:2147483647]\r\nk=max\r\n");
    struct {
        LONG index;
        const char* expected;
    } const cases[] = {{-1, "plain"}, {0, "zero"}, {2, "two"}, {2147483647, "max"}, {1, ""}};
    for (const auto& c : cases) {
        std::string value = "stale";
        EXPECT_EQ(S_OK, ReadProfileText(catalogue_format::IndexedSectionName("Sec", c.index).c_str(), "k", file_.c_str(), value));
        EXPECT_EQ(c.expected, value) << c.index;
    }
}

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
        EXPECT_EQ(S_OK, ReadProfileText(c.section, c.key, c.file.c_str(), value));
        EXPECT_EQ("", value);
    }
}

// Lengths around the sizes that the whole read tries in turn.
TEST_F(IniFile, ValuesOfEveryLengthReadWhole) {
    const size_t lengths[] = {0, 1, 1021, 1022, 1023, 1024, 1025, 2045, 2046, 2047, 2048, 5000, 70000};
    std::string content = "[Sec]\r\n";
    for (size_t length : lengths) {
        std::string value(length, 'v');
        if (length > 0) value.back() = 'E';
        content += "plain" + std::to_string(length) + "=" + value + "\r\n";
        content += "quoted" + std::to_string(length) + "=\"" + value + "\"\r\n";
    }
    WriteIni(content);
    for (size_t length : lengths) {
        std::string expected(length, 'v');
        if (length > 0) expected.back() = 'E';
        for (const char* kind : {"plain", "quoted"}) {
            std::string key = kind + std::to_string(length);
            std::string value;
            EXPECT_EQ(S_OK, ReadProfileText("Sec", key.c_str(), file_.c_str(), value));
            EXPECT_EQ(expected.size(), value.size()) << key;
            EXPECT_EQ(expected, value) << key;
        }
    }
}

TEST_F(IniFile, ReadArgumentsAreChecked) {
    WriteIni("[Sec]\r\nk=1\r\n");
    std::string value;
    EXPECT_EQ(E_INVALIDARG, ReadProfileText(nullptr, "k", file_.c_str(), value));
    EXPECT_EQ(E_INVALIDARG, ReadProfileText("Sec", nullptr, file_.c_str(), value));
    EXPECT_EQ(E_INVALIDARG, ReadProfileText("Sec", "k", nullptr, value));
    EXPECT_EQ(E_INVALIDARG, ResolveSameAs(nullptr, value, file_.c_str()));
    bool present = true;
    EXPECT_EQ(E_INVALIDARG, ReadProfileValue("Sec", nullptr, file_.c_str(), value, &present));
    EXPECT_FALSE(present);
    LONG count = 5;
    EXPECT_EQ(E_INVALIDARG, ReadIniCount("Sec", nullptr, &count));
    EXPECT_EQ(0, count);
}

// ---- Collection keys ----

TEST_F(IniFile, ReadProfileValueTellsAMissingKeyFromAnEmptyOne) {
    WriteIni("[Sec]\r\nEmpty=\r\nFull= text \r\n");
    const struct {
        const char* key;
        bool present;
        const char* value;
    } cases[] = {{"Empty", true, ""}, {"Full", true, "text"}, {"Missing", false, ""}};
    for (const auto& c : cases) {
        std::string value = "stale";
        bool present = !c.present;
        EXPECT_EQ(S_OK, ReadProfileValue("Sec", c.key, file_.c_str(), value, &present)) << c.key;
        EXPECT_EQ(c.present, present) << c.key;
        EXPECT_EQ(c.value, value) << c.key;
    }
}

TEST_F(IniFile, ReadIniCountTakesSmallCountsAndChecksLargeOnes) {
    WriteIni("[A]\r\nCount=12\r\n[B]\r\nCount=-3\r\n[C]\r\nCount=99999999\r\n[D]\r\nk=1\r\n");
    const struct {
        const char* section;
        HRESULT hr;
        LONG count;
    } cases[] = {{"A", S_OK, 12}, {"B", S_OK, -3}, {"D", S_OK, 0}, {"C", HRESULT_FROM_WIN32(ERROR_INVALID_DATA), 0}};
    for (const auto& c : cases) {
        LONG count = 77;
        EXPECT_EQ(c.hr, ReadIniCount(c.section, file_.c_str(), &count)) << c.section;
        EXPECT_EQ(c.count, count) << c.section;
    }
}

// ---- Writes ----

TEST_F(IniFile, WritesStoreTheTextForms) {
    WriteIni("");
    const LONG numbers[] = {7, -1};
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "Dec", -1, numbers, 2, false, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "Hex", -1, numbers, 2, true, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "None", -1, numbers, 0, false, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniText("Sec", "Text", -1, "hello world", file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniText("Sec", "Null", -1, nullptr, file_.c_str()));
    const LPCSTR keys[] = {"K1", "K2"};
    const LPCSTR values[] = {"one", ""};
    EXPECT_EQ(S_OK, WriteIniKeys("Sec", keys, values, 2, file_.c_str()));

    const struct {
        const char* key;
        const char* expected;
    } cases[] = {{"Dec", "7,-1"}, {"Hex", "0x7,0xffffffff"}, {"None", ""}, {"Text", "hello world"},
                 {"Null", ""},    {"K1", "one"},             {"K2", ""}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, Raw("Sec", c.key)) << c.key;

    // Empty values keep their keys: nothing is deleted but by RemoveIniKey.
    EXPECT_EQ((std::vector<std::string>{"Dec", "Hex", "None", "Text", "Null", "K1", "K2"}), Keys("Sec"));
    EXPECT_EQ(S_OK, RemoveIniKey("Sec", "Null", file_.c_str()));
    EXPECT_EQ((std::vector<std::string>{"Dec", "Hex", "None", "Text", "K1", "K2"}), Keys("Sec"));
}

TEST_F(IniFile, WritesGoToTheIndexedSectionAndReadBack) {
    WriteIni("[Sec:5]\r\nOther=kept\r\n");
    const LONG numbers[] = {INT32_MIN, INT32_MAX, 0, -3};
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "N", 5, numbers, 4, false, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniNumbers("Sec", "H", 5, numbers, 4, true, file_.c_str()));
    EXPECT_EQ(S_OK, WriteIniText("Sec", "T", 2147483647, "max", file_.c_str()));
    for (const char* key : {"N", "H"}) {
        std::string text;
        EXPECT_EQ(S_OK, ReadProfileText(catalogue_format::IndexedSectionName("Sec", 5).c_str(), key, file_.c_str(), text));
        LONG back[4] = {};
        int count = 4;
        ParseNumberList(text.c_str(), back, count);
        EXPECT_EQ(4, count);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(numbers[i], back[i]) << key << i;
    }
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
    SetLastError(0);
    ASSERT_FALSE(WritePrivateProfileStringA("Sec", "k", "v", nativeFile.c_str()));
    const DWORD error = GetLastError();
    ASSERT_NE(0u, error);
    const HRESULT expected = HRESULT_FROM_WIN32(error);

    const LONG numbers[] = {1};
    const LPCSTR keys[] = {"k"};
    const LPCSTR values[] = {"v"};
    EXPECT_EQ(expected, WriteIniText("Sec", "k", -1, "v", nativeFile.c_str()));
    EXPECT_EQ(expected, WriteIniText("Sec", "k", 0, "", nativeFile.c_str()));
    EXPECT_EQ(expected, WriteIniNumbers("Sec", "k", -1, numbers, 1, false, nativeFile.c_str()));
    EXPECT_EQ(expected, WriteIniKeys("Sec", keys, values, 1, nativeFile.c_str()));
    EXPECT_TRUE(FAILED(expected));
    EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(expected));
    EXPECT_FALSE(std::filesystem::exists(nativeFile));
}

TEST_F(IniFile, WriteArgumentsAreChecked) {
    WriteIni("[Sec]\r\nk=1\r\n");
    const LONG numbers[] = {1};
    EXPECT_EQ(E_INVALIDARG, WriteIniText(nullptr, "k", -1, "v", file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, WriteIniText("Sec", nullptr, -1, "v", file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, WriteIniText("Sec", "k", -1, "v", nullptr));
    EXPECT_EQ(E_INVALIDARG, WriteIniNumbers("Sec", "k", -1, numbers, -1, false, file_.c_str()));
    EXPECT_EQ(E_POINTER, WriteIniNumbers("Sec", "k", -1, nullptr, 1, false, file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, WriteIniKeys(nullptr, nullptr, nullptr, 0, file_.c_str()));
    EXPECT_EQ(E_INVALIDARG, RemoveIniKey("Sec", "k", nullptr));
    // The section and its key survive every refused call.
    EXPECT_EQ("1", Raw("Sec", "k"));
}

}  // namespace
}  // namespace comobjs
