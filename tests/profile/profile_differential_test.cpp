// The engine against kernel32's profile functions on the same generated
// files: every read must agree, and files written from scratch by the same
// writes must be byte-identical. Runs where kernel32 is at hand (Windows,
// or Wine on the build machines).
//
// Where Wine is known to answer otherwise than Windows, the case is left out
// of the comparison and counted under the fact's name; each such rule says
// what Wine does. Everything else that differs is a fault of the engine.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile_document.h"
#include "platform/profile/profile_output.h"
#include "platform/profile/profile_text.h"
#include "platform/profile_scope.h"
#include "platform/windows_api.h"
#include "tests/profile/profile_case_generator.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

using profile::detail::Document;
using profile::detail::LineKind;
using profile::detail::StripOuterQuotes;
using profile::detail::TrimBlanks;
using profile::detail::TrimTrailingSpaces;

// PROFILE_DIFF_SEED picks other cases for a longer search by hand.
uint64_t Seed() {
    const char* seed = std::getenv("PROFILE_DIFF_SEED");
    return seed && *seed ? std::strtoull(seed, nullptr, 10) : 20240611;
}
constexpr int kFiles = 200;
constexpr int kQuestionsPerFile = 60;
constexpr int kWriteSequences = 100;
constexpr uint32_t kBig = 1 << 17;  // more than any generated file holds

const char* Ptr(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

struct Answer2 {
    uint32_t returned;
    std::vector<char> buf;
};

Answer2 EngineString(const Question& q, const std::string& path, uint32_t size) {
    Answer2 a{0, std::vector<char>(size + 8, '#')};
    a.returned = profile::GetString(Ptr(q.section), Ptr(q.key), Ptr(q.def), a.buf.data(), size, path.c_str());
    return a;
}

Answer2 SystemString(const Question& q, const std::string& path, uint32_t size) {
    Answer2 a{0, std::vector<char>(size + 8, '#')};
    a.returned = GetPrivateProfileStringA(Ptr(q.section), Ptr(q.key), Ptr(q.def), a.buf.data(), size, path.c_str());
    return a;
}

bool IsListQuestion(const Question& q) { return !q.section || !q.key; }

// Why a question is left out of the comparison, or null.
const char* KnownWineDifference(const Question& q, const GeneratedFile& file, Document& doc, const std::string& path) {
    // F12: on Windows "[]" is section "" and keys before the first header
    // belong to no section; Wine answers every question about section ""
    // with the default (and keeps keys before the first header there).
    if (q.section && TrimBlanks(*q.section).empty()) return "F12";

    // F13: Wine finds a ';' line by a lookup (";coke=zero" answers "zero"
    // for key ";coke"); on Windows it is a comment.
    if (q.key && !TrimBlanks(*q.key).empty() && TrimBlanks(*q.key)[0] == ';') return "F13";

    const Answer2 full = EngineString(q, path, kBig);
    // A list ends in two NULs; the last name's NUL is counted.
    const bool answerIsList = full.returned > 0 && full.buf[full.returned - 1] == '\0';

    if (q.asInt) {
        // F24: Wine reads "0x", "0o" and "0b" prefixes and parses through a
        // 30-character buffer; Windows reads decimal digits of the whole text.
        std::string_view text(full.buf.data());
        text = profile::detail::TrimLeadingBlanks(text);
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
        if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) return "F24";
        if (full.returned >= 29) return "F24";
        return nullptr;
    }

    if (IsListQuestion(q) && answerIsList && full.returned + 2 > q.size && q.size >= 2) {
        // F9: Wine ends a cut list with one NUL (Windows two); and with room
        // for no name at all it answers the default.
        if (q.size == 2) return "F9";
    }

    // F3: when the unquoted value is exactly size - 1 long Wine returns one
    // byte less ("double" in quotes into 7 bytes gives "doubl").
    if (q.size > 0 && !answerIsList) {
        const std::string_view def = q.def ? q.def->c_str() : "";
        std::string_view raw = q.key ? TrimTrailingSpaces(def) : def;
        if (q.section && q.key) {
            const std::string section = doc.FromNarrow(*q.section);
            const std::string key = doc.FromNarrow(*q.key);
            if (const auto match = doc.FindKey(section, key); match.hasValue) raw = match.value;
        }
        if (StripOuterQuotes(raw).size() != raw.size() && full.returned == q.size - 1) return "F3";
    }
    return nullptr;
}

