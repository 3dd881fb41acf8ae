// Writes: each case starts from a file (or none), makes a few writes and
// compares the whole file with the bytes expected. A write changes the one
// line it concerns and leaves every other byte as it was.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows_api.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

// One call to Write. The two nulls choose the operation, and a null key wins over the value: {"A",
// nullptr, "ignored"} deletes the section although a value is given. An empty string is not a
// null: "" as value stores an empty value, and "" as key or section is a name like another.
struct Op {
    const char* section;
    const char* key;    // null: delete the section
    const char* value;  // null: delete the key
};

// The texts are std::string and not const char* so that NUL bytes in a file can be held and
// compared. An empty initial text would be a file of no bytes, which is a different start from no
// file.
struct WriteCase {
    const char* what;
    std::optional<std::string> initial;  // none: the file does not exist
    std::vector<Op> ops;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriteCase. Without it a failing case would be reported by a dump of the object's bytes instead
// of its description.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class WriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, ChangesOnlyTheLineItConcerns) {
    TestFolder folder;
    const WriteCase& c = GetParam();
    // Without an initial text only the path is formed, so the first write itself has to create the
    // file.
    const std::string path = c.initial ? folder.Write("w.ini", *c.initial) : folder.Path("w.ini");
    for (const Op& op : c.ops) {
        // Starts at a value that is not a success code, so the check below proves that a
        // successful Write sets the error to 0. Started at 0, it would also pass if Write never
        // touched it.
        uint32_t error = 1234;
        EXPECT_TRUE(Write(op.section, op.key, op.value, path, &error));
        EXPECT_EQ(error, 0u);
    }
    EXPECT_EQ(ReadBytes(path), c.expected);
    // What the engine now answers is what a fresh read of the file answers.
    if (!c.ops.empty() && c.ops.back().key && c.ops.back().value) {
        // Only a last operation that stored a value is read back; after a delete there is no value
        // of its own to ask for.
        const Op& last = c.ops.back();
        // The two answers are compared with each other and not with op.value, because the value
        // stored may differ from the value passed: "  v  " is stored as "k=v  ". This read must
        // come before the cache is dropped, or both answers would come from the file.
        const std::string cached = Value(last.section, last.key, path);
        ForgetCachedFiles();
        EXPECT_EQ(Value(last.section, last.key, path), cached);
    }
}

