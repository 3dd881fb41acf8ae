// Several keys of a section read at once give, key by key, what one read per
// key gives: on generated files (duplicates, blanks, quotes, case, odd
// lines, UTF-16), with requests in the file's order and out of it, names
// asked twice, null names and names the section lacks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile_engine.h"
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
    for (int f = 0; f < kFiles; ++f) {
        const GeneratedFile file = GenerateFile(random);
        const std::string path = folder.Write("r" + std::to_string(f) + ".ini", FileBytes(file));
        for (int r = 0; r < kReadsPerFile; ++r) {
            const std::string section = file.sections.empty() || random.Chance(10)
                                            ? std::string("no such section")
                                            : Spelled(random, random.Pick(file.sections));
            const std::vector<std::string> names = Requests(random, file);
            std::vector<ProfileKey> keys(names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                keys[i].key = random.Chance(5) ? nullptr : names[i].c_str();
                keys[i].value = "stale";
            }
            const bool scoped = random.Chance(50);
            if (scoped) profile::ScopeEnter();
            ASSERT_EQ(profile::ReadProfileKeys(section.c_str(), keys.data(), keys.size(), path.c_str()), 0u);
            for (size_t i = 0; i < keys.size(); ++i) {
                std::string one;
                if (keys[i].key) profile::ReadValue(section.c_str(), keys[i].key, path.c_str(), one);
                EXPECT_EQ(Escape(keys[i].value), Escape(one))
                    << "file " << f << " (" << (file.utf16 ? "UTF-16" : "narrow") << "), section \""
                    << Escape(section) << "\", request " << i << " \"" << (keys[i].key ? Escape(keys[i].key) : "null")
                    << "\" of " << keys.size() << "\n"
                    << Escape(file.narrow);
            }
            if (scoped) profile::ScopeLeave();
        }
    }
}

}  // namespace
}  // namespace profile_test