// Wine's reader drops a key line without a name that follows another one
// (blank lines between do not count): "=a", "=b" lists one empty name, and
// a rewrite of the file loses "=b". Not among the known facts, but Windows
// keeps every line it does not change, so such files are left out.
bool HasFollowingNamelessKeys(const std::string& text) {
    bool previousNameless = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = profile::detail::TrimLeadingBlanks(std::string_view(text).substr(pos, end - pos));
        if (!line.empty()) {
            const bool nameless = line[0] == '=';
            if (nameless && previousNameless) return true;
            previousNameless = nameless;
        }
        pos = end + 1;
    }
    return false;
}

struct Tally {
    int files = 0;
    int questions = 0;
    int writes = 0;
    std::map<std::string, int> skipped;
};

TEST(Differential, ReadsAgreeWithKernel32) {
    TestFolder folder;
    CaseRandom random(Seed());
    Tally tally;
    for (int f = 0; f < kFiles; ++f) {
        const GeneratedFile file = GenerateFile(random);
        const std::string bytes = FileBytes(file);
        // Written an hour ago, so that Wine keeps its parsed copy too.
        const std::string path = folder.Write("r" + std::to_string(f) + ".ini", bytes);
        Document doc = Document::Parse(bytes);
        if (HasFollowingNamelessKeys(file.narrow)) {
            ++tally.skipped["nameless keys in a row"];
            for (int n = 0; n < kQuestionsPerFile; ++n) GenerateQuestion(random, file);  // keeps the sequence
            continue;
        }
        ++tally.files;
        for (int n = 0; n < kQuestionsPerFile; ++n) {
            const Question q = GenerateQuestion(random, file);
            if (const char* fact = KnownWineDifference(q, file, doc, path)) {
                ++tally.skipped[fact];
                continue;
            }
            ++tally.questions;
            const std::string where = "file " + std::to_string(f) + " " + Escape(file.narrow) + "\nsection " +
                                      (q.section ? "\"" + Escape(*q.section) + "\"" : "null") + " key " +
                                      (q.key ? "\"" + Escape(*q.key) + "\"" : "null") + " default " +
                                      (q.def ? "\"" + Escape(*q.def) + "\"" : "null") + " size " +
                                      std::to_string(q.size) + (file.utf16 ? " (UTF-16)" : "");
            if (q.asInt) {
                const uint32_t mine = profile::GetInt(Ptr(q.section), Ptr(q.key), q.intDefault, path.c_str());
                const uint32_t theirs = GetPrivateProfileIntA(Ptr(q.section), Ptr(q.key), q.intDefault, path.c_str());
                ASSERT_EQ(mine, theirs) << "GetInt, default " << q.intDefault << "\n" << where;
                continue;
            }
            const Answer2 mine = EngineString(q, path, q.size);
            const Answer2 theirs = SystemString(q, path, q.size);
            ASSERT_EQ(mine.returned, theirs.returned)
                << where << "\nengine: " << Escape(std::string(mine.buf.data(), std::min(q.size, mine.returned + 1)))
                << "\nkernel32: " << Escape(std::string(theirs.buf.data(), std::min(q.size, theirs.returned + 1)));
            size_t compared = q.size == 0 ? 8 : std::min<size_t>(q.size, mine.returned + 2);
            // F9: a cut list ends in one NUL under Wine, in two on Windows.
            if (IsListQuestion(q) && q.size >= 2 && mine.returned == q.size - 2) compared = mine.returned + 1;
            ASSERT_EQ(Escape(std::string(mine.buf.data(), compared)), Escape(std::string(theirs.buf.data(), compared)))
                << where;
        }
    }
    std::printf("compared %d files and %d questions with kernel32 (seed %llu)", tally.files, tally.questions,
                static_cast<unsigned long long>(Seed()));
    for (const auto& [fact, count] : tally.skipped) std::printf("; %s skipped %d", fact.c_str(), count);
    std::printf("\n");
    EXPECT_GT(tally.questions, kFiles * kQuestionsPerFile / 2);
}

