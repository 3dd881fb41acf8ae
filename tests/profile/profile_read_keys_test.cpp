// Several keys of a section read at once give, key by key, what one read per
// key gives: on generated files (duplicates, blanks, quotes, case, odd
// lines, UTF-16), with requests in the file's order and out of it, names
// asked twice, null names and names the section lacks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile_engine.h"
#include "platform/profile_texts.h"
#include "tests/profile/profile_case_generator.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

constexpr int kFiles = 120;
constexpr int kReadsPerFile = 12;

std::string Spelled(CaseRandom& random, std::string name) {
    for (char& c : name)
        if (random.Chance(25) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
    if (random.Chance(15)) name = " " + name;
    if (random.Chance(15)) name += "\t";
    return name;
}

// The names of one read: the file's keys in their order, now and then
// skipped, spelled otherwise, repeated, or mixed with others.
std::vector<std::string> Requests(CaseRandom& random, const GeneratedFile& file) {
    std::vector<std::string> names;
    const bool inOrder = random.Chance(60);
    const size_t wanted = 1 + random.Below(random.Chance(10) ? 45 : 12);
    for (size_t i = 0; names.size() < wanted && i < 4 * wanted; ++i) {
        if (inOrder && !file.keys.empty() && !random.Chance(10)) {
            const std::string& key = file.keys[i % file.keys.size()];
            if (!random.Chance(20)) names.push_back(Spelled(random, key));
        } else {
            names.push_back(random.Chance(80) && !file.keys.empty() ? Spelled(random, random.Pick(file.keys))
                                                                     : "missing" + std::to_string(i));
        }
        if (!names.empty() && random.Chance(8)) names.push_back(Spelled(random, names.back()));
    }
    return names;
}

TEST(ReadKeys, GiveWhatOneReadPerKeyGives) {
    CaseRandom random(20251225);
    TestFolder folder;
    ProfileTexts texts;  // used again by every read, as a load's are
    for (int f = 0; f < kFiles; ++f) {
        const GeneratedFile file = GenerateFile(random);
        const std::string path = folder.Write("r" + std::to_string(f) + ".ini", FileBytes(file));
        // In a scope the reads of a file follow each other as a load's do,
        // now and then with a section deleted in between.
        const bool scoped = random.Chance(60);
        const bool inFileOrder = random.Chance(50);
        if (scoped) profile::ScopeEnter();
        for (int r = 0; r < kReadsPerFile; ++r) {
            std::string section = "no such section";
            if (!file.sections.empty() && !random.Chance(10)) {
                section = inFileOrder ? file.sections[static_cast<size_t>(r) % file.sections.size()]
                                      : random.Pick(file.sections);
                section = Spelled(random, section);
            }
            if (scoped && !file.sections.empty() && random.Chance(8)) {
                ASSERT_TRUE(Write(random.Pick(file.sections).c_str(), nullptr, nullptr, path));
            }
            const std::vector<std::string> names = Requests(random, file);
            std::vector<ProfileKey> keys(names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                keys[i].key = random.Chance(5) ? nullptr : names[i].c_str();
                keys[i].value = "stale";
            }
            ASSERT_EQ(profile::ReadProfileKeys(section.c_str(), keys.data(), keys.size(), path.c_str()), 0u);
            // The same names into one block, over what an earlier read left.
            std::vector<const char*> asked(keys.size());
            for (size_t i = 0; i < keys.size(); ++i) asked[i] = keys[i].key;
            ASSERT_EQ(profile::ReadProfileKeyTexts(section.c_str(), asked.data(), asked.size(), path.c_str(), texts),
                      0u);
            ASSERT_EQ(texts.Count(), asked.size());
            for (size_t i = 0; i < keys.size(); ++i) {
                std::string one;
                if (keys[i].key) profile::ReadValue(section.c_str(), keys[i].key, path.c_str(), one);
                EXPECT_EQ(Escape(std::string(texts.Text(i))), Escape(one)) << "block of request " << i;
                EXPECT_EQ(texts.CText(i)[texts.Text(i).size()], '\0');
                EXPECT_EQ(Escape(std::string(keys[i].value)), Escape(one))
                    << "file " << f << " (" << (file.utf16 ? "UTF-16" : "narrow") << (scoped ? ", in a scope" : "")
                    << "), read " << r << " of section \"" << Escape(section) << "\", request " << i << " \""
                    << (keys[i].key ? Escape(keys[i].key) : "null") << "\" of " << keys.size() << "\n"
                    << Escape(file.narrow);
            }
        }
        if (scoped) {
            EXPECT_EQ(profile::ScopeLeave(), 0u);
        }
    }
}

// A key list read from one section after another, as a collection's load
// reads its entries, gives what one read per key gives: the requests the
// first read works out serve the later ones, also past a write, in another
// file and in a UTF-16 one.
TEST(ReadKeys, KeyListGivesWhatOneReadPerKeyGives) {
    CaseRandom random(20260104);
    TestFolder folder;
    ProfileTexts texts;
    for (int f = 0; f < kFiles; ++f) {
        const GeneratedFile file = GenerateFile(random);
        const std::string path = folder.Write("l" + std::to_string(f) + ".ini", FileBytes(file));
        const std::vector<std::string> names = Requests(random, file);
        std::vector<const char*> asked(names.size());
        for (size_t i = 0; i < names.size(); ++i) asked[i] = random.Chance(5) ? nullptr : names[i].c_str();
        ProfileKeyList list(asked.data(), asked.size());
        const bool scoped = random.Chance(60);
        if (scoped) profile::ScopeEnter();
        for (int r = 0; r < kReadsPerFile; ++r) {
            std::string section = "no such section";
            if (!file.sections.empty() && !random.Chance(10))
                section = Spelled(random, file.sections[static_cast<size_t>(r) % file.sections.size()]);
            if (scoped && !file.sections.empty() && random.Chance(8)) {
                ASSERT_TRUE(Write(random.Pick(file.sections).c_str(), nullptr, nullptr, path));
            }
            ASSERT_EQ(profile::ReadProfileKeyList(section.c_str(), list, path.c_str(), texts), 0u);
            ASSERT_EQ(texts.Count(), asked.size());
            for (size_t i = 0; i < asked.size(); ++i) {
                std::string one;
                if (asked[i]) profile::ReadValue(section.c_str(), asked[i], path.c_str(), one);
                EXPECT_EQ(Escape(std::string(texts.Text(i))), Escape(one))
                    << "file " << f << " (" << (file.utf16 ? "UTF-16" : "narrow") << (scoped ? ", in a scope" : "")
                    << "), read " << r << " of section \"" << Escape(section) << "\", request " << i << " \""
                    << (asked[i] ? Escape(asked[i]) : "null") << "\" of " << asked.size() << "\n"
                    << Escape(file.narrow);
            }
        }
        if (scoped) {
            EXPECT_EQ(profile::ScopeLeave(), 0u);
        }
    }
}

// The block keeps every value whole, past the room inside it and past the
// values it has room for, and a reset empties them all.
TEST(ReadKeys, TextBlockKeepsEveryValueWhole) {
    const struct {
        size_t count;
        size_t length;  // of value i: length * (i % 3)
    } cases[] = {{1, 0}, {3, 5}, {32, 40}, {33, 1}, {40, 70}, {5, 3000}, {100, 0}};
    ProfileTexts texts;
    for (const auto& c : cases) {
        ASSERT_TRUE(texts.Reset(c.count));
        ASSERT_EQ(texts.Count(), c.count);
        for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(texts.Text(i), "") << i;
        std::vector<std::string> values(c.count);
        // Set back to front, some twice, as reads answer in the file's order.
        for (size_t k = c.count; k-- > 0;) {
            values[k] = std::string(c.length * (k % 3), static_cast<char>('a' + k % 26));
            if (k % 4 == 0) {
                ASSERT_TRUE(texts.Set(k, "earlier", 7));
            }
            ASSERT_TRUE(texts.Set(k, values[k].data(), values[k].size()));
        }
        EXPECT_FALSE(texts.Set(c.count, "beyond", 6));
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(texts.Text(i), values[i]) << c.count << " values, value " << i;
            EXPECT_EQ(texts.CText(i)[values[i].size()], '\0');
        }
    }
}

}  // namespace
}  // namespace profile_test
