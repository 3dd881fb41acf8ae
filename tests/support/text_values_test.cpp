#include "runstrings/text_values.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_api.h"
#include "runstrings/string_list_cache.h"
#include "support/catalogue_format.h"
#include "support/ini_access.h"
#include "tests/support/bstr_holder.h"
#include "tests/support/temp_folder.h"

namespace comobjs {
namespace {

using WideString = std::basic_string<OLECHAR>;

using comobjs_test::BstrHolder;
using comobjs_test::TempFolder;

// Byte 0xA4 stands for a carriage return and 0xA6 for a line feed. Each is swapped by itself, so
// "\xA6\xA6" becomes two line feeds and the length never changes. The first literal is split
// before the "b" because a hexadecimal escape would otherwise take that letter as another digit.
TEST(LineBreaks, StoredBytesAndBreaksSwapBothWays) {
    const struct {
        const char* stored;
        const char* text;
    } cases[] = {
        {"a\xA4\xA6" "b", "a\r\nb"},
        {"\xA6\xA6", "\n\n"},
        {"\"q\xA4\"", "\"q\r\""},
        {"plain \xA5\xA3", "plain \xA5\xA3"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The pointer form works in place up to the terminating NUL. For the empty string,
        // &buffer[0] is that NUL, so nothing is changed.
        std::string buffer = c.stored;
        UnescapeLineBreaks(&buffer[0]);
        EXPECT_EQ(c.text, buffer);
        EscapeLineBreaks(&buffer[0]);
        EXPECT_EQ(c.stored, buffer);

        std::string text = c.stored;
        UnescapeLineBreaks(text);
        EXPECT_EQ(c.text, text);
        EscapeLineBreaks(text);
        EXPECT_EQ(c.stored, text);
    }
    // A null pointer is accepted and left alone.
    UnescapeLineBreaks(static_cast<char*>(nullptr));
    EscapeLineBreaks(static_cast<char*>(nullptr));
}

struct ResolveCase {
    const char* raw;
    const char* expected;
};

// Remark cut and trimming, without a string list.
TEST(ResolveTextValue, CutsRemarksOutsideQuotesAndTrimsBlanks) {
    // A semicolon starts a remark only outside quotes, and a quote that never closes protects the
    // rest of the value. In "a"";b" the doubled quote doesn't close the first one, so the
    // semicolon is still inside. Only spaces and tabs are trimmed: "a\r\n;b" keeps its line break.
    const ResolveCase cases[] = {
        {"  value\t ", "value"},
        {"value   ; remark", "value"},
        {"; all remark", ""},
        {"", ""},
        {" \t ", ""},
        {"a\tb  c", "a\tb  c"},
        {"x \"a;b\" y", "x \"a;b\" y"},
        {"\"a;b\";c", "\"a;b\""},
        {"\"a\" ;c", "\"a\""},
        {"a\"\";b", "a\"\""},            // a pair of quotes opens nothing
        {"\"a\"\";b\"", "\"a\"\";b\""},  // nor closes anything
        {"\"open ; never closed", "\"open ; never closed"},
        {"say \"\"hi\"\" ; x", "say \"\"hi\"\""},
        {"a\r\n;b", "a\r\n"},
        {"\"a\r\n;b\"", "\"a\r\n;b\""},
        {"#5", "#5"},
        {"@2", "@2"},  // no file, no reference
        {"caf\xE9", "caf\xE9"},
    };
    for (const auto& c : cases) {
        // The member starts with a text of its own, so a call that stores nothing would be noticed
        // even where the expected result is empty.
        BstrHolder member("old");
        EXPECT_EQ(S_OK, ResolveTextValue(c.raw, member.Out(), nullptr)) << c.raw;
        ASSERT_NE(nullptr, member.Get()) << c.raw;
        EXPECT_EQ(c.expected, member.Narrow()) << c.raw;
    }
}

TEST(ResolveTextValue, StoresWideTextOfTheNarrowCodePage) {
    // Six bytes give six characters, but not by widening each byte: 0xE9 keeps its value, while
    // 0x80 becomes U+20AC.
    BstrHolder member;
    ASSERT_EQ(S_OK, ResolveTextValue("caf\xE9 \x80", member.Out(), nullptr));
    ASSERT_EQ(6u, SysStringLen(member.Get()));
    EXPECT_EQ(0x00E9, member.Get()[3]);
    EXPECT_EQ(0x20AC, member.Get()[5]);  // the euro sign of code page 1252
}

// A null value still stores an empty string, so readers of the member needn't deal with null. Only
// a missing member pointer is an error.
TEST(ResolveTextValue, AlwaysLeavesATextAndChecksItsMember) {
    BstrHolder member;
    EXPECT_EQ(S_OK, ResolveTextValue(nullptr, member.Out(), nullptr));
    ASSERT_NE(nullptr, member.Get());
    EXPECT_EQ(0u, SysStringLen(member.Get()));
    EXPECT_EQ(E_POINTER, ResolveTextValue("x", nullptr, nullptr));
}

TEST(ResolveTextValue, LongValuesStayWhole) {
    const std::string params(5000, 'p');
    BstrHolder member;
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // holds for the whole call.
    ASSERT_EQ(S_OK, ResolveTextValue(("  " + params + "  ; remark").c_str(), member.Out(), nullptr));
    EXPECT_EQ(params, member.Narrow());
}

// A text's stored form built in one pass: the same as the narrow form with
// its line breaks escaped afterwards, wherever the breaks and other
// characters fall.
TEST(StoredText, IsTheNarrowFormWithItsLineBreaksEscaped) {
    // The expected bytes come from ToNarrow, so characters that the code page lacks need no fixed
    // replacement here.
    std::vector<WideString> texts = {
        COMOBJS_W(""), COMOBJS_W("plain"), COMOBJS_W("a\r\nb"), COMOBJS_W("\r"), COMOBJS_W("\n\n"),
        COMOBJS_W("caf\xE9\r\n"), COMOBJS_W("\x20AC\n"), COMOBJS_W("\x4E2D\r"), COMOBJS_W("\x0080\r"),
        // Characters whose low byte is a line break are no line breaks.
        COMOBJS_W("\x010D\x010A"), COMOBJS_W("x\x020Dy\r"),
    };
    // Moves one special character through all 40 positions, so that it falls at the start, in the
    // middle and at the end of any stretch handled at once. Each position adds three texts: a
    // carriage return, a character with the low byte 0x0A, and a character above ASCII directly
    // followed by a line feed. At the last position there is no room for that line feed.
    for (size_t at = 0; at < 40; ++at) {
        WideString text(40, COMOBJS_W('t'));
        text[at] = COMOBJS_W('\r');
        texts.push_back(text);
        text[at] = COMOBJS_W('\x010A');
        texts.push_back(text);
        text[at] = at % 2 ? COMOBJS_W('\xE9') : COMOBJS_W('\x0080');  // the latter without a form of its own byte
        if (at + 1 < text.size()) text[at + 1] = COMOBJS_W('\n');
        texts.push_back(text);
    }
    for (const WideString& text : texts) {
        std::string expected = ToNarrow(text.data(), text.size());
        EscapeLineBreaks(expected);
        // The buffer already holds "k=", which shows that the text is appended and that earlier
        // content stays.
        NarrowBuffer out;
        out.Append("k=", 2);
        AppendStoredText(text.data(), text.size(), out);
        EXPECT_EQ("k=" + expected, std::string(out.data(), out.size())) << ToNarrow(text.data(), text.size());
    }
    NarrowBuffer out;
    AppendStoredText(COMOBJS_W("a\r\nb"), 4, out);
    EXPECT_EQ("a\xA4\xA6" "b", std::string(out.data(), out.size()));
    out.Clear();
    // Cut down to its low byte, U+010D would be 0x0D and would be escaped as a carriage return. It
    // must give one byte, and not that one.
    AppendStoredText(COMOBJS_W("\x010D"), 1, out);
    ASSERT_EQ(1u, out.size());
    EXPECT_NE('\xA4', out.data()[0]);
}

// ---- References to the string list ----

class StringReferences : public ::testing::Test {
protected:
    // Numbers 1 to 3 come from the first section and 4 and 5 from the second, so 6 is the first
    // without a text. The profile functions drop the blanks around entry 3 and its outer quotes,
    // which leaves the blanks inside the quotes as part of the text.
    void SetUp() override {
        StringListCache::Instance().Clear();
        ini_ = folder_.Write("catalog.ini",
                             "[(%s)::Strings]\r\n"
                             "1=First text\r\n"
                             "2=Second text\r\n"
                             "3=  \"  padded ; @1  \"  \r\n"
                             "[:Strings]\r\n"
                             "4=@2\r\n"
                             "5=line\xA4\xA6" "break\r\n");
    }
    // Takes the two-step route: the value's line breaks are restored first, then it is resolved.
    // Texts fetched from the list don't pass through the first step.
    std::string Resolve(const char* raw) {
        std::string buffer = raw;
        UnescapeLineBreaks(buffer);
        BstrHolder member("old");
        EXPECT_EQ(S_OK, ResolveTextValue(buffer.c_str(), member.Out(), ini_.c_str())) << raw;
        EXPECT_NE(nullptr, member.Get());
        return member.Narrow();
    }

    TempFolder folder_;
    std::string ini_;
};

TEST_F(StringReferences, NumbersThatNameATextAreReplaced) {
    // The "@" must come first once blanks are trimmed, so "x@1" and a quoted "@1" stay as they
    // are. Blanks, a plus sign, leading zeros and trailing letters around the number do no harm.
    // Zero, a negative number, no digits, or a number without a text leave the value unchanged.
    const ResolveCase cases[] = {
        {"@2", "Second text"},   {"@ 2", "Second text"},  {"@2abc", "Second text"}, {"@+2", "Second text"},
        {"@02", "Second text"},  {"  @1  ; note", "First text"},                   {"@0", "@0"},
        {"@-2", "@-2"},          {"@", "@"},              {"@abc", "@abc"},         {"@6", "@6"},
        {"@99999999999", "@99999999999"},                 {" x@1", "x@1"},          {"#1", "#1"},
        {"\"@1\"", "\"@1\""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, Resolve(c.raw)) << c.raw;
}

TEST_F(StringReferences, ReplacementsAreStoredAsTheyStand) {
    // Blanks, a semicolon and an "@" inside a text of the list are kept.
    EXPECT_EQ("  padded ; @1  ", Resolve("@3"));
    // Text 4 is itself "@2", and it is stored like that: a replacement is not resolved a second
    // time.
    EXPECT_EQ("@2", Resolve("@4"));
    // The list's own stored line-break bytes are not turned into breaks.
    EXPECT_EQ("line\xA4\xA6" "break", Resolve("@5"));
}

TEST_F(StringReferences, StoredLineBreaksTurnIntoBreaksEvenInsideQuotes) {
    // The first semicolon follows a restored line break inside the quotes and is kept. The second
    // is outside them and cuts the remark, along with the blank before it.
    EXPECT_EQ("\"a\r\n;b\" c", Resolve("\"a\xA4\xA6;b\" c ; remark"));
}

// Values in their stored form, resolved in one pass: the same as restoring
// the line breaks first and resolving then, with and without a string list.
TEST_F(StringReferences, StoredValuesResolveAsTheirUnescapedForm) {
    std::vector<std::string> stored = {
        "plain", "  padded\t ", "a\xA4\xA6" "b", "\xA4lead", "trail\xA6", " \xA4 ", "\xA4;remark", "\xA6 ; r",
        "x \"\xA4;\xA6\" y ; r", "\"q\xA4\"\"\";z", "\"open \xA4; never closed",
        // References: the number is read from the restored text.
        "@2", "@\xA4" "2", "@2\xA6", "@ \xA6 2 ; n", "\xA4@2", "@\xA4", "@0\xA4", "@\xA6-2", "  @1\xA4\xA6  ",
        // Other bytes beside the stored breaks.
        "caf\xE9\xA4\xA6x", "\xE9\xA4", "\xA5\xA3\xA7\xA0", "\x80\xA4", "\xA6\x9F", "", ";", "@",
    };
    // A stored break, and another byte followed by one, at each position
    // around the first blocks.
    for (size_t at = 0; at < 40; ++at) {
        // Each position gives four texts: a stored break, a semicolon in its place, an opening
        // quote in its place, and 0x80 followed by a stored break.
        std::string text(40, 'v');
        text[at] = '\xA4';
        stored.push_back(text);
        std::string remark = text;  // a remark, and a quoted one, around the blocks
        // The semicolon replaces the stored break, so the value is cut to the characters before
        // it; at position 0 nothing is left.
        remark[at] = ';';
        stored.push_back(remark);
        // The quote never closes, so the semicolon three places on doesn't cut the value.
        remark[at] = '"';
        if (at + 3 < remark.size()) remark[at + 3] = ';';
        stored.push_back(remark);
        // 0x80: in the narrow code page of the tests, a character that is
        // not the byte's own value.
        text[at] = '\x80';
        if (at + 1 < text.size()) text[at + 1] = '\xA6';
        stored.push_back(text);
    }
    for (const std::string& value : stored) {
        // Without a file, references stay as written, so both routes are compared with and without
        // replacement.
        for (const char* file : {ini_.c_str(), static_cast<const char*>(nullptr)}) {
            std::string unescaped = value;
            UnescapeLineBreaks(unescaped);
            BstrHolder expected("old");
            ASSERT_EQ(S_OK, ResolveTextValue(unescaped.c_str(), expected.Out(), file)) << value;
            BstrHolder member("old");
            ASSERT_EQ(S_OK, ResolveStoredTextValue(value.c_str(), member.Out(), file)) << value;
            ASSERT_NE(nullptr, member.Get());
            // Compares by the BSTR's own length, not up to the first NUL, so a wrong length is
            // noticed as well.
            EXPECT_EQ(WideString(expected.Get(), expected.Get() + SysStringLen(expected.Get())),
                      WideString(member.Get(), member.Get() + SysStringLen(member.Get())))
                << value << (file ? " with the list" : "");
        }
    }
    // Written-out results, because comparing the two routes would miss a mistake they share. In
    // "@\xA4" "2" the restored carriage return is passed over like a blank before the number. In
    // "\xA4@2" it is not trimmed, so the "@" no longer comes first and the value stays.
    const ResolveCase pinned[] = {
        {"@\xA4" "2", "Second text"},  {"@2\xA6", "Second text"}, {"\xA4@2", "\r@2"},
        {"caf\xE9\xA4\xA6x", "caf\xE9\r\nx"}, {" \xA4 ", "\r"},        {"@5", "line\xA4\xA6" "break"},
        {"\x80\xA4", "\x80\r"},
    };
    for (const auto& c : pinned) {
        BstrHolder member("old");
        ASSERT_EQ(S_OK, ResolveStoredTextValue(c.raw, member.Out(), ini_.c_str())) << c.raw;
        EXPECT_EQ(c.expected, member.Narrow()) << c.raw;
    }
    EXPECT_EQ(E_POINTER, ResolveStoredTextValue("x", nullptr, nullptr));
    BstrHolder none("old");
    ASSERT_EQ(S_OK, ResolveStoredTextValue(nullptr, none.Out(), nullptr));
    ASSERT_NE(nullptr, none.Get());
    EXPECT_EQ(0u, SysStringLen(none.Get()));
}

// A stored value handed over as a stretch of a larger text: what the
// value's own bytes up to their first NUL give, whatever follows them.
TEST_F(StringReferences, StoredValuesOfAStretchEndAtItsEndOrItsFirstNul) {
    // Literals whole, NULs and all.
    const auto whole = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
    // These mix closed, doubled and open quotes, remarks, stored breaks and NULs, so that cutting
    // them at any length ends in a different state. In the fourth, the doubled quote opens
    // nothing, so the first semicolon behind it already starts the remark.
    const std::string texts[] = {
        std::string("  Scans \"the\" document ; into \"folder\" 12. ; \"x") + '\xA4' + "y",
        whole("ab\0;cd"),
        whole("\"quoted \0 ; still\"; r"),
        std::string(20, 'q') + "\"\"" + std::string(20, ';') + "\"" + std::string(17, 'z'),
        std::string("@2") + std::string(1, '\0') + "tail",
    };
    for (const std::string& text : texts) {
        // Takes each length from nothing to the whole text. The first 12 bytes of the first text
        // end just before the closing quote of "the", and the result must be Scans "the with the
        // quote left open.
        for (size_t n = 0; n <= text.size(); ++n) {
            const std::string own(text, 0, n);  // its bytes, a NUL after them
            BstrHolder expected("old");
            ASSERT_EQ(S_OK, ResolveStoredTextValue(own.c_str(), expected.Out(), ini_.c_str()));
            BstrHolder member("old");
            // The bytes behind the stretch are still in memory and no NUL marks its end, so
            // reading one too far would change the result.
            ASSERT_EQ(S_OK, ResolveStoredTextValue(std::string_view(text.data(), n), member.Out(), ini_.c_str()));
            ASSERT_NE(nullptr, member.Get());
            EXPECT_EQ(WideString(expected.Get(), expected.Get() + SysStringLen(expected.Get())),
                      WideString(member.Get(), member.Get() + SysStringLen(member.Get())))
                << "the first " << n << " bytes of \"" << text << "\"";
        }
    }
    EXPECT_EQ(E_POINTER, ResolveStoredTextValue(std::string_view("x"), nullptr, nullptr));
}

TEST_F(StringReferences, LookupGivesTheTextOrNothing) {
    std::string text;
    EXPECT_EQ(S_OK, LookupIndirectString(1, ini_.c_str(), text));
    EXPECT_EQ("First text", text);
    for (LONG n : {LONG{0}, LONG{-1}, LONG{6}, LONG{1000000}}) {
        text = "stale";
        EXPECT_EQ(S_FALSE, LookupIndirectString(n, ini_.c_str(), text)) << n;
        EXPECT_EQ("", text);
    }
    EXPECT_EQ(E_INVALIDARG, LookupIndirectString(1, nullptr, text));
    EXPECT_EQ(E_INVALIDARG, LookupIndirectString(1, "", text));
    EXPECT_EQ(S_OK, LookupIndirectString(2, ini_.c_str(), text));
    EXPECT_EQ("Second text", text);
}

// An entry's texts as the load reads them: raw read, line breaks, resolution.
TEST(CatalogueTexts, ReadThroughTheStringsFileBesideTheIniFile) {
    StringListCache::Instance().Clear();
    TempFolder folder;
    folder.Write("texts.ini", "[(%s)::Strings]\r\n1=a\r\n2=b\r\n3=Scanner\r\n4=d\r\n");
    const std::string ini = folder.Write(
        "tools.ini",
        "[:Strings]\r\nFileName=.\\texts.ini\r\n"
        "[RunStrings.RunString:0]\r\n"
        "Exe=C:\\Tools\\scan.exe    ; the scanner\r\n"
        "Params=/mode \"a;b\"\r\n"
        "DisplayTitle=@3\r\n"
        "DisplayMessage=Line one\xA4\xA6Line two\r\n");
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {{"Exe", "C:\\Tools\\scan.exe"},
                 {"Params", "/mode \"a;b\""},
                 {"DisplayTitle", "Scanner"},
                 {"DisplayMessage", "Line one\r\nLine two"},
                 {"VuvedID", ""}};
    for (const auto& c : cases) {
        std::string raw;
        ASSERT_EQ(S_OK, ReadProfileText(catalogue_format::IndexedSectionName("RunStrings.RunString", 0).c_str(), c.key, ini.c_str(), raw));
        UnescapeLineBreaks(raw);
        BstrHolder member;
        ASSERT_EQ(S_OK, ResolveTextValue(raw.c_str(), member.Out(), ini.c_str()));
        EXPECT_EQ(c.expected, member.Narrow()) << c.key;
    }
}

}  // namespace
}  // namespace comobjs