std::vector<std::string> Sections(const std::string& path, bool mine) {
    std::vector<char> buf(kBig);
    const uint32_t n = mine ? profile::GetString(nullptr, nullptr, "", buf.data(), kBig, path.c_str())
                            : GetPrivateProfileStringA(nullptr, nullptr, "", buf.data(), kBig, path.c_str());
    std::vector<std::string> names;
    for (size_t i = 0; i < n; i += names.back().size() + 1) names.emplace_back(buf.data() + i);
    return names;
}

TEST(Differential, WritesFromScratchGiveTheSameBytes) {
    TestFolder folder;
    CaseRandom random(Seed() + 1);
    Tally tally;
    for (int s = 0; s < kWriteSequences; ++s) {
        const std::string mine = folder.Path("e" + std::to_string(s) + ".ini");
        const std::string theirs = folder.Path("k" + std::to_string(s) + ".ini");
        std::string done;
        const std::vector<WriteStep> steps = GenerateWrites(random);
        for (const WriteStep& step : steps) {
            const char* key = Ptr(step.key);
            const char* value = Ptr(step.value);
            done += "[" + Escape(step.section) + "] " + (key ? "\"" + Escape(*step.key) + "\"" : "null") + " = " +
                    (value ? "\"" + Escape(*step.value).substr(0, 40) + "\"" : "null") + "\n";
            uint32_t error = 0;
            const bool a = profile::WriteString(step.section.c_str(), key, value, mine.c_str(), &error);
            const bool b = WritePrivateProfileStringA(step.section.c_str(), key, value, theirs.c_str()) != FALSE;
            ASSERT_EQ(a, b) << done;
            ++tally.writes;
        }
        ++tally.files;
        ASSERT_EQ(Escape(ReadBytes(mine)), Escape(ReadBytes(theirs))) << done;

        // And each side reads its own file back the same.
        const std::vector<std::string> sections = Sections(mine, true);
        ASSERT_EQ(sections, Sections(theirs, false)) << done;
        for (const std::string& section : sections) {
            Question q;
            q.section = section;
            q.size = kBig;
            const Answer2 keysMine = EngineString(q, mine, kBig);
            const Answer2 keysTheirs = SystemString(q, theirs, kBig);
            ASSERT_EQ(keysMine.returned, keysTheirs.returned) << done;
            ASSERT_EQ(std::string(keysMine.buf.data(), keysMine.returned),
                      std::string(keysTheirs.buf.data(), keysTheirs.returned));
            for (size_t i = 0; i < keysMine.returned; i += std::strlen(keysMine.buf.data() + i) + 1) {
                q.key = std::string(keysMine.buf.data() + i);
                ASSERT_EQ(EngineString(q, mine, kBig).buf, SystemString(q, theirs, kBig).buf) << done;
                ++tally.questions;
            }
        }
    }
    std::printf("compared %d files written by %d writes and %d reads of them with kernel32\n", tally.files,
                tally.writes, tally.questions);
}

TEST(ProfileScopeOnWindows, WritesThroughAtOnce) {
    TestFolder folder;
    const std::string path = folder.Path("w.ini");
    ProfileScope scope;
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", path.c_str()));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=v\r\n");
    EXPECT_EQ(scope.Commit(), S_OK);
    EXPECT_EQ(scope.Commit(), S_OK);
}

}  // namespace
}  // namespace profile_test
