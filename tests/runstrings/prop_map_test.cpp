// The property-map engine on a struct and maps of the test's own: every type
// code, key names, section names, redirection, and the failures of a save.
// Key and type names come from the string table of the built module.
#include "runstrings/prop_map.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/profile_scope.h"
#include "support/ini_access.h"
#include "tests/common/loaded_module.h"
#include "tests/runstrings/catalogue_test_support.h"
#include "tests/runstrings/write_failure.h"

namespace {

using catalogue_test::Bstr;
using catalogue_test::FileExists;
using catalogue_test::Keys;
using catalogue_test::Narrow;
using catalogue_test::Raw;
using catalogue_test::ReadFile;
using catalogue_test::TempFolder;
using comobjs::IniLoadPropMap;
using comobjs::IniSavePropMap;
using comobjs::PROP_MAP_ENTRY;

// Load and Save hand this string-table id to the engine. Its text becomes the middle part of the
// section name, which is why the fixtures below write [T.RunString].
constexpr UINT kTypeName = 118;  // "RunString"

// The rows address these fields by offset, and the type code must suit the field: 1, 2, 7 and 8 go
// with numbers, 3 with text, 4 with bytes, 6 with block, 5 and 9 with counted.
struct Sample {
    BSTR text = nullptr;
    LONG numbers[3] = {};
    BYTE bytes[4] = {};
    // Borrowed: it points at an array of the test, so the destructor leaves it alone.
    BYTE* block = nullptr;
    // Element 0 holds the number of values and the values follow it, so a count of 3 takes four
    // LONGs. It is released with std::free, so whatever is put here must come from the C
    // allocator.
    LONG* counted = nullptr;
    LONG untouched = 0;

    Sample() = default;
    // A copy would share text and counted, and the two destructors would release both twice.
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    ~Sample() {
        SysFreeString(text);
        std::free(counted);
    }
};

// Count depends on the code: slots for numbers, bytes for codes 4 and 6, and for 5 and 9 the most
// LONGs a save writes, with 0 for no bound. Text rows pass 0. The keys used here are 110 ID, 112
// Name, 119 ModuleID, 120 Exe and 121 Params.
PROP_MAP_ENTRY Row(UINT key, LONG type, LONG count, size_t offset) { return {key, type, count, offset}; }
// The engine gets no row count, so a map has to end with this row. Load and Save append it; tests
// that call the engine directly put it in themselves.
const PROP_MAP_ENTRY kEnd = {0, 0, 0, 0};

// Key and type names are looked up in this module, so without it no section or key name could be
// formed; SetUp stops the test in that case.
HINSTANCE StringModule() { return testing_support::LoadedModule::Get().handle(); }

class PropMapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, StringModule()) << "the module's string table is needed"; }

    // Also sets file_, which Load and Save work on. A test therefore calls this first, or assigns
    // file_ itself when the file must not exist yet.
    std::string Ini(const std::string& content) { return file_ = folder_.Write("test.ini", content); }

    // The rows are copied so that the end row can be added. With the default prefix and index the
    // section is [T.RunString]; an index of 2 would make it [T.RunString:2].
    HRESULT Load(Sample& s, const std::vector<PROP_MAP_ENTRY>& rows, const char* prefix = "T", LONG index = -1) {
        std::vector<PROP_MAP_ENTRY> map = rows;
        map.push_back(kEnd);
        auto p = Bstr(prefix);
        auto f = Bstr(file_);
        return IniLoadPropMap(&s, map.data(), kTypeName, StringModule(), index, p.get(), f.get());
    }
    HRESULT Save(const Sample& s, const std::vector<PROP_MAP_ENTRY>& rows, const char* prefix = "T",
                 LONG index = -1) {
        std::vector<PROP_MAP_ENTRY> map = rows;
        map.push_back(kEnd);
        auto p = Bstr(prefix);
        auto f = Bstr(file_);
        return IniSavePropMap(&s, map.data(), kTypeName, StringModule(), index, p.get(), f.get());
    }

    TempFolder folder_;
    std::string file_;
};

// ---- Numbers (codes 1, 2, 7, 8) ----

struct NumberLoadCase {
    const char* value;  // nullptr: no key
    LONG expected;
};