// The expected texts also fix where a new line goes. In the case that deletes b and then adds n,
// the last key left is a=1, so n=3 lands right after it and before ;c, not where b=2 stood. Texts
// that hold a NUL need the s suffix in both columns: as plain literals they would end at that NUL,
// which here is the first byte, and compare as empty.
INSTANTIATE_TEST_SUITE_P(
    Golden, WriteTest,
    ::testing::Values(
        WriteCase{"new file", std::nullopt, {{"App", "key", "string"}}, "[App]\r\nkey=string\r\n"},
        WriteCase{"build-up of keys and sections",
                  std::nullopt,
                  {{"App1", "key1", "string1"}, {"App2", "key2", "string2"}, {"App1", "key3", "string3"},
                   {"App3", "key4", ""}},
                  "[App1]\r\nkey1=string1\r\nkey3=string3\r\n[App2]\r\nkey2=string2\r\n[App3]\r\nkey4=\r\n"},
        WriteCase{"new key after the last key, before blank line and comment",
                  "[a]\r\nx=1\r\n\r\n;c\r\n[b]\r\ny=2\r\n",
                  {{"a", "z", "3"}},
                  "[a]\r\nx=1\r\nz=3\r\n\r\n;c\r\n[b]\r\ny=2\r\n"},
        WriteCase{"new key in a section without keys goes after the header", "[a]\r\n\r\n[b]\r\n",
                  {{"a", "k", "v"}}, "[a]\r\nk=v\r\n\r\n[b]\r\n"},
        WriteCase{"new key after a bare line (it is a key)", "[a]\r\nflag\r\n;c\r\n", {{"a", "k", "v"}},
                  "[a]\r\nflag\r\nk=v\r\n;c\r\n"},
        WriteCase{"changed value keeps everything else", "  ; top\n[a]\n  x = 1  \ny=2\n\n", {{"a", "X", "9"}},
                  "  ; top\n[a]\nx=9\ny=2\n\n"},
        WriteCase{"changed value keeps the line's own line end", "[a]\r\nx=1\ny=2\r\n", {{"a", "x", "9"}},
                  "[a]\r\nx=9\ny=2\r\n"},
        WriteCase{"the same value leaves the file alone", "[a]\r\n  x = 1 ; \r\n", {{"a", "x", "1 ;"}},
                  "[a]\r\n  x = 1 ; \r\n"},
        WriteCase{"a quoted value is replaced by the plain one", "[a]\r\nx=\"1\"\r\n", {{"a", "x", "1"}},
                  "[a]\r\nx=1\r\n"},
        WriteCase{"header keeps its spelling", "[SeC]\r\nKey=1\r\n", {{"sec", "KEY", "2"}, {"SEC", "new", "3"}},
                  "[SeC]\r\nKey=2\r\nnew=3\r\n"},
        WriteCase{"new section at the end, no blank line before", "[a]\r\nx=1\r\n\r\n", {{"b", "k", "v"}},
                  "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        WriteCase{"last line without line end gets one", "[a]\r\nx=1", {{"b", "k", "v"}},
                  "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        WriteCase{"new key after a last line without line end", "[a]\r\nx=1", {{"a", "y", "2"}},
                  "[a]\r\nx=1\r\ny=2\r\n"},
        WriteCase{"header as the last line without line end", "[a]", {{"a", "y", "2"}}, "[a]\r\ny=2\r\n"},
        WriteCase{"LF file gets LF lines", "[a]\nx=1\n", {{"a", "y", "2"}, {"b", "k", "v"}},
                  "[a]\nx=1\ny=2\n[b]\nk=v\n"},
        WriteCase{"CR file gets CR lines", "[a]\rx=1\r", {{"b", "k", "v"}}, "[a]\rx=1\r[b]\rk=v\r"},
        WriteCase{"bytes before the first section are kept, NULs too", "\0\x01junk\r\n;c\r\n[a]\r\n"s,
                  {{"a", "k", "v"}}, "\0\x01junk\r\n;c\r\n[a]\r\nk=v\r\n"s},
        WriteCase{"keys before the first header are not section \"\"", "k=1\r\n", {{"", "k", "2"}},
                  "k=1\r\n[]\r\nk=2\r\n"},
        WriteCase{"writes go to the first of duplicate sections", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n",
                  {{"s", "k", "3"}, {"s", "j", "4"}}, "[s]\r\nk=3\r\nj=4\r\n[S]\r\nk=2\r\n"},
        WriteCase{"writes go to the first of duplicate keys", "[s]\r\nk=1\r\nk=2\r\n", {{"s", "k", "3"}},
                  "[s]\r\nk=3\r\nk=2\r\n"},
        WriteCase{"a bare line gets its value", "[s]\r\n  flag  \r\n", {{"s", "flag", "1"}}, "[s]\r\nflag=1\r\n"},
        WriteCase{"value loses leading blanks, keeps trailing ones", std::nullopt, {{"s", "k", "  v  "}},
                  "[s]\r\nk=v  \r\n"},
        WriteCase{"new names lose leading blanks, keep trailing ones", std::nullopt, {{"  New  ", "  key  ", "v"}},
                  "[New  ]\r\nkey  =v\r\n"},
        WriteCase{"blanks around names asked for find the existing ones", "[s]\r\nk=1\r\n", {{" s ", " k ", "2"}},
                  "[s]\r\nk=2\r\n"},
        WriteCase{"key \"\"", std::nullopt, {{"s", "", "v"}}, "[s]\r\n=v\r\n"},
        WriteCase{"section \"\"", std::nullopt, {{"", "k", "v"}}, "[]\r\nk=v\r\n"},
        WriteCase{"delete a key", "[s]\r\na=1\r\nb=2\r\nc=3\r\n", {{"s", "b", nullptr}}, "[s]\r\na=1\r\nc=3\r\n"},
        WriteCase{"delete the last key leaves the header", "[s]\r\na=1\r\n[t]\r\n", {{"s", "a", nullptr}},
                  "[s]\r\n[t]\r\n"},
        WriteCase{"delete a missing key changes nothing", "[s]\r\na=1", {{"s", "b", nullptr}, {"t", "b", nullptr}},
                  "[s]\r\na=1"},
        WriteCase{"delete the first of duplicate keys", "[s]\r\nk=1\r\nk=2\r\n", {{"s", "K", nullptr}},
                  "[s]\r\nk=2\r\n"},
        WriteCase{"new key after deleting the last one goes after the last remaining key",
                  "[s]\r\na=1\r\n;c\r\nb=2\r\n\r\n", {{"s", "b", nullptr}, {"s", "n", "3"}},
                  "[s]\r\na=1\r\nn=3\r\n;c\r\n\r\n"},
        WriteCase{"delete a section with its comments", "[a]\r\nx=1\r\n;c\r\n\r\n[b]\r\ny=2\r\n", {{"A", nullptr, "ignored"}},
                  "[b]\r\ny=2\r\n"},
        WriteCase{"delete the first of duplicate sections", "[a]\r\nx=1\r\n[b]\r\n[A]\r\nx=2\r\n",
                  {{"a", nullptr, nullptr}, {"a", "y", "3"}}, "[b]\r\n[A]\r\nx=2\r\ny=3\r\n"},
        WriteCase{"deletes take the names as they stand", "[s]\r\nk=1\r\n",
                  {{" s", "k", nullptr}, {"s", "k ", nullptr}, {"s ", nullptr, nullptr}}, "[s]\r\nk=1\r\n"},
        WriteCase{"delete a missing section changes nothing", "[a]\r\n", {{"b", nullptr, nullptr}}, "[a]\r\n"},
        WriteCase{"delete a key of a missing file creates it empty", std::nullopt, {{"s", "k", nullptr}}, ""},
        WriteCase{"delete a section of a missing file creates it empty", std::nullopt, {{"s", nullptr, nullptr}}, ""},
        WriteCase{"delete then add a section goes to the end", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n",
                  {{"a", nullptr, nullptr}, {"a", "x", "9"}}, "[b]\r\ny=2\r\n[a]\r\nx=9\r\n"},
        WriteCase{"UTF-8 byte-order mark: the glued header is not found", "\xEF\xBB\xBF[a]\r\nk=1\r\n",
                  {{"a", "k", "2"}}, "\xEF\xBB\xBF[a]\r\nk=1\r\n[a]\r\nk=2\r\n"},
        WriteCase{"Windows-1252 bytes are written as they are", std::nullopt, {{"\xC4", "\xE9", "\x80\xFF"}},
                  "[\xC4]\r\n\xE9=\x80\xFF\r\n"},
        WriteCase{"a value with line breaks is written raw and read as the file reads",
                  std::nullopt, {{"s", "k", "a\r\n[t]\r\nx=1"}, {"t", "x", "2"}}, "[s]\r\nk=a\r\n[t]\r\nx=2\r\n"},
        WriteCase{"a key with an equals sign reads as the file reads", std::nullopt, {{"s", "a=b", "c"}, {"s", "a", "d"}},
                  "[s]\r\na=d\r\n"},
        WriteCase{"a key that makes a header reads as the file reads", std::nullopt,
                  {{"s", "[t", "x]"}, {"t=x", "k", "1"}}, "[s]\r\n[t=x]\r\nk=1\r\n"},
        WriteCase{"a section name with a bracket", std::nullopt, {{"a]b", "k", "1"}, {"a]b", "j", "2"}},
                  "[a]b]\r\nk=1\r\nj=2\r\n"}));

