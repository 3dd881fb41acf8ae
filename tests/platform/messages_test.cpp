// FormatMessageA's buffer rules. The texts themselves are checked on the
// stand-in only: Wine's message table words many of them differently from
// Windows ("Call failed." for E_FAIL) and has none for E_POINTER.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/windows_api.h"

namespace {

// This language identifier stands for the user's default language, so the texts can vary between
// systems and the tests avoid comparing fixed wording.
const DWORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

TEST(SystemMessages, AllocatedBufferEndsWithALineBreak) {
    LPSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast. The size of 0 is then a minimum, and the caller frees the text with
    // LocalFree.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, DWORD(E_INVALIDARG), kNeutral, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    // More than two characters are needed so that buffer + n - 2 below lies inside the text.
    ASSERT_GT(n, 2u);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::strlen(buffer), n);
    EXPECT_EQ(std::string(buffer + n - 2), "\r\n");
    // LocalFree returns null on success and the handle on failure.
    EXPECT_EQ(LocalFree(buffer), nullptr);
}

TEST(SystemMessages, Win32CodesShareTheirHresultsText) {
    char fromCode[256], fromHresult[256];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    ASSERT_GT(FormatMessageA(flags, nullptr, ERROR_ACCESS_DENIED, kNeutral, fromCode, sizeof fromCode, nullptr), 0u);
    // E_ACCESSDENIED is 0x80070005, the Win32 facility with code 5, which is ERROR_ACCESS_DENIED.
    // Both forms must therefore find one message.
    ASSERT_GT(FormatMessageA(flags, nullptr, DWORD(E_ACCESSDENIED), kNeutral, fromHresult, sizeof fromHresult, nullptr),
              0u);
    EXPECT_STREQ(fromCode, fromHresult);
}

TEST(SystemMessages, NoTextForAnInterfaceSpecificCode) {
    LPSTR buffer = nullptr;
    SetLastError(0);
    // Codes in the interface facility mean different things for different interfaces, so the
    // system has no text. Callers need a fallback for the result 0.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, 0x8004DEAD, kNeutral, reinterpret_cast<LPSTR>(&buffer), 0, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
}

TEST(SystemMessages, IntoTheCallersBuffer) {
    char buffer[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(E_FAIL),
                             kNeutral, buffer, sizeof buffer, nullptr);
    ASSERT_GT(n, 0u);
    // The returned length leaves out the terminator.
    EXPECT_EQ(std::strlen(buffer), n);
}

}  // namespace