// A row's layout is the natural one of the width it is built for.
TEST(PropMapEntryLayout, NaturalForTheWidth) {
    struct Layout {
        size_t pointerSize, size, idsKeyName, propType, count, offset;
    };
    // With 4-byte pointers four fields of 4 bytes make 16. With 8-byte pointers the first three
    // take 12 bytes, offset is aligned up to 16, and the row is 24 bytes long.
    const Layout layouts[] = {
        {4, 16, 0, 4, 8, 12},
        {8, 24, 0, 4, 8, 16},
    };
    const Layout* expected = nullptr;
    for (const Layout& layout : layouts) {
        if (layout.pointerSize == sizeof(void*)) expected = &layout;
    }
    // A pointer width other than 4 or 8 leaves expected null, and the test has to stop here before
    // it is dereferenced.
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(sizeof(comobjs::PROP_MAP_ENTRY), expected->size);
    EXPECT_EQ(offsetof(comobjs::PROP_MAP_ENTRY, idsKeyName), expected->idsKeyName);
    EXPECT_EQ(offsetof(comobjs::PROP_MAP_ENTRY, propType), expected->propType);
    EXPECT_EQ(offsetof(comobjs::PROP_MAP_ENTRY, count), expected->count);
    EXPECT_EQ(offsetof(comobjs::PROP_MAP_ENTRY, offset), expected->offset);
    comobjs::PROP_MAP_ENTRY rows[2] = {};
    EXPECT_EQ(reinterpret_cast<const char*>(&rows[1]) - reinterpret_cast<const char*>(&rows[0]),
              static_cast<std::ptrdiff_t>(expected->size));
}

// Leading blanks are skipped and reading stops at the first character that does not fit, so
// "12abc" gives 12 and "abc" gives 0. Hexadecimal reading stops after eight digits: 0x123456789
// gives 0x12345678, and 0xFFFFFFFF fills the 32 bits and reads as -1.
TEST_F(PropMapTest, OneNumberLoadsInTheNumberSyntax) {
    const NumberLoadCase cases[] = {
        {"0x1F", 31}, {"0X1f", 31},       {"  12", 12}, {"\t12", 12},       {"12abc", 12},
        {"abc", 0},   {"-3", -3},         {"0xFFFFFFFF", -1},               {"0x123456789", 0x12345678},
        {"0x", 0},    {"", 0},            {nullptr, 0}, {"2147483647", 2147483647},
    };
    // The four codes load alike; they differ in how a save writes the number.
    for (LONG code : {1, 2, 7, 8}) {
        for (const auto& c : cases) {
            Ini(c.value ? std::string("[T.RunString]\r\nID=") + c.value + "\r\n" : "[T.RunString]\r\n");
            Sample s;
            // A value that none of the cases expects, so a 0 for an empty or missing key shows
            // that the load stored it.
            s.numbers[0] = 99;
            EXPECT_EQ(S_OK, Load(s, {Row(110, code, 1, offsetof(Sample, numbers))}));
            EXPECT_EQ(c.expected, s.numbers[0]) << "code " << code << " value " << (c.value ? c.value : "<none>");
        }
    }
}

// A comma announces another element, and an element without digits is 0. "1,2," therefore sets
// slot 2 to 0, while "1" ends the list and leaves slots 1 and 2 as they were. An empty value
// clears the slots, and elements beyond the count, such as the 7 in "4,5,6,7", are dropped.
TEST_F(PropMapTest, NumberListsFillCountSlots) {
    struct Case {
        const char* value;
        LONG expected[3];
    } const cases[] = {
        {"1,-2,0x1f", {1, -2, 31}},
        {"1,2,", {1, 2, 0}},       // after a trailing "," the slots are zeroed
        {"1", {1, 7, 7}},          // after the last element without "," they keep their contents
        {"", {0, 0, 0}},
        {"1,,3", {1, 0, 3}},
        {"4,5,6,7", {4, 5, 6}},
    };
    for (const auto& c : cases) {
        Ini(std::string("[T.RunString]\r\nID=") + c.value + "\r\n");
        Sample s;
        // The 7 tells a slot that was left alone from one that was set to zero.
        s.numbers[1] = s.numbers[2] = 7;
        EXPECT_EQ(S_OK, Load(s, {Row(110, 1, 3, offsetof(Sample, numbers))})) << c.value;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.expected[i], s.numbers[i]) << c.value << " slot " << i;
    }
}

// Hexadecimal is written in lower case without leading zeros and from the unsigned bits, so -1
// becomes 0xffffffff. The third slot is still 0 from the initializer and is written too, since the
// row's count is 3.
TEST_F(PropMapTest, NumbersSaveInDecimalOrHexadecimalByCode) {
    const struct {
        LONG code;
        const char* written;
    } cases[] = {
        {1, "7,-1,0"},
        {2, "7,-1,0"},
        {7, "0x7,0xffffffff,0x0"},
        {8, "0x7,0xffffffff,0x0"},
    };
    for (const auto& c : cases) {
        Ini("");
        Sample s;
        s.numbers[0] = 7;
        s.numbers[1] = -1;
        EXPECT_EQ(S_OK, Save(s, {Row(110, c.code, 3, offsetof(Sample, numbers))}));
        EXPECT_EQ(std::string("[T.RunString]\r\nID=") + c.written + "\r\n", ReadFile(file_)) << "code " << c.code;
    }
}