// Sections large enough to be indexed behave as small ones do.
TEST(LargeSections, KeepFirstWinsAndOrderWhenIndexed) {
    TestFolder folder;
    std::string content = "[big]\r\n";
    // The 100 keys k0 to k99 each have their own number as value, so a lookup or change that hits
    // a wrong line shows up as a wrong number.
    for (int i = 0; i < 100; ++i) content += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // The duplicate of k5 differs in letter case and stands last, so an index in which later keys
    // replace earlier ones would answer "dup". The comment after it shows whether a new key is put
    // behind the last key or at the end of the section.
    content += "K5=dup\r\n;tail\r\n";
    const std::string path = folder.Write("big.ini", content);

    // Both lookups depend on names being compared without regard to case: k5 must meet the first
    // of k5 and K5, and K99 must find k99.
    EXPECT_EQ(Value("big", "k5", path), "5");
    EXPECT_EQ(Value("big", "K99", path), "99");
    ASSERT_TRUE(Write("big", "k5", nullptr, path));
    EXPECT_EQ(Value("big", "k5", path), "dup") << "the duplicate shows once the first is gone";
    // The second delete takes the line K5=dup, the only one left under that name. After it the
    // lookup must fall back to the default, so the index may not keep an entry for either line.
    ASSERT_TRUE(Write("big", "k5", nullptr, path));
    EXPECT_EQ(Value("big", "k5", path), "<def>");
    // K5=dup was the last key line and is gone by now, so the new key has to follow k99=99 and
    // come before ;tail.
    ASSERT_TRUE(Write("big", "new", "n", path));
    // Changes a line in the middle after two deletes and an insertion, so positions remembered
    // from before those edits would no longer do.
    ASSERT_TRUE(Write("big", "k7", "seven", path));

    std::string expected = "[big]\r\n";
    for (int i = 0; i < 100; ++i) {
        // Key 5 is absent altogether, since both of its lines were deleted.
        if (i == 5) continue;
        expected += "k" + std::to_string(i) + "=" + (i == 7 ? "seven" : std::to_string(i)) + "\r\n";
    }
    expected += "new=n\r\n;tail\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(Utf16Writes, KeepTheFileUtf16) {
    TestFolder folder;
    const std::string path = folder.Write("u.ini", Utf16File(u"; \u00e9t\u00e9\r\n[S]\r\nk=\u20ac\r\n"));
    // The arguments are Windows-1252 bytes: 0x80 is the euro sign U+20AC and 0xE9 is U+00E9. The
    // file already holds the euro sign alone, so the added letter makes this a real change of the
    // value.
    ASSERT_TRUE(Write("s", "k", "\x80\xE9", path));
    ASSERT_TRUE(Write("s", "n\xE9", "1", path));
    // No section of this name exists, so a header with U+00C4 is appended, in UTF-16 like the
    // rest.
    ASSERT_TRUE(Write("\xC4", "k", "2", path));
    EXPECT_EQ(ReadBytes(path),
              Utf16File(u"; \u00e9t\u00e9\r\n[S]\r\nk=\u20ac\u00e9\r\nn\u00e9=1\r\n[\u00c4]\r\nk=2\r\n"));
    EXPECT_EQ(Value("\xC4", "K", path), "2");
}

