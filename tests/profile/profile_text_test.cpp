// Names that match as the profile functions compare them (ASCII letters in
// either case, every other byte as it stands) hash alike, at every length
// the hash takes in one step or several, with the bytes next to the letters
// and bytes from 0x80 on, whose low seven bits may look like letters.
#include <string>

#include <gtest/gtest.h>

#include "platform/profile/profile_text.h"

namespace profile_test {
namespace {

using profile::detail::EqualsFolded;
using profile::detail::FoldedHash;

TEST(ProfileText, NamesThatMatchHashAlike) {
    const unsigned char kBytes[] = {'@', 'A', 'M', 'Z', '[', '`', 'a', 'm', 'z', '{', '0', ' ', '.',
                                    0x00, 0x7F, 0x80, 0xC1, 0xDA, 0xE1, 0xFA, 0xFF};
    unsigned seed = 1;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    int differ = 0;
    for (size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string name, other;
            for (size_t i = 0; i < length; ++i) {
                const auto c = static_cast<char>(kBytes[next() % sizeof kBytes]);
                name += c;
                other += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? (next() % 2 ? c ^ 0x20 : c) : c;
            }
            ASSERT_TRUE(EqualsFolded(name, other));
            ASSERT_EQ(FoldedHash(name), FoldedHash(other)) << "length " << length;
            // A byte that is no letter, changed into its other case's place,
            // is another name, and nearly always another hash.
            if (length > 0) {
                std::string changed = name;
                const size_t at = next() % length;
                changed[at] = static_cast<char>(changed[at] ^ 0x20);
                if (!EqualsFolded(name, changed) && FoldedHash(name) != FoldedHash(changed)) ++differ;
            }
        }
    }
    EXPECT_GT(differ, 0);
    EXPECT_NE(FoldedHash("RunString:1"), FoldedHash("RunString:2"));
    EXPECT_NE(FoldedHash("a"), FoldedHash(std::string("a\0", 2)));
}

}  // namespace
}  // namespace profile_test