// ---- Texts (code 3) ----

TEST_F(PropMapTest, TextsResolveAndAlwaysEndAsAText) {
    // Blanks around the value go, and a semicolon outside quotes cuts the rest off together with
    // the blanks before it. The bytes A4 and A6 stand for CR and LF. "@2" is replaced by key 2 of
    // the strings section, while "@9" has no such key and stays as written.
    const struct {
        const char* value;  // nullptr: no key
        const char* expected;
    } cases[] = {
        {"  plain text\t", "plain text"},
        {"run.exe   ; remark", "run.exe"},
        {"/s \"a;b\" ; cut", "/s \"a;b\""},
        {"; all remark", ""},
        {"line\xa4\xa6two", "line\r\ntwo"},
        {"caf\xe9\xa4\xa6" "x ; r", "caf\xe9\r\nx"},
        {"@2", "second"},
        {"@9", "@9"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // The section name contains the characters %s literally; nothing is formatted into it.
        std::string ini = "[(%s)::Strings]\r\n1=first\r\n2=second\r\n[T.RunString]\r\n";
        if (c.value) ini += std::string("Name=") + c.value + "\r\n";
        Ini(ini);
        Sample s;
        // The old text shows that a load replaces the field even when the key is missing, and then
        // with an empty BSTR rather than null.
        s.text = SysAllocString(COMOBJS_W("old"));
        EXPECT_EQ(S_OK, Load(s, {Row(112, 3, 0, offsetof(Sample, text))}));
        ASSERT_NE(nullptr, s.text) << "a loaded text is never null";
        EXPECT_EQ(c.expected, Narrow(s.text)) << (c.value ? c.value : "<none>");
    }
}

// CR and LF are escaped one by one, not as a pair, so a lone "\n" becomes A6 and a lone "\r"
// becomes A4. Together with the load cases above this lets line breaks survive a save and a load.
TEST_F(PropMapTest, TextsSaveWholeWithLineBreaksEscaped) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"two\r\nlines", "two\xa4\xa6lines"},
        {"lf\nonly", "lf\xa6only"},
        {"caf\xe9\r\n", "caf\xe9\xa4\xa6"},
        {std::string(17, 'y') + "\r" + std::string(15, 'z'), std::string(17, 'y') + "\xa4" + std::string(15, 'z')},
        {"", ""},
        {std::string(3000, 'x'), std::string(3000, 'x')},
    };
    for (const auto& c : cases) {
        Ini("");
        Sample s;
        // Detaching hands the BSTR to the Sample, whose destructor frees it.
        s.text = Bstr(c.text).detach();
        EXPECT_EQ(S_OK, Save(s, {Row(112, 3, 0, offsetof(Sample, text))}));
        EXPECT_EQ("[T.RunString]\r\nName=" + c.written + "\r\n", ReadFile(file_));
    }
    Ini("");
    Sample none;  // a null text writes the key with an empty value
    EXPECT_EQ(S_OK, Save(none, {Row(112, 3, 0, offsetof(Sample, text))}));
    EXPECT_EQ("[T.RunString]\r\nName=\r\n", ReadFile(file_));
}

TEST_F(PropMapTest, LongTextsLoadWhole) {
    const std::string text(5000, 'q');
    Ini("[T.RunString]\r\nName=" + text + "\r\n");
    Sample s;
    EXPECT_EQ(S_OK, Load(s, {Row(112, 3, 0, offsetof(Sample, text))}));
    EXPECT_EQ(text, Narrow(s.text));
}

// ---- Bytes (codes 4 and 6) ----

TEST_F(PropMapTest, BytesLoadIntoTheObjectOrTheBlockPointedTo) {
    // Digits are taken in pairs, and a single last digit is the high half of its byte: 0xABC gives
    // AB, C0. The closing zero byte is stored while there is room, so the fourth byte keeps its 55
    // after two bytes, and four bytes fill the capacity with no zero after them.
    const struct {
        const char* value;
        BYTE expected[4];
    } cases[] = {
        {"0x0aff", {0x0a, 0xff, 0x00, 0x55}},  // a zero byte follows a short value
        {"0xABC", {0xab, 0xc0, 0x00, 0x55}},
        {"0x01020304", {1, 2, 3, 4}},
        {"0x0102030405", {1, 2, 3, 4}},        // no more than the capacity
        {"ab", {0x55, 0x55, 0x55, 0x55}},      // no prefix: nothing stored
        {"", {0x55, 0x55, 0x55, 0x55}},
    };
    for (const auto& c : cases) {
        Ini(std::string("[T.RunString]\r\nParams=") + c.value + "\r\nExe=" + c.value + "\r\n");
        Sample s;
        // Code 6 writes through the pointer it finds in the field. It neither allocates nor
        // replaces it, so the caller supplies at least as many bytes as the row's count.
        BYTE block[4];
        for (int i = 0; i < 4; ++i) s.bytes[i] = block[i] = 0x55;
        s.block = block;
        EXPECT_EQ(S_OK, Load(s, {Row(121, 4, 4, offsetof(Sample, bytes)), Row(120, 6, 4, offsetof(Sample, block))}));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.expected[i], s.bytes[i]) << c.value << " byte " << i;
            EXPECT_EQ(c.expected[i], block[i]) << c.value << " block byte " << i;
        }
        EXPECT_EQ(block, s.block);
    }
}

