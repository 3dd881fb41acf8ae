// Windows only: the run-time library's multibyte code page decides where a
// double-byte character ends, so its second byte is never a separator.
#include "support/value_codecs.h"

#include <gtest/gtest.h>

#include <mbctype.h>

#include "platform/windows_api.h"

namespace comobjs {
namespace {

class MultibyteCodePage : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = _getmbcp();
        if (_setmbcp(932) != 0) GTEST_SKIP() << "code page 932 is not available to the run-time library";
    }
    void TearDown() override { _setmbcp(saved_); }
    int saved_ = 0;
};

TEST_F(MultibyteCodePage, SecondByteOfADoubleByteCharacterIsNoSeparator) {
    const struct {
        const char* text;
        LONG expected[3];
        int count;
    } cases[] = {
        {"1\x81,2,3", {1, 3, 99}, 2},     // 0x81 leads, so ",2" is not split
        {"4,\x82\x60,5", {4, 0, 5}, 3},   // an ordinary double-byte character
        {"6,7", {6, 7, 99}, 2},
    };
    for (const auto& c : cases) {
        LONG values[3] = {99, 99, 99};
        int count = 3;
        ParseNumberList(c.text, values, count);
        EXPECT_EQ(c.count, count) << c.text;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.expected[i], values[i]) << c.text << " slot " << i;
    }
}

}  // namespace
}  // namespace comobjs