TEST(Utf16Writes, KeepUnpairedSurrogatesAndAnOddLastByte) {
    TestFolder folder;
    std::u16string text = u"[s]\r\nk=";
    text += static_cast<char16_t>(0xD800);
    text += u"\r\n";
    std::string bytes = Utf16File(text);
    // Makes the length odd: the last byte is half a UTF-16 unit and belongs to no character.
    bytes += '\x7F';
    const std::string path = folder.Write("u.ini", bytes);
    ASSERT_TRUE(Write("s", "j", "1", path));
    // The new line goes between the text and the odd byte. Put after that byte, its units would
    // start one byte off and be read as other characters.
    std::string expected = Utf16File(text + u"j=1\r\n");
    expected += '\x7F';
    EXPECT_EQ(ReadBytes(path), expected);
}

// A write that must be refused at the call itself. The same arguments are tried outside and inside
// a scope and must give the same error both times.
struct FailureCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    const char* file;  // relative to the test folder; "" as it stands
    uint32_t error;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class WriteFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteFailureTest, FailsWithTheWin32Error) {
    TestFolder folder;
    // A regular file for the case "file/w.ini", which uses it as if it were a folder.
    folder.Write("file", "x");
    const FailureCase& c = GetParam();
    // The empty name has to reach Write empty, so it is not joined to the folder. The name "." is
    // joined and so names the test folder itself.
    const std::string path = *c.file ? folder.Path(c.file) : std::string();
    // Taken after "file" is made, so the comparison at the end sees only what the failing writes
    // would add or remove.
    const std::vector<std::string> before = folder.Entries();
    for (const bool inScope : {false, true}) {
        if (inScope) profile::ScopeEnter();
        // Every expected error is non-zero, so a Write that fails without setting the error is
        // caught.
        uint32_t error = 0;
        EXPECT_FALSE(Write(c.section, c.key, c.value, path, &error)) << (inScope ? "in a scope" : "");
        EXPECT_EQ(error, c.error) << (inScope ? "in a scope" : "");
        if (inScope) {
            // The leave pairs with the ScopeEnter above. The checks between them are EXPECT and
            // not ASSERT, because returning early would leave the scope open for the tests that
            // follow.
            EXPECT_EQ(profile::ScopeLeave(), 0u) << "nothing was deferred";
        }
    }
    EXPECT_EQ(folder.Entries(), before) << "nothing created";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WriteFailureTest,
    ::testing::Values(
        FailureCase{"null section", nullptr, "k", "v", "w.ini", ERROR_FILE_NOT_FOUND},
        FailureCase{"null section and key", nullptr, nullptr, "v", "w.ini", ERROR_FILE_NOT_FOUND},
        FailureCase{"all null only flushes", nullptr, nullptr, nullptr, "w.ini", ERROR_FILE_NOT_FOUND},
        FailureCase{"empty file name", "s", "k", "v", "", ERROR_ACCESS_DENIED},
        FailureCase{"missing folder", "s", "k", "v", "nowhere/w.ini", ERROR_PATH_NOT_FOUND},
        FailureCase{"folder is a regular file", "s", "k", "v", "file/w.ini", ERROR_PATH_NOT_FOUND},
        FailureCase{"file is a folder", "s", "k", "v", ".", ERROR_ACCESS_DENIED},
        FailureCase{"delete in a missing folder", "s", "k", nullptr, "nowhere/w.ini", ERROR_PATH_NOT_FOUND}));