// The number of bytes written is the row's count, here 4 and 3, and leading zeros are kept, so 00
// 7F is written as 007f. Zero bytes do not end the value.
TEST_F(PropMapTest, BytesSaveAsHexadecimalPairs) {
    Ini("");
    Sample s;
    const BYTE inside[4] = {0x00, 0x7f, 0x0a, 0xff};
    for (int i = 0; i < 4; ++i) s.bytes[i] = inside[i];
    BYTE block[3] = {0x05, 0x10, 0xee};
    s.block = block;
    EXPECT_EQ(S_OK, Save(s, {Row(121, 4, 4, offsetof(Sample, bytes)), Row(120, 6, 3, offsetof(Sample, block))}));
    EXPECT_EQ("[T.RunString]\r\nParams=0x007f0aff\r\nExe=0x0510ee\r\n", ReadFile(file_));

    // Without a block the key is written empty, and a load leaves the pointer alone.
    Ini("[T.RunString]\r\nExe=0x01\r\n");
    Sample none;
    EXPECT_EQ(S_OK, Save(none, {Row(120, 6, 3, offsetof(Sample, block))}));
    // The key held 0x01 before the save. Raw would give "<missing>" had the key been removed, so
    // the empty answer shows that it was kept and its value overwritten.
    EXPECT_EQ("", Raw(file_, "T.RunString", "Exe"));
    EXPECT_EQ(S_OK, Load(none, {Row(120, 6, 3, offsetof(Sample, block))}));
    EXPECT_EQ(nullptr, none.block);
}

// ---- Counted arrays (codes 5 and 9) ----

TEST_F(PropMapTest, CountedArraysLoadTheirCountThenTheValues) {
    // The count in the text decides the size: "3,10" gives four LONGs with the two missing values
    // zeroed, and the 99 in "2,0x10,5,99" is dropped. A count of zero, below zero or without
    // digits leaves a null pointer, not an array with a zero count.
    const struct {
        const char* value;
        std::vector<LONG> expected;  // empty: no array
    } cases[] = {
        {"3,10,20,30", {3, 10, 20, 30}},
        {"3,10", {3, 10, 0, 0}},
        {"2,0x10,5,99", {2, 16, 5}},
        {"1", {1, 0}},
        {"0,5", {}},
        {"-4,5", {}},
        {"", {}},
        {"abc", {}},
    };
    for (LONG code : {5, 9}) {
        for (const auto& c : cases) {
            Ini(std::string("[T.RunString]\r\nExe=") + c.value + "\r\n");
            Sample s;
            // Starting with an array shows that the cases without a usable count reset the pointer
            // to null instead of keeping the old array.
            s.counted = static_cast<LONG*>(std::calloc(2, sizeof(LONG)));  // released by the load
            EXPECT_EQ(S_OK, Load(s, {Row(120, code, 0, offsetof(Sample, counted))}));
            if (c.expected.empty()) {
                EXPECT_EQ(nullptr, s.counted) << c.value;
                continue;
            }
            ASSERT_NE(nullptr, s.counted) << c.value;
            for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(c.expected[i], s.counted[i]) << c.value << " " << i;
        }
    }
}

// The count asks for 50,000,001 LONGs, about 200 MB, while the text holds one value. If the memory
// is there, the remaining slots must be zero up to the last, index 50000000; if not, the load must
// report it and leave no array behind.
TEST_F(PropMapTest, AHugeCountNeitherHangsNorOverruns) {
    Ini("[T.RunString]\r\nExe=50000000,7,\r\n");
    Sample s;
    const HRESULT hr = Load(s, {Row(120, 5, 0, offsetof(Sample, counted))});
    ASSERT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << std::hex << hr;
    if (hr == S_OK) {
        ASSERT_NE(nullptr, s.counted);
        EXPECT_EQ(50000000, s.counted[0]);
        EXPECT_EQ(7, s.counted[1]);
        EXPECT_EQ(0, s.counted[2]);
        EXPECT_EQ(0, s.counted[50000000]);
    } else {
        EXPECT_EQ(nullptr, s.counted);
    }
}

