// The stand-in window: extra bytes at byte offsets, and DefWindowProcA's
// record of its last call.
#include <gtest/gtest.h>

#include "platform/windows_api.h"

namespace {

class TestWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = PlatformCreateTestWindow(16);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { PlatformDestroyTestWindow(window_); }
    HWND window_ = nullptr;
};

TEST_F(TestWindow, ExtraBytesStartZeroed) {
    EXPECT_EQ(GetWindowLongPtrA(window_, 0), 0);
    EXPECT_EQ(GetWindowLongPtrA(window_, 8), 0);
    EXPECT_EQ(GetWindowLongA(window_, 12), 0);
}

TEST_F(TestWindow, SetReturnsThePreviousValue) {
    int object;
    LONG_PTR pointer = reinterpret_cast<LONG_PTR>(&object);
    EXPECT_EQ(SetWindowLongPtrA(window_, 0, pointer), 0);
    EXPECT_EQ(SetWindowLongPtrA(window_, 0, pointer), pointer);
    EXPECT_EQ(GetWindowLongPtrA(window_, 0), pointer);
    // GetWindowLongA reads four bytes at a byte offset.
    EXPECT_EQ(GetWindowLongA(window_, 0), LONG(pointer & 0xFFFFFFFF));
    SetWindowLongPtrA(window_, 8, LONG_PTR(0x11223344));
    EXPECT_EQ(GetWindowLongA(window_, 8), 0x11223344);
    EXPECT_EQ(GetWindowLongA(window_, 10), 0x1122);
}

TEST_F(TestWindow, OffsetsOutsideTheExtraBytes) {
    struct Case {
        INT index;
        bool pointerSized;
    } cases[] = {{9, true}, {16, true}, {13, false}, {-1, false}, {-100, true}};
    for (const Case& c : cases) {
        SetLastError(0);
        LONG_PTR value = c.pointerSized ? GetWindowLongPtrA(window_, c.index) : GetWindowLongA(window_, c.index);
        EXPECT_EQ(value, 0) << c.index;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX)) << c.index;
    }
    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrA(window_, 12, 1), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
}

TEST_F(TestWindow, UserDataIsKeptApart) {
    EXPECT_EQ(SetWindowLongPtrA(window_, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrA(window_, GWLP_USERDATA), 42);
    EXPECT_EQ(GetWindowLongPtrA(window_, 0), 0);
}

TEST(TestWindows, DestroyedWindowsAreInvalid) {
    HWND window = PlatformCreateTestWindow(4);
    ASSERT_NE(window, nullptr);
    PlatformDestroyTestWindow(window);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(window, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(PlatformCreateTestWindow(-1), nullptr);
}

TEST(DefWindowProc, RecordsItsArguments) {
    HWND window = PlatformCreateTestWindow(4);
    ULONG before = PlatformLastDefWindowProcCall(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(DefWindowProcA(window, 0x0401, WPARAM(7), LPARAM(-9)), 0);
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    EXPECT_EQ(PlatformLastDefWindowProcCall(&hwnd, &msg, &wParam, &lParam), before + 1);
    EXPECT_EQ(hwnd, window);
    EXPECT_EQ(msg, 0x0401u);
    EXPECT_EQ(wParam, WPARAM(7));
    EXPECT_EQ(lParam, LPARAM(-9));
    PlatformDestroyTestWindow(window);
}

}  // namespace