// Many writes of one scope, spread over the file (changed, deleted and added
// keys, a deleted and a new section), against the text they must give: the
// file is written from the document's pieces when they are few, joined
// first when there are many.
TEST(ScopedWrites, SpreadOverTheFileGiveTheTextExpected) {
    // The step sets how many sections change: 1 changes all 300, 7 changes 43 (0, 7, up to 294)
    // and 100 changes three (0, 100 and 200).
    for (const int every : {1, 7, 100}) {
        std::string before, expected;
        for (int i = 0; i < 300; ++i) {
            const std::string n = std::to_string(i);
            before += "[s" + n + "]\r\nk=old" + n + "\r\nx=1\r\n;c\r\n";
            // Section 150 is deleted whole, with its keys and its comment, so it adds nothing to
            // the expected text at any step.
            expected += i == 150 ? "" : "[s" + n + "]\r\n";
            if (i == 150) continue;
            if (i % every != 0) {
                expected += "k=old" + n + "\r\nx=1\r\n;c\r\n";
            } else if (i % 2) {
                // Odd sections gain a key: it goes after x=1, the last key, and before the
                // comment.
                expected += "k=new" + n + "\r\nx=1\r\nadded=" + n + "\r\n;c\r\n";
            } else {
                // Even sections lose x, so only the changed k and the comment remain.
                expected += "k=new" + n + "\r\n;c\r\n";
            }
        }
        // The text ends without a line end, so the section appended later must first complete this
        // line; the expected text therefore has a line end after ;tail.
        before += ";tail";
        expected += ";tail\r\n[new]\r\nk=v\r\n";
        TestFolder folder;
        const std::string path = folder.Write("w.ini", before);
        profile::ScopeEnter();
        // Must choose the same sections as i % every == 0 above. With a step of 1 it also edits
        // section 150, which is then deleted in the same scope, so those pending edits must vanish
        // with it.
        for (int i = 0; i < 300; i += every) {
            const std::string section = "s" + std::to_string(i);
            const std::string value = "new" + std::to_string(i);
            ASSERT_TRUE(Write(section.c_str(), "k", value.c_str(), path));
            if (i % 2)
                ASSERT_TRUE(Write(section.c_str(), "added", std::to_string(i).c_str(), path));
            else
                ASSERT_TRUE(Write(section.c_str(), "x", nullptr, path));
        }
        ASSERT_TRUE(Write("s150", nullptr, nullptr, path));
        ASSERT_TRUE(Write("new", "k", "v", path));
        // The writes of the scope reach the file here, so the bytes can only be compared after
        // this call; 0 means that the file was written.
        EXPECT_EQ(profile::ScopeLeave(), 0u);
        EXPECT_EQ(ReadBytes(path), expected) << "every " << every << "th section changed";
        // Section 1 is a multiple of the step only when the step is 1; at 7 and 100 it must still
        // give its old value.
        EXPECT_EQ(Value("s1", "k", path), every == 1 ? "new1" : "old1");
    }
}

TEST(WriteFailures, LeaveTheFileAndTheCachedCopyAsTheyWere) {
    TestFolder folder;
    const std::string sub = folder.Path("sub");
    // The folder has to exist for now: a write into a missing folder is refused at once, even in a
    // scope, and nothing would be left pending.
    std::filesystem::create_directory(sub);
    const std::string path = folder.Path("sub/w.ini");
    profile::ScopeEnter();
    ASSERT_TRUE(Write("s", "k", "v", path));
    // Inside the scope a read already sees the pending value, before any file has been written.
    EXPECT_EQ(Value("s", "k", path), "v");
    std::filesystem::remove_all(sub);  // the write at the scope's end cannot succeed
    // Write has already reported success, so the failure can only be told by the result of leaving
    // the scope.
    EXPECT_EQ(profile::ScopeLeave(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Value("s", "k", path), "<def>") << "the pending write is dropped";
    // A failed write must not bring the removed folder back.
    EXPECT_FALSE(Exists(sub));
}

}  // namespace
}  // namespace profile_test