// The bound includes the leading count: with 2, "3,10" is written, which is the count and one
// value. The count itself is not lowered, so such a text loads back as {3,10,0,0}. A bound of 9
// exceeds the four LONGs of the array, and the save stops at its end. In hexadecimal -20 is
// 0xffffffec.
TEST_F(PropMapTest, CountedArraysSaveCountAndValuesUpToTheRowsBound) {
    const struct {
        LONG code;
        LONG bound;
        const char* written;
    } cases[] = {
        {5, 0, "3,10,-20,30"},
        {5, 2, "3,10"},
        {5, 9, "3,10,-20,30"},
        {9, 0, "0x3,0xa,0xffffffec,0x1e"},
        {9, 3, "0x3,0xa,0xffffffec"},
    };
    for (const auto& c : cases) {
        Ini("");
        Sample s;
        s.counted = static_cast<LONG*>(std::calloc(4, sizeof(LONG)));
        const LONG values[] = {3, 10, -20, 30};
        for (int i = 0; i < 4; ++i) s.counted[i] = values[i];
        EXPECT_EQ(S_OK, Save(s, {Row(120, c.code, c.bound, offsetof(Sample, counted))}));
        EXPECT_EQ(std::string("[T.RunString]\r\nExe=") + c.written + "\r\n", ReadFile(file_));
    }
    // No array: the row writes nothing.
    Ini("[T.RunString]\r\nExe=old\r\n");
    Sample none;
    // A null array differs here from a null block, whose key is written empty: the old value stays
    // in the file.
    EXPECT_EQ(S_OK, Save(none, {Row(120, 5, 0, offsetof(Sample, counted))}));
    EXPECT_EQ("old", Raw(file_, "T.RunString", "Exe"));
}

// ---- Rows, key names, sections ----

TEST_F(PropMapTest, RowsOfOtherCodesAreSkipped) {
    Ini("[T.RunString]\r\nID=5\r\n");
    Sample s;
    s.untouched = 42;
    for (LONG code : {0, 10, -1, 100}) {
        EXPECT_EQ(S_OK, Load(s, {Row(110, code, 1, offsetof(Sample, untouched))}));
        EXPECT_EQ(42, s.untouched);
        // The save uses key 119 instead of 110, so a row wrongly written would show up as a second
        // key, ModuleID, in the check below.
        EXPECT_EQ(S_OK, Save(s, {Row(119, code, 1, offsetof(Sample, untouched))}));
    }
    EXPECT_EQ((std::vector<std::string>{"ID"}), Keys(file_, "T.RunString"));
}

TEST_F(PropMapTest, AKeyIdWithoutAStringUsesItsHexadecimalNumber) {
    // LoadKeyName returns a BSTR that the caller must free. Id 111 has no string, so its name is
    // built from the number: 111 is 0x6f.
    BSTR key = comobjs::LoadKeyName(StringModule(), 111);
    EXPECT_EQ("#0x6f", Narrow(key));
    SysFreeString(key);
    key = comobjs::LoadKeyName(StringModule(), 124);
    EXPECT_EQ("VuvedID", Narrow(key));
    SysFreeString(key);

    // The substitute name works as a real key in both directions: the load finds it and the save
    // writes it.
    Ini("[T.RunString]\r\n#0x6f=found\r\n");
    Sample s;
    EXPECT_EQ(S_OK, Load(s, {Row(111, 3, 0, offsetof(Sample, text))}));
    EXPECT_EQ("found", Narrow(s.text));
    Ini("");
    EXPECT_EQ(S_OK, Save(s, {Row(111, 3, 0, offsetof(Sample, text))}));
    EXPECT_EQ("[T.RunString]\r\n#0x6f=found\r\n", ReadFile(file_));
}

TEST_F(PropMapTest, TheRowAfterTheLastIsNeverRead) {
    Ini("[T.RunString]\r\nID=5\r\nModuleID=6\r\n");
    Sample s;
    // Built by hand because Load adds the end row after the rows it is given. If the engine read
    // past kEnd, numbers[1] would become 6 instead of staying 0.
    const PROP_MAP_ENTRY map[] = {Row(110, 1, 1, offsetof(Sample, numbers)), kEnd,
                                  Row(119, 1, 1, offsetof(Sample, numbers) + sizeof(LONG))};
    auto p = Bstr("T");
    auto f = Bstr(file_);
    EXPECT_EQ(S_OK, IniLoadPropMap(&s, map, kTypeName, StringModule(), -1, p.get(), f.get()));
    EXPECT_EQ(5, s.numbers[0]);
    EXPECT_EQ(0, s.numbers[1]);
    // No map: nothing read or written.
    EXPECT_EQ(S_OK, IniLoadPropMap(&s, nullptr, kTypeName, StringModule(), -1, p.get(), f.get()));
    EXPECT_EQ(S_OK, IniSavePropMap(&s, nullptr, kTypeName, StringModule(), -1, p.get(), f.get()));
    EXPECT_EQ("[T.RunString]\r\nID=5\r\nModuleID=6\r\n", ReadFile(file_));
}

