// The stand-in's message texts: the Windows English wording, each ending in
// a line break.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows_api.h"

namespace {

std::string SystemText(DWORD id) {
    LPSTR buffer = nullptr;
    // With the allocate flag the function writes the address of a new buffer through this
    // argument, hence the address of the pointer cast to LPSTR.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, id, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0,
                             nullptr);
    if (n == 0) return "<none>";
    // Copy by the returned length, then free: the buffer came from the function and belongs to the
    // caller.
    std::string text(buffer, n);
    LocalFree(buffer);
    return text;
}

TEST(SystemTexts, WindowsWording) {
    struct Case {
        DWORD id;
        const char* text;
    } cases[] = {
        {DWORD(E_POINTER), "Invalid pointer\r\n"},
        {DWORD(E_FAIL), "Unspecified error\r\n"},
        {DWORD(E_INVALIDARG), "The parameter is incorrect.\r\n"},
        {DWORD(E_OUTOFMEMORY), "Not enough memory resources are available to complete this operation.\r\n"},
        {DWORD(E_NOINTERFACE), "No such interface supported\r\n"},
        {DWORD(E_NOTIMPL), "Not implemented\r\n"},
        {DWORD(E_UNEXPECTED), "Catastrophic failure\r\n"},
        {DWORD(E_ACCESSDENIED), "Access is denied.\r\n"},
        {DWORD(CLASS_E_NOAGGREGATION), "Class does not support aggregation (or class object is remote)\r\n"},
        {DWORD(CLASS_E_CLASSNOTAVAILABLE), "ClassFactory cannot supply requested class\r\n"},
        {DWORD(REGDB_E_CLASSNOTREG), "Class not registered\r\n"},
        {2, "The system cannot find the file specified.\r\n"},
        {3, "The system cannot find the path specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {8, "Not enough memory resources are available to process this command.\r\n"},
        {14, "Not enough memory resources are available to complete this operation.\r\n"},
        {32, "The process cannot access the file because it is being used by another process.\r\n"},
        {87, "The parameter is incorrect.\r\n"},
        {112, "There is not enough space on the disk.\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemText(c.id), c.text) << std::hex << c.id;
    }
}

TEST(SystemTexts, UnknownCodes) {
    for (DWORD id : {DWORD(0x8004DEAD), DWORD(317), DWORD(0x80070000u | 9999)}) {
        // Reset for each code, so that the error checked below cannot be left over from the one
        // before.
        SetLastError(0);
        EXPECT_EQ(SystemText(id), "<none>") << std::hex << id;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
    }
}

TEST(SystemTexts, CallersBufferTooSmall) {
    char buffer[8];
    SetLastError(0);
    // The text has 19 characters with its line break, so it cannot fit into 8.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(E_FAIL), 0,
                             buffer, sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