// The prefix and a dot come before the type name, and ":index" follows unless the index is -1. The
// prefix "^" on its own drops both prefix and dot, while "^x" is an ordinary prefix. An empty or
// null prefix still leaves the dot, as in ".RunString:0".
TEST_F(PropMapTest, SectionNamesFollowPrefixAndIndex) {
    const struct {
        const char* prefix;  // nullptr: null BSTR
        LONG index;
        const char* section;
    } cases[] = {
        {"^", -1, "RunString"},
        {"", 0, ".RunString:0"},
        {nullptr, -1, ".RunString"},
        {"RunStrings", 2, "RunStrings.RunString:2"},
        {"^x", 1, "^x.RunString:1"},
        {"Device.RunStrings", 0, "Device.RunStrings.RunString:0"},
        {"^", 99999999, "RunString:99999999"},
        {"Caf\xE9", 3, "Caf\xE9.RunString:3"},
    };
    for (const auto& c : cases) {
        Ini("");
        Sample s;
        s.numbers[0] = 3;
        std::vector<PROP_MAP_ENTRY> map = {Row(110, 1, 1, offsetof(Sample, numbers)), kEnd};
        // The engine is called directly since Load and Save turn the prefix into a std::string,
        // which cannot be made from a null pointer. Here a null prefix reaches the engine as a
        // null BSTR.
        kit::UniqueBstr prefix = c.prefix ? Bstr(c.prefix) : kit::UniqueBstr();
        auto f = Bstr(file_);
        EXPECT_EQ(S_OK, IniSavePropMap(&s, map.data(), kTypeName, StringModule(), c.index, prefix.get(), f.get()));
        EXPECT_EQ(std::string("[") + c.section + "]\r\nID=3\r\n", ReadFile(file_));
        s.numbers[0] = 0;
        EXPECT_EQ(S_OK, IniLoadPropMap(&s, map.data(), kTypeName, StringModule(), c.index, prefix.get(), f.get()));
        EXPECT_EQ(3, s.numbers[0]) << c.section;

        // ObjectSectionName has to agree with the section the save has just written, otherwise
        // code that asks for the name would look in the wrong place.
        EXPECT_EQ(c.section, comobjs::ObjectSectionName(StringModule(), kTypeName, c.index, prefix.get()));
    }
}

// A load of many objects (PropMapLoad) reads each from the section the load
// of one would: indexes in turn across carries of their digits, one asked
// twice, jumps back and forth, no index, a map changed in between.
TEST_F(PropMapTest, ManyObjectsLoadFromTheSectionsOneObjectLoadsFrom) {
    // The steps 9 to 10, 99 to 100 and 999 to 1000 add a digit, 1009 to 1010 carries without
    // adding one, 102 to 7 shortens the number, and -1 drops the index between two that have one.
    // A section name reused from the load before would show up at these steps.
    const LONG indexes[] = {0, 1, 2, 9, 10, 11, 99, 100, 101, 101, 102, 7, 8, 999, 1000, -1, 0, 1, 1009, 1010};
    std::string ini = "[P.RunString]\r\nID=-1\r\nModuleID=-2\r\n";
    // Indexes that occur twice give two sections of the same name, but with equal keys, so it
    // makes no difference which of them is read.
    for (LONG i : indexes)
        if (i >= 0)
            ini += "[P.RunString:" + std::to_string(i) + "]\r\nID=" + std::to_string(i + 5) + "\r\nModuleID=" +
                   std::to_string(i + 7) + "\r\n";
    Ini(ini);
    const std::vector<PROP_MAP_ENTRY> id = {Row(110, 1, 1, offsetof(Sample, numbers)), kEnd};
    const std::vector<PROP_MAP_ENTRY> module = {Row(119, 1, 1, offsetof(Sample, numbers)), kEnd};
    auto p = Bstr("P");
    auto f = Bstr(file_);
    // One object serves the whole run with the same module, prefix and file; the map and the index
    // come with each call. p and f are declared before it and so outlive it.
    comobjs::PropMapLoad load(StringModule(), p.get(), f.get());
    size_t n = 0;
    for (LONG i : indexes) {
        // The map changes at positions 6 and 13, that is at indexes 99 and 999. There ModuleID is
        // read, so index 99 must give 106 and not 104.
        const std::vector<PROP_MAP_ENTRY>& map = (n++ % 7 == 6) ? module : id;
        Sample many;
        Sample one;
        ProfileScope scope;
        EXPECT_EQ(S_OK, load.Load(&many, map.data(), kTypeName, i));
        EXPECT_EQ(S_OK, comobjs::LoadPropMapInScope(&one, map.data(), kTypeName, StringModule(), i, p.get(), f.get()));
        EXPECT_EQ(one.numbers[0], many.numbers[0]) << "index " << i;
        const bool ids = &map == &id;
        // Comparing the two loads would miss an error they share, so the value is also worked out
        // from the index: ID is index + 5 and ModuleID index + 7, and the section without an index
        // holds -1 and -2.
        EXPECT_EQ(i >= 0 ? i + (ids ? 5 : 7) : (ids ? -1 : -2), many.numbers[0]) << "index " << i;
    }
}

TEST_F(PropMapTest, LoadFollowsOneSameAsAndSaveNone) {
    Ini("[T.RunString]\r\nSameAs=Other\r\nID=1\r\n"
        "[Other]\r\nSameAs=Third\r\nID=2\r\n"
        "[Third]\r\nID=3\r\n"
        "[E.RunString]\r\nSameAs=\r\nID=4\r\n");
    Sample s;
    // SameAs=Other moves the whole read to [Other], so ID is 2 and not the section's own 1. A
    // second step to [Third] would give 3.
    EXPECT_EQ(S_OK, Load(s, {Row(110, 1, 1, offsetof(Sample, numbers))}));
    EXPECT_EQ(2, s.numbers[0]) << "the target's own SameAs is an ordinary key";
    EXPECT_EQ(S_OK, Load(s, {Row(110, 1, 1, offsetof(Sample, numbers))}, "E"));
    EXPECT_EQ(4, s.numbers[0]) << "an empty SameAs redirects nowhere";

    // Saving writes into the section itself, next to its SameAs, and a later
    // load still reads the target.
    s.numbers[0] = 9;
    EXPECT_EQ(S_OK, Save(s, {Row(110, 1, 1, offsetof(Sample, numbers))}));
    EXPECT_EQ("Other", Raw(file_, "T.RunString", "SameAs"));
    EXPECT_EQ("9", Raw(file_, "T.RunString", "ID"));
    EXPECT_EQ("2", Raw(file_, "Other", "ID"));
    EXPECT_EQ(S_OK, Load(s, {Row(110, 1, 1, offsetof(Sample, numbers))}));
    EXPECT_EQ(2, s.numbers[0]);
}

TEST_F(PropMapTest, LongSectionNamesLoadBackFromWhereTheyWereSaved) {
    // With ".RunString:4" the section name comes to 312 characters. A name cut on one side, in the
    // save or in the load, would leave numbers[0] at 0.
    const std::string prefix(300, 'p');
    Ini("");
    Sample s;
    s.numbers[0] = 17;
    EXPECT_EQ(S_OK, Save(s, {Row(110, 1, 1, offsetof(Sample, numbers))}, prefix.c_str(), 4));
    s.numbers[0] = 0;
    EXPECT_EQ(S_OK, Load(s, {Row(110, 1, 1, offsetof(Sample, numbers))}, prefix.c_str(), 4));
    EXPECT_EQ(17, s.numbers[0]);

    // A redirection to a long name is followed whole too.
    const std::string target(200, 't');
    Ini("[T.RunString]\r\nSameAs=" + target + "\r\n[" + target + "]\r\nID=23\r\n");
    EXPECT_EQ(S_OK, Load(s, {Row(110, 1, 1, offsetof(Sample, numbers))}));
    EXPECT_EQ(23, s.numbers[0]);
}

TEST_F(PropMapTest, AMissingFileOrSectionLoadsEmptyValues) {
    for (const char* content : {static_cast<const char*>(nullptr), "[Other]\r\nID=5\r\n"}) {
        if (content)
            Ini(content);
        else
            file_ = folder_.Path("missing.ini");
        Sample s;
        // The fields start with contents so that the checks show a load resetting them: the text
        // to an empty BSTR, the number to 0 and the array to null.
        s.text = SysAllocString(COMOBJS_W("old"));
        s.numbers[0] = 5;
        s.counted = static_cast<LONG*>(std::calloc(2, sizeof(LONG)));
        EXPECT_EQ(S_OK, Load(s, {Row(112, 3, 0, offsetof(Sample, text)), Row(110, 1, 1, offsetof(Sample, numbers)),
                                 Row(120, 5, 0, offsetof(Sample, counted))}));
        ASSERT_NE(nullptr, s.text);
        EXPECT_EQ(0u, SysStringLen(s.text));
        EXPECT_EQ(0, s.numbers[0]);
        EXPECT_EQ(nullptr, s.counted);
    }
    EXPECT_FALSE(FileExists(folder_.Path("missing.ini"))) << "a load creates nothing";
}

// A key that is already there keeps its place and gets the new value; a new one goes after the
// section's last key. The rows come as ID, ModuleID, yet the file ends up with ModuleID, Extra,
// ID.
TEST_F(PropMapTest, SaveKeepsOtherKeysAndTheirPlaces) {
    Ini("; catalogue\r\n[T.RunString]\r\nModuleID=old\r\nExtra=keep\r\n\r\n[Next]\r\nk=v\r\n");
    Sample s;
    s.numbers[0] = 1;
    s.numbers[1] = 2;
    EXPECT_EQ(S_OK, Save(s, {Row(110, 1, 1, offsetof(Sample, numbers)),
                             Row(119, 1, 1, offsetof(Sample, numbers) + sizeof(LONG))}));
    EXPECT_EQ((std::vector<std::string>{"ModuleID", "Extra", "ID"}), Keys(file_, "T.RunString"));
    EXPECT_EQ("2", Raw(file_, "T.RunString", "ModuleID"));
    EXPECT_EQ("1", Raw(file_, "T.RunString", "ID"));
    EXPECT_EQ("keep", Raw(file_, "T.RunString", "Extra"));
    EXPECT_EQ("v", Raw(file_, "Next", "k"));
}

// ---- Failing saves ----

TEST_F(PropMapTest, ASaveThatCannotWriteReportsTheSystemError) {
    for (const auto& target : catalogue_test::UnwritableTargets(folder_)) {
        SCOPED_TRACE(target.what);
        // Assigned directly, since Ini would try to create the file.
        file_ = target.file;
        Sample s;
        const HRESULT hr = Save(s, {Row(110, 1, 1, offsetof(Sample, numbers))});
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        // This facility marks an HRESULT made from a system error code, so a general failure such
        // as E_FAIL would not pass.
        EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(hr)) << std::hex << hr;
        EXPECT_FALSE(FileExists(target.file));
    }
}

TEST_F(PropMapTest, ASaveBeyondTheFileSizeLimitFailsAndKeepsTheFile) {
    if (!catalogue_test::FileSizeLimitAvailable()) GTEST_SKIP() << "no file-size limit on this system";
    const std::string before = "[T.RunString]\r\nName=old\r\n";
    Ini(before);
    Sample s;
    // The text is four times the size of the limit set below, so the file cannot be written whole.
    s.text = Bstr(std::string(64 * 1024, 'z')).detach();
    HRESULT hr;
    {
        // The limit covers the save alone; its block ends before the checks read the file again.
        catalogue_test::FileSizeLimit limit(16 * 1024);
        hr = Save(s, {Row(112, 3, 0, offsetof(Sample, text))});
    }
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    // The old contents must be there to the last byte: a failed save may leave neither a shortened
    // file nor an emptied one.
    EXPECT_EQ(before, ReadFile(file_));
}

TEST_F(PropMapTest, LongFileNamesSaveWholeOrFail) {
    // A name far beyond 259 bytes: either the file of that name is written and
    // loads back, or the save fails; never a silent success that wrote nothing
    // or wrote a file under a cut name.
    const std::filesystem::path top = std::filesystem::path(folder_.Path()) / std::string(120, 'd');
    const std::filesystem::path folder = top / std::string(120, 'e');
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Being a local, it is destroyed before the fixture's folder_ member. By then the folder of
    // 120 letters is called "long", and the paths below it are short enough for the folder to be
    // removed.
    catalogue_test::LongFolderRemover remover(top);
    file_ = (folder / "catalogue.ini").string();
    // Makes sure that the system's temporary path and the two long folders together do pass the
    // limit; otherwise the test would prove nothing.
    ASSERT_GT(file_.size(), 260u);
    Sample s;
    s.numbers[0] = 8;
    const HRESULT hr = Save(s, {Row(110, 1, 1, offsetof(Sample, numbers))});
    if (SUCCEEDED(hr)) {
        EXPECT_EQ("[T.RunString]\r\nID=8\r\n", ReadFile(file_));
        s.numbers[0] = 0;
        EXPECT_EQ(S_OK, Load(s, {Row(110, 1, 1, offsetof(Sample, numbers))}));
        EXPECT_EQ(8, s.numbers[0]);
    } else {
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), hr);
        EXPECT_FALSE(FileExists(file_));
        // The first 259 characters are what a buffer of MAX_PATH characters would hold besides its
        // NUL, so a file of that name would betray a silently cut path.
        EXPECT_FALSE(FileExists(file_.substr(0, 259)));
    }
}

}  // namespace
